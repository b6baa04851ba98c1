// make_sounds <out-dir>: synthesizes the show's ten sounds and writes them as Ogg Vorbis files.
//
// Every sound is made from fixed seeds, so two runs write byte-identical files. Each one is
// finished (DC removed, short fades at both ends) and then levelled: its loudness, the highest
// K-weighted loudness of any 400 ms window as it plays (a mono sound on both sides), is set to
// its own target, unless that would lift its peak above the peak ceiling (lossy encoding raises
// sharp peaks by up to about 1.2 dB here, and no one sound may reach the mixer's limiter).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ogg_writer.h"
#include "sounds.h"
#include "synth.h"

namespace {

constexpr double kLoudnessWindow = 0.4;  // seconds
constexpr double kPeakCeilingDb = -5.5;
constexpr float kQuality = 0.45f;

// The loudness each sound is levelled to, in LUFS (the loudest 400 ms). The fireworks share one;
// the footsteps, the music and the bells each have theirs, so that every phase of the show
// sounds about as loud as the others, and the bells carry over the finale's fireworks.
constexpr double kFireworksLufs = -14.0;
constexpr double kFountainLufs = -18.0;  // a long spray: in the finale several overlap
constexpr double kFootstepsLufs = -16.0;
constexpr double kMusicLufs = -17.0;
constexpr double kBellsLufs = -17.5;

struct Recipe {
  const char* name;
  synth::Sound (*make)();
  double fade_in;   // seconds
  double fade_out;  // seconds
  double loudness;  // LUFS
};

// Firework fades are short so that the bangs keep their sharp attack.
constexpr Recipe kRecipes[] = {
    {"sound-0", sounds::ground_thump, 0.002, 0.05, kFireworksLufs},
    {"sound-1", sounds::arcing_whistle, 0.002, 0.05, kFireworksLufs},
    {"sound-2", sounds::great_burst_a, 0.002, 0.10, kFireworksLufs},
    {"sound-3", sounds::great_burst_b, 0.002, 0.10, kFireworksLufs},
    {"sound-4", sounds::chain_a, 0.002, 0.05, kFireworksLufs},
    {"sound-5", sounds::chain_b, 0.002, 0.05, kFireworksLufs},
    {"sound-6", sounds::fountain, 0.005, 0.10, kFountainLufs},
    {"snowmusic", sounds::snow_music, 0.01, 0.20, kMusicLufs},
    {"churchbells", sounds::church_bells, 0.01, 0.20, kBellsLufs},
    {"snow-footsteps", sounds::snow_footsteps, 0.01, 0.10, kFootstepsLufs},
};

void level(synth::Sound& sound, double loudness) {
  const double by_loudness =
      synth::db_gain(loudness - synth::max_loudness(sound, kLoudnessWindow));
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
    level(sound, r.loudness);
    const std::string path = (out_dir / (std::string(r.name) + ".ogg")).string();
    std::string error;
    if (!synth::write_ogg_vorbis(path, sound, kQuality, &error)) {
      std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
      return 1;
    }
    std::printf("%-15s %5.2f s  %d ch  peak %6.1f dBFS  loudness %6.1f LUFS\n", r.name,
                synth::seconds(sound.frames()), static_cast<int>(sound.channels.size()),
                synth::gain_db(synth::peak(sound)),
                synth::max_loudness(sound, kLoudnessWindow));
  }
  return 0;
}
