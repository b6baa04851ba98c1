// Decoded sounds and the sound-loading function.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// A whole sound decoded into memory: interleaved float samples in [-1, 1].
// An empty `samples` is a silent sound (what a file that could not be read loads as).
struct SoundData {
  std::string path;
  int rate = 44100;    // frames per second
  int channels = 1;    // 1 or 2
  bool loop = false;
  std::vector<float> samples;

  long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
};

using Sound = std::shared_ptr<const SoundData>;

// Decodes an Ogg Vorbis file. On any failure (missing, empty, not Vorbis, corrupt, zero
// frames) returns a silent sound and sets *error to one line naming the file and the reason;
// on success *error is left empty. Never throws for a bad file.
Sound load_ogg(const std::string& path, bool loop, std::string* error);

// The same for a file already in memory (used by the fuzzer); `name` is used in the message.
Sound decode_ogg(const unsigned char* data, size_t size, const std::string& name, bool loop,
                 std::string* error);

}  // namespace platform
