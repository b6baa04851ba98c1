// make_sounds <out-dir>: synthesizes the show's ten sounds and writes them as Ogg Vorbis files.
//
// Every sound is made from fixed seeds, so two runs write byte-identical files. Each one is
// finished (DC removed, short fades at both ends) and then levelled: its loudness, the highest
// RMS of any 400 ms window over all its channels, is set to one common target, unless that
// would lift its peak above -3 dBFS (lossy encoding raises sharp peaks by up to about 1.2 dB
// here, and the files must stay at or below -1 dBFS).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ogg_writer.h"
#include "sounds.h"
#include "synth.h"

namespace {

constexpr double kLoudnessWindow = 0.4;  // seconds
constexpr double kPeakCeilingDb = -3.0;
constexpr float kQuality = 0.45f;

// The loudness every sound is levelled to, in dBFS. Both groups (the fireworks, and the
// sequence's footsteps, music and bells) share it: the bells play under the finale's fireworks.
constexpr double kLoudnessDb = -19.0;

struct Recipe {
  const char* name;
  synth::Sound (*make)();
  double fade_in;   // seconds
  double fade_out;  // seconds
};

// Firework fades are short so that the bangs keep their sharp attack.
constexpr Recipe kRecipes[] = {
    {"sound-0", sounds::ground_thump, 0.002, 0.05},
    {"sound-1", sounds::arcing_whistle, 0.002, 0.05},
    {"sound-2", sounds::great_burst_a, 0.002, 0.10},
    {"sound-3", sounds::great_burst_b, 0.002, 0.10},
    {"sound-4", sounds::chain_a, 0.002, 0.05},
    {"sound-5", sounds::chain_b, 0.002, 0.05},
    {"sound-6", sounds::fountain, 0.005, 0.10},
    {"snowmusic", sounds::snow_music, 0.01, 0.20},
    {"churchbells", sounds::church_bells, 0.01, 0.20},
    {"snow-footsteps", sounds::snow_footsteps, 0.01, 0.10},
};

void level(synth::Sound& sound) {
  const double by_loudness =
      synth::db_gain(kLoudnessDb) / synth::max_window_rms(sound, kLoudnessWindow);
  const double by_peak = synth::db_gain(kPeakCeilingDb) / synth::peak(sound);
  const double gain = std::min(by_loudness, by_peak);
  for (synth::Mono& ch : sound.channels)
    for (float& s : ch) s = static_cast<float>(s * gain);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds <out-dir>\n");
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_sounds: cannot create %s: %s\n", out_dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  for (const Recipe& r : kRecipes) {
    synth::Sound sound = r.make();
    synth::finish(sound, r.fade_in, r.fade_out);
    level(sound);
    const std::string path = (out_dir / (std::string(r.name) + ".ogg")).string();
    std::string error;
    if (!synth::write_ogg_vorbis(path, sound, kQuality, &error)) {
      std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
      return 1;
    }
    std::printf("%-15s %5.2f s  %d ch  peak %6.1f dBFS  loudness %6.1f dBFS\n", r.name,
                synth::seconds(sound.frames()), static_cast<int>(sound.channels.size()),
                synth::gain_db(synth::peak(sound)),
                synth::gain_db(synth::max_window_rms(sound, kLoudnessWindow)));
  }
  return 0;
}
