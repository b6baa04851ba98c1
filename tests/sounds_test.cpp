// The show's ten synthesized sounds, as the build writes them into SOUNDS_DIR and as the show
// reads them: through platform::load_ogg. Checked: format, length, level, balance, rhythm, and
// that make_sounds writes the same bytes every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/sound.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
  const char* name;
  double min_seconds, max_seconds;
  int channels;  // 0: mono or stereo
};

constexpr Expected kSounds[] = {
    {"sound-0", 0.8, 1.3, 1},  // thump
    {"sound-1", 0.6, 1.0, 1},  // swish and pop
    {"sound-2", 3.0, 4.0, 1},  // great bursts
    {"sound-3", 3.0, 4.0, 1},
    {"sound-4", 1.5, 2.0, 1},  // chains
    {"sound-5", 1.5, 2.0, 1},
    {"sound-6", 4.0, 5.0, 1},  // fountain
    {"snow-footsteps", 19.5, 20.5, 0},
    {"snowmusic", 20.0, 25.0, 0},
    {"churchbells", 30.0, 60.0, 0},
};

// The loudness the sounds are balanced by: the highest RMS of any 400 ms window, all channels
// together.
constexpr double kLoudnessWindow = 0.4;

double db(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

std::string path_of(const std::string& name) {
  return std::string(SOUNDS_DIR) + "/" + name + ".ogg";
}

double peak(const platform::SoundData& s) {
  double p = 0;
  for (float v : s.samples) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

double max_window_rms(const platform::SoundData& s, double window) {
  const long n = s.frames();
  if (n == 0) return 0.0;
  const long w = std::min(n, std::lround(window * s.rate));
  std::vector<double> energy(n + 1, 0.0);
  for (long i = 0; i < n; ++i) {
    double e = 0;
    for (int c = 0; c < s.channels; ++c)
      e += static_cast<double>(s.samples[i * s.channels + c]) * s.samples[i * s.channels + c];
    energy[i + 1] = energy[i] + e;
  }
  double best = 0;
  for (long i = 0; i + w <= n; ++i) best = std::max(best, energy[i + w] - energy[i]);
  return std::sqrt(best / (static_cast<double>(w) * s.channels));
}

// The mono envelope in blocks of `block` seconds: the RMS of each block over all channels.
std::vector<double> envelope(const platform::SoundData& s, double block) {
  const long w = std::lround(block * s.rate);
  std::vector<double> out;
  for (long start = 0; start + w <= s.frames(); start += w) {
    double e = 0;
    for (long i = start * s.channels; i < (start + w) * s.channels; ++i)
      e += static_cast<double>(s.samples[i]) * s.samples[i];
    out.push_back(std::sqrt(e / (static_cast<double>(w) * s.channels)));
  }
  return out;
}

struct Onset {
  double time;   // seconds
  double level;  // the loudest block's RMS within the gap that follows
};

// Onsets: blocks above `threshold` times the loudest block, at least `min_gap` seconds after
// the previous onset.
std::vector<Onset> onsets(const platform::SoundData& s, double block, double threshold,
                          double min_gap) {
  const std::vector<double> env = envelope(s, block);
  if (env.empty()) return {};
  const double top = *std::max_element(env.begin(), env.end());
  const size_t gap = static_cast<size_t>(std::lround(min_gap / block));
  std::vector<Onset> out;
  for (size_t i = 0; i < env.size();) {
    if (env[i] < threshold * top) {
      ++i;
      continue;
    }
    const size_t end = std::min(env.size(), i + gap);
    out.push_back(
        {static_cast<double>(i) * block, *std::max_element(env.begin() + i, env.begin() + end)});
    i = end;
  }
  return out;
}

class SoundsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::is_directory(SOUNDS_DIR)) return;
    for (const Expected& e : kSounds) {
      std::string error;
      loaded_[e.name] = platform::load_ogg(path_of(e.name), false, &error);
      errors_[e.name] = error;
    }
  }

  void SetUp() override {
    if (!fs::is_directory(SOUNDS_DIR)) {
      GTEST_SKIP() << "no sounds at " << SOUNDS_DIR << ": build the `sounds` target first";
    }
  }

  static const platform::SoundData& sound(const std::string& name) { return *loaded_.at(name); }

  static inline std::map<std::string, platform::Sound> loaded_;
  static inline std::map<std::string, std::string> errors_;
};

