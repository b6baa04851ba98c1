// The seeded show's soundtrack, rendered without a device: the real show runs on the headless
// platform, and its sound calls go, each at its clock reading, through the real mixer.
//
// One run of the show can feed several mixers ("stems"), each hearing only the sounds its
// filter lets through: the whole soundtrack, the bells alone, the fireworks alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soundtrack {

constexpr int kRate = 48000;  // the desktop's output rate

struct Options {
  std::string sounds_dir;  // where the ten .ogg files are
  uint32_t seed = 1;
  int width = 1280, height = 720;
  double finale_seconds = 60;  // the finale never ends by itself: how much of it to render
};

// Which sounds a stem hears, by the file name the show asks for ("sound-3.ogg").
using Filter = std::function<bool(const std::string& file_name)>;

// Where each phase begins and ends, in frames of the output (the close-up is silent).
struct Phase {
  std::string name;
  long begin = 0, end = 0;
};

struct Render {
  std::vector<std::vector<float>> stems;  // interleaved stereo at kRate, one per filter
  std::vector<Phase> phases;              // pull-back, snowfall, fireworks, finale
  std::vector<std::string> errors;        // sound files that could not be read
};

// Renders the show from its start through `finale_seconds` of the finale. Every stem is as
// long as the whole render.
Render render(const Options& options, const std::vector<Filter>& filters);

bool is_firework(const std::string& file_name);  // sound-0 to sound-6

// Writes interleaved stereo float samples as a 32-bit float WAV file.
bool write_wav(const std::string& path, const std::vector<float>& stereo, int rate);

}  // namespace soundtrack
