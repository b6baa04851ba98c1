// Writes a sound as an Ogg Vorbis file.
#pragma once

#include <string>

#include "synth.h"

namespace synth {

// Encodes `sound` (44100 Hz, one or two channels, samples in [-1, 1]) with the variable-bit-rate
// Vorbis encoder at `quality` (-0.1 to 1) into the file `path`, replacing it. The stream serial
// number is fixed and nothing time-dependent is written, so the same sound always gives the same
// bytes. Returns false and sets *error to one line on failure.
bool write_ogg_vorbis(const std::string& path, const Sound& sound, float quality,
                      std::string* error);

}  // namespace synth