TEST_F(SoundsTest, EveryFileDecodesWithItsFormatLengthAndLevel) {
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(errors_.at(e.name), "");
    const platform::SoundData& s = sound(e.name);
    ASSERT_GT(s.frames(), 0);
    EXPECT_EQ(s.rate, 44100);
    if (e.channels != 0) {
      EXPECT_EQ(s.channels, e.channels);
    }
    const double seconds = static_cast<double>(s.frames()) / s.rate;
    EXPECT_GE(seconds, e.min_seconds);
    EXPECT_LE(seconds, e.max_seconds);

    EXPECT_LE(db(peak(s)), -1.0);
    // Not silent, and not so quiet that it would vanish beside the others.
    EXPECT_GT(db(max_window_rms(s, kLoudnessWindow)), -26.0);

    // No DC offset, and at rest at both ends (faded, so neither end clicks).
    for (int c = 0; c < s.channels; ++c) {
      double sum = 0;
      for (long i = 0; i < s.frames(); ++i) sum += s.samples[i * s.channels + c];
      EXPECT_LT(std::fabs(sum / s.frames()), 1e-3) << "channel " << c;
    }
    for (long i : {0L, 1L, s.frames() - 2, s.frames() - 1}) {
      for (int c = 0; c < s.channels; ++c)
        EXPECT_LT(std::fabs(s.samples[i * s.channels + c]), 0.01) << "frame " << i;
    }
  }
}

// Each sound alone, played plainly (a firework at the slowest, the recorded and the fastest
// rate the show gives it), reaches neither the mixer's pile-up control nor its limiter: it comes out as made.
TEST_F(SoundsTest, NoOneSoundReachesThePileUpControlOrTheLimiter) {
  for (const Expected& e : kSounds) {
    const bool firework = std::string(e.name).rfind("sound-", 0) == 0;
    for (float rate : {0.5f, 1.0f, 2.0f}) {
      if (!firework && rate != 1.0f) continue;
      SCOPED_TRACE(testing::Message() << e.name << " at rate " << rate);
      platform::Mixer m(48000);
      const auto c = m.cue(loaded_.at(e.name));
      m.set_rate(c, rate);
      m.resume(c);
      std::vector<float> block(2 * 512);
      double least_gain = 1, peak = 0;
      while (m.is_live(c)) {
        m.mix(block.data(), 512);
        least_gain = std::min(least_gain, m.pileup_gain());
        for (float v : block) peak = std::max(peak, static_cast<double>(std::fabs(v)));
      }
      EXPECT_EQ(least_gain, 1.0);
      EXPECT_LT(peak, platform::Mixer::knee);
    }
  }
}

// A chain burst: 10 to 20 pops about 60 ms apart (its balls appear 60 ms apart).
TEST_F(SoundsTest, ChainBurstsArePopsSixtyMillisecondsApart) {
  for (const char* name : {"sound-4", "sound-5"}) {
    SCOPED_TRACE(name);
    const std::vector<Onset> pops = onsets(sound(name), 0.002, 0.3, 0.03);
    ASSERT_GE(pops.size(), 10u);
    EXPECT_LE(pops.size(), 20u);
    for (size_t k = 1; k < pops.size(); ++k) {
      const double gap = pops[k].time - pops[k - 1].time;
      EXPECT_NEAR(gap, 0.060, 0.010) << "between pops " << k - 1 << " and " << k;
    }
  }
}

// The footsteps keep the pull-back's sway: about 1.33 steps a second at first, then slower
// and quieter toward the end.
TEST_F(SoundsTest, FootstepsWalkAtTheSwayThenSlowAndFade) {
  const std::vector<Onset> steps = onsets(sound("snow-footsteps"), 0.01, 0.1, 0.4);
  ASSERT_GE(steps.size(), 22u);
  EXPECT_LE(steps.size(), 28u);
  const double first_ten = (steps[10].time - steps[0].time) / 10.0;
  EXPECT_NEAR(1.0 / first_ten, 1.33, 0.05);
  const double last_gap = steps.back().time - steps[steps.size() - 2].time;
  EXPECT_GT(last_gap, first_ten * 1.2);
  EXPECT_LT(db(steps.back().level), db(steps.front().level) - 6.0);
}

// Two runs of make_sounds write byte-identical files: nothing depends on the clock or on
// addresses, and the Ogg stream serial is fixed.
TEST_F(SoundsTest, MakeSoundsWritesTheSameBytesEveryTime) {
#ifdef SOUNDS_FROM_BUILD_MACHINE
  GTEST_SKIP() << "the sounds were made by the build machine's make_sounds, which runs there";
#endif
  // Per process: other build folders may run this test at the same time.
  const fs::path again =
      fs::path(testing::TempDir()) / ("sounds_test_again_" + std::to_string(getpid()));
  fs::remove_all(again);
  const std::string command =
      std::string(BUILD_DIR) + "/make_sounds '" + again.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(e.name);
    const std::vector<char> built = bytes(path_of(e.name));
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == bytes(again / (std::string(e.name) + ".ogg")));
  }
  fs::remove_all(again);
}

}  // namespace
