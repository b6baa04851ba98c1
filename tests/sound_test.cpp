// The mixer, mixing into a buffer with no device, and the Ogg Vorbis loader over files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/mixer.h"
#include "platform/sound.h"
#include "platform/sound_decoder.h"
#include "tests/support/ogg_writer.h"

namespace {

using platform::Mixer;
using platform::Sound;
using platform::SoundData;

constexpr int out_rate = 48000;

Sound constant_sound(float value, long frames, int rate = out_rate, int channels = 1,
                     bool loop = false) {
  auto s = std::make_shared<SoundData>();
  s->rate = rate;
  s->channels = channels;
  s->loop = loop;
  s->samples.assign(static_cast<size_t>(frames * channels), value);
  return s;
}

// What a sound holds now, streamed or whole.
std::vector<float> samples_of(const Sound& s) {
  return std::vector<float>(s->data(), s->data() + s->frames() * s->channels);
}

std::vector<float> mix(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2, 123.0f);
  m.mix(out.data(), frames);
  return out;
}

// Frames in which either side is audible.
long audible_frames(const std::vector<float>& out) {
  long n = 0;
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    if (std::fabs(out[i]) > 1e-4f || std::fabs(out[i + 1]) > 1e-4f) ++n;
  return n;
}

TEST(Mixer, RateAndSoundRateSetTheLength) {
  struct Case {
    float rate;
    int sound_rate;
    double expected_frames;
  } cases[] = {
      {1.0f, out_rate, 9600},  {2.0f, out_rate, 4800}, {0.5f, out_rate, 19200},
      {1.0f, 44100, 9600.0 * out_rate / 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", sound at " << c.sound_rate);
    Mixer m(out_rate);
    auto id = m.cue(constant_sound(0.5f, 9600, c.sound_rate));
    m.set_rate(id, c.rate);
    m.resume(id);
    long n = audible_frames(mix(m, 40000));
    EXPECT_NEAR(n, c.expected_frames, 0.01 * c.expected_frames);
    EXPECT_FALSE(m.is_live(id));
  }
}

// A sound played plainly passes at unity; pan and depth only take away from that.
TEST(Mixer, PlainSoundPassesAtUnityAndPanAndDepthOnlyTakeAway) {
  const float g = 0.5f;
  const float h = std::sqrt(0.5f);
  struct Case {
    float pan, depth, left, right;
  } cases[] = {
      {0, 0, g, g},          {-1, 0, g, 0},          {1, 0, 0, g},       {3, 0, 0, g},
      {-7, 0, g, 0},         {0.5f, 0, g * h, g},    {-0.5f, 0, g, g * h},
      {0, -0.5f, g, g},      {0, 0.25f, g * h, g * h}, {0, 0.5f, g / 2, g / 2},
      {0, 2.0f, g / 2, g / 2}, {-1, 0.5f, g / 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << ", depth " << c.depth);
    Mixer m(out_rate);
    auto id = m.cue(constant_sound(g, 4800));
    m.set_pan(id, c.pan);
    m.set_depth(id, c.depth);
    m.resume(id);
    auto out = mix(m, 1000);
    EXPECT_NEAR(out[1000], c.left, 1e-6f);   // frame 500
    EXPECT_NEAR(out[1001], c.right, 1e-6f);
  }
  // Played plainly at its own rate, a sound at the show's loudness comes out sample for sample.
  auto tone = std::make_shared<SoundData>();
  tone->rate = out_rate;
  tone->samples = test_support::sine(out_rate, 1.0, 440, 0.1);
  Mixer m(out_rate);
  m.play(tone);
  auto out = mix(m, out_rate);
  for (int f = 0; f < out_rate; ++f) {
    ASSERT_EQ(out[2 * f], tone->samples[static_cast<size_t>(f)]) << f;
    ASSERT_EQ(out[2 * f + 1], tone->samples[static_cast<size_t>(f)]) << f;
  }
}

TEST(Mixer, CuedChannelIsSilentUntilResumedAndStartsFromTheBeginning) {
  Mixer m(out_rate);
  auto id = m.cue(constant_sound(0.5f, 4800));
  EXPECT_EQ(audible_frames(mix(m, 10000)), 0);
  EXPECT_TRUE(m.is_live(id));
  m.resume(id);
  EXPECT_NEAR(audible_frames(mix(m, 10000)), 4800, 48);
}

TEST(Mixer, ManyLoudChannelsNeverWrapOrPassFullScale) {
  for (float sign : {1.0f, -1.0f}) {
    Mixer m(out_rate);
    for (int i = 0; i < 50; ++i) m.play(constant_sound(sign, 2000));
    auto out = mix(m, 1000);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_LE(std::fabs(out[i]), Mixer::ceiling) << i;
      ASSERT_GT(out[i] * sign, 0.0f) << i;  // kept its sign: no wrap-around
    }
  }
  // A loud sine keeps its shape's sign through the limiter.
  Mixer m(out_rate);
  auto tone = std::make_shared<SoundData>();
  tone->rate = out_rate;
  tone->samples = test_support::sine(out_rate, 0.1, 440, 1.0);
  for (int i = 0; i < 50; ++i) m.play(tone);
  auto out = mix(m, 4000);
  for (int f = 2; f < 4000; ++f) {
    float x = tone->samples[static_cast<size_t>(f)];
    ASSERT_LE(std::fabs(out[2 * f]), Mixer::ceiling);
    if (std::fabs(x) > 0.01f) {
      ASSERT_EQ(out[2 * f] > 0, x > 0) << f;
    }
  }
}

// A pile-up of many steady sounds is held near the threshold; once it is over, a lone sound
// passes at unity again.
TEST(Mixer, PileUpIsTurnedDownToTheThresholdAndReleased) {
  Mixer m(out_rate);
  auto tone = std::make_shared<SoundData>();
  tone->rate = out_rate;
  tone->samples = test_support::sine(out_rate, 6.0, 440, 0.1);
  for (int i = 0; i < 8; ++i) m.play(tone);  // 18 dB above one tone
  auto out = mix(m, 6 * out_rate);
  platform::KWeighting left(out_rate), right(out_rate);
  double power = 0;
  const int from = 3 * out_rate, to = 6 * out_rate - 100;  // settled
  for (int f = 0; f < to; ++f) {
    const double l = left.process(out[2 * f]), r = right.process(out[2 * f + 1]);
    if (f >= from) power += l * l + r * r;
  }
  EXPECT_NEAR(platform::lufs_of(power / (to - from)), Mixer::pileup_lufs, 1.0);
  // The smoothed loudness takes some seconds to fall the 18 dB.
  m.play(constant_sound(0.1f, 12 * out_rate));
  auto after = mix(m, 12 * out_rate);
  EXPECT_GT(m.pileup_gain(), 0.999);
  EXPECT_FLOAT_EQ(after[2 * (12 * out_rate - 1)], 0.1f);
}

TEST(Mixer, LimiterIsLinearBelowTheKneeAndSmoothAboveIt) {
  EXPECT_EQ(Mixer::limit(0.3f), 0.3f);
  EXPECT_EQ(Mixer::limit(-Mixer::knee), -Mixer::knee);
  float prev = 0;
  for (float x = 0; x < 100; x += 0.01f) {
    float y = Mixer::limit(x);
    ASSERT_GE(y, prev);
    ASSERT_LE(y, Mixer::ceiling);
    ASSERT_LE(y - prev, 0.0101f);  // slope never above 1: no kink upwards
    prev = y;
  }
}

TEST(Mixer, FinishedAndSilentChannelsAreFreedAndLoopsGoOn) {
  Mixer m(out_rate);
  auto short_one = m.play(constant_sound(0.5f, 100));
  auto looping = m.play(constant_sound(0.5f, 100, out_rate, 1, true));
  auto silent = m.play(std::make_shared<SoundData>());
  auto null_sound = m.cue(nullptr);
  EXPECT_NE(silent, 0);
  EXPECT_NE(null_sound, 0);
  EXPECT_FALSE(m.is_live(silent));
  EXPECT_EQ(m.live_channels(), 2);
  auto out = mix(m, 1000);
  EXPECT_FALSE(m.is_live(short_one));
  EXPECT_TRUE(m.is_live(looping));
  EXPECT_EQ(m.live_channels(), 1);
  EXPECT_GT(std::fabs(out[2 * 900]), 0.1f);  // the loop still sounds
  // Calls on ended channels are ignored.
  m.set_rate(short_one, 2);
  m.set_pan(short_one, 1);
  m.resume(silent);
  EXPECT_EQ(m.live_channels(), 1);
}

// A sound still being decoded: its channel is live and takes its settings at once, is silent
// meanwhile, and plays from its beginning once the sound is there, as if played then.
TEST(Mixer, ChannelOfASoundStillBeingDecodedStartsWhenItIsThere) {
  Sound tone = constant_sound(0.5f, 1000);
  for (bool cued : {false, true}) {
    SCOPED_TRACE(cued ? "cued" : "played");
    std::promise<Sound> decoding;
    Mixer m(out_rate), reference(out_rate);
    auto c = cued ? m.cue(decoding.get_future().share()) : m.play(decoding.get_future().share());
    m.set_pan(c, 1.0f);
    m.set_rate(c, 2.0f);
    if (cued) m.resume(c);
    EXPECT_TRUE(m.is_live(c));
    EXPECT_EQ(audible_frames(mix(m, 400)), 0);
    EXPECT_TRUE(m.is_live(c));
    decoding.set_value(tone);
    auto r = reference.play(tone);
    reference.set_pan(r, 1.0f);
    reference.set_rate(r, 2.0f);
    EXPECT_EQ(mix(m, 800), mix(reference, 800));
    EXPECT_FALSE(m.is_live(c));
  }
  // One that turns out silent (a bad file) ends at the next mix.
  std::promise<Sound> decoding;
  Mixer m(out_rate);
  auto c = m.play(decoding.get_future().share());
  decoding.set_value(std::make_shared<SoundData>());
  EXPECT_EQ(audible_frames(mix(m, 10)), 0);
  EXPECT_FALSE(m.is_live(c));
}

// However many channels are made and never end (a sound that never finishes decoding, channels
// cued and never resumed), the live ones stay bounded: each new one ends the oldest.
TEST(Mixer, ChannelCountStaysBoundedWhateverTheDecoderDoes) {
  std::promise<Sound> never;
  const std::shared_future<Sound> decoding = never.get_future().share();
  Sound tone = constant_sound(0.1f, 10 * out_rate);
  Mixer m(out_rate);
  std::vector<Mixer::ChannelId> ids;
  for (int i = 0; i < 20000; ++i) {
    ids.push_back(i % 3 == 0 ? m.cue(tone) : m.play(decoding));
    ASSERT_LE(m.live_channels(), Mixer::max_channels);
  }
  EXPECT_EQ(m.live_channels(), Mixer::max_channels);
  EXPECT_TRUE(m.is_live(ids.back()));
  EXPECT_TRUE(m.is_live(ids[ids.size() - Mixer::max_channels]));
  EXPECT_FALSE(m.is_live(ids[ids.size() - Mixer::max_channels - 1]));
  // A new sound still plays at once.
  auto last = m.play(tone);
  EXPECT_GT(audible_frames(mix(m, 100)), 90);
  EXPECT_TRUE(m.is_live(last));
  never.set_value(nullptr);
}

// A sound still being decoded plays from the next block on, as far as it is decoded; then it
// waits, silent and in place, and goes on once more is there: no sample lost or repeated.
TEST(Mixer, SoundBeingDecodedStartsAtOnceAndPlaysOnAsItFills) {
  auto tone = std::make_shared<SoundData>();
  tone->rate = 44100;  // resampled, as the show's files are
  tone->samples = test_support::sine(44100, 1.0, 440, 0.05);
  for (float& v : tone->samples) v += 0.06f;  // never 0: a 0 in the output is a wait
  auto filling = std::make_shared<SoundData>(*tone);
  filling->progress = std::make_shared<SoundData::Progress>();
  filling->progress->decoded = 2000;
  Mixer m(out_rate), reference(out_rate);
  m.play(filling);
  reference.play(tone);
  const std::vector<float> expected = mix(reference, out_rate);

  // 2000 frames at 44.1 kHz are about 2177 at 48 kHz: the first eight blocks of 256 are there,
  // from the very first frame of the first block.
  const int block = 256;
  std::vector<float> heard;
  for (int k = 0; k < 8; ++k) {
    auto out = mix(m, block);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  ASSERT_EQ(heard, std::vector<float>(expected.begin(), expected.begin() + long(heard.size())));
  // In the ninth it stops; the tenth is silent.
  auto part = mix(m, block);
  auto waiting = mix(m, block);
  EXPECT_EQ(audible_frames(waiting), 0);
  const auto stop = std::find(part.begin(), part.end(), 0.0f);
  ASSERT_NE(stop, part.end());
  ASSERT_NE(stop, part.begin());
  heard.insert(heard.end(), part.begin(), stop);

  filling->progress->decoded = tone->frames();
  filling->progress->complete = true;
  auto rest = mix(m, out_rate);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
  EXPECT_EQ(m.live_channels(), 0);
}

// At the end the output falls to silence over the fade, without a step, and stays silent; the
// wait returns once the audio callback has given the fade and the silence after it, or, when
// no callback comes, once the limit is over.
TEST(Mixer, FadeOutAtTheEndFallsToSilenceWithoutAStep) {
  Mixer m(out_rate);
  m.play(constant_sound(0.1f, 10 * out_rate));
  mix(m, 1000);
  auto waiting = std::async(std::launch::async,
                            [&] { return m.fade_out(240, 1, std::chrono::seconds(60)); });
  std::vector<float> out;
  while (waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    auto block = mix(m, 256);
    out.insert(out.end(), block.begin(), block.end());
  }
  EXPECT_TRUE(waiting.get());
  ASSERT_GE(out.size(), 2u * (240 + 256));
  const auto first_silent = std::find(out.begin(), out.end(), 0.0f);
  ASSERT_NE(first_silent, out.end());
  const long fade_start = (first_silent - out.begin()) / 2 - 240;  // in frames
  ASSERT_GE(fade_start, 0);
  for (long f = 0; f + 1 < long(out.size()) / 2; ++f) {
    ASSERT_LE(out[2 * f + 2], out[2 * f]) << f;                    // never up
    ASSERT_LE(out[2 * f] - out[2 * f + 2], 0.1f / 240 + 1e-6f) << f;  // no step
  }
  EXPECT_TRUE(std::all_of(first_silent, out.end(), [](float v) { return v == 0.0f; }));

  Mixer idle(out_rate);
  EXPECT_FALSE(idle.fade_out(240, 1, std::chrono::milliseconds(1)));
}

TEST(Mixer, StereoSoundKeepsItsSides) {
  Mixer m(out_rate);
  auto s = std::make_shared<SoundData>();
  s->channels = 2;
  s->rate = out_rate;
  for (int i = 0; i < 1000; ++i) s->samples.insert(s->samples.end(), {0.2f, -0.1f});
  auto id = m.cue(s);
  m.set_depth(id, -0.5f);
  m.resume(id);
  auto out = mix(m, 500);
  EXPECT_EQ(out[400], 0.2f);
  EXPECT_EQ(out[401], -0.1f);
}

// --- the loader ---

class Loader : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sound_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(test_support::write_file(path, bytes));
    return path;
  }

  std::filesystem::path dir_;
};

std::vector<unsigned char> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> b(n);
  for (auto& x : b) x = static_cast<unsigned char>(gen());
  return b;
}

// Loading on the decoding thread gives what load_ogg gives, the error lines in the order the
// files were asked for; a decoder destroyed with files still waiting leaves no future empty.
TEST_F(Loader, DecoderOnItsThreadGivesWhatLoadGivesInOrder) {
  auto tone = test_support::sine(44100, 0.5, 440, 0.5);
  const std::string good = write("good.ogg", test_support::encode_ogg(tone, 1, 44100));
  const std::string bad = write("bad.ogg", random_bytes(100, 2));
  const std::string missing = (dir_ / "missing.ogg").string();
  std::vector<std::string> lines;
  std::vector<std::shared_future<Sound>> sounds;
  {
    platform::SoundDecoder decoder([&](const std::string& line) { lines.push_back(line); });
    for (const auto* path : {&good, &missing, &good, &bad})
      sounds.push_back(decoder.load(*path, path == &bad));
    for (auto& s : sounds) s.wait();
  }
  std::string error;
  Sound direct = platform::load_ogg(good, false, &error);
  EXPECT_EQ(samples_of(sounds[0].get()), direct->samples);
  EXPECT_EQ(samples_of(sounds[2].get()), direct->samples);
  EXPECT_EQ(sounds[1].get()->frames(), 0);
  EXPECT_TRUE(sounds[3].get()->loop);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(bad), std::string::npos) << lines[1];

  sounds.clear();
  {
    platform::SoundDecoder decoder(nullptr);
    for (int i = 0; i < 50; ++i) sounds.push_back(decoder.load(good, false));
  }
  for (auto& s : sounds) {
    ASSERT_EQ(s.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ASSERT_TRUE(s.get());
    EXPECT_EQ(s.get()->path, good);
  }
}

TEST_F(Loader, GoodFilesDecodeWhole) {
  struct Case {
    int channels, rate;
    long frames;
  } cases[] = {{1, 44100, 44100}, {2, 48000, 30000}, {1, 22050, 777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
    std::vector<float> samples;
    auto tone = test_support::sine(c.rate, double(c.frames) / c.rate, 440, 0.5);
    for (float v : tone)
      for (int ch = 0; ch < c.channels; ++ch) samples.push_back(ch == 0 ? v : -v);
    std::string path = write("good.ogg", test_support::encode_ogg(samples, c.channels, c.rate));
    std::string error = "stale";
    Sound s = platform::load_ogg(path, true, &error);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path, path);
    EXPECT_TRUE(s->loop);
    EXPECT_EQ(s->rate, c.rate);
    EXPECT_EQ(s->channels, c.channels);
    EXPECT_EQ(s->frames(), c.frames);
    float peak = 0;
    for (float v : s->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.05f);

    // Streamed: handed out with its format and length before any frame is decoded, then the
    // same sound once complete.
    Sound handed;
    Sound streamed = platform::load_ogg(path, true, &error, [&](const Sound& begun) {
      handed = begun;
      EXPECT_FALSE(begun->complete());
      EXPECT_EQ(begun->frames(), 0);
      EXPECT_EQ(begun->rate, c.rate);
      EXPECT_EQ(begun->channels, c.channels);
    });
    EXPECT_EQ(error, "");
    ASSERT_EQ(streamed, handed);
    EXPECT_TRUE(streamed->complete());
    EXPECT_EQ(streamed->frames(), c.frames);
    EXPECT_EQ(samples_of(streamed), s->samples);
  }
}

TEST_F(Loader, BadFilesLoadSilentWithOneLineNamingTheFile) {
  // Noise makes a file of many pages, so that its first half holds whole audio pages: cut
  // there, it opens and decodes without complaint, and only its missing end shows.
  auto noisy = test_support::sine(44100, 2.0, 440, 0.5);
  std::mt19937 gen(3);
  for (float& v : noisy) v += 0.3f * (static_cast<float>(gen() % 2000) / 1000.0f - 1.0f);
  auto good = test_support::encode_ogg(noisy, 1, 44100);
  ASSERT_GT(good.size(), 16000u);
  auto oggs = random_bytes(200, 7);
  std::copy_n("OggS", 4, oggs.begin());
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool create = true;
  } cases[] = {
      {"missing.ogg", {}, false},
      {"empty.ogg", {}},
      {"random.ogg", random_bytes(20, 1)},
      {"oggs-then-random.ogg", oggs},
      {"cut-in-half.ogg", {good.begin(), good.begin() + long(good.size() / 2)}},
      {"headers-only.ogg", test_support::encode_ogg({}, 1, 44100)},
      {"cut-after-headers.ogg", {good.begin(), good.begin() + 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (dir_ / c.name).string();
    if (c.create) write(c.name, c.bytes);
    std::string error;
    Sound s = platform::load_ogg(path, false, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames(), 0);
    EXPECT_TRUE(s->samples.empty());
    EXPECT_EQ(s->path, path);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// What is not a regular file, or is too large, is not read: it cannot block the decoder or
// fill the memory, and it gives one line in the form of the others. A good sound padded with
// zeros under the size limit still decodes, without searching the padding.
TEST_F(Loader, OnlyRegularFilesUnderTheSizeLimitAreRead) {
  auto tone = test_support::sine(44100, 0.5, 440, 0.5);
  const auto good = test_support::encode_ogg(tone, 1, 44100);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases;
  const std::string folder = (dir_ / "folder.ogg").string();
  std::filesystem::create_directory(folder);
  cases.push_back({folder, "a directory, not a regular file"});
  const std::string huge = write("huge.ogg", good);
  std::filesystem::resize_file(huge, uintmax_t(1) << 30);  // sparse: nothing is written
  cases.push_back({huge, "too large (more than 16 MiB)"});
#if HAVE_MKFIFO  // named pipes, devices and symbolic links of a POSIX system
  const std::string pipe = (dir_ / "pipe.ogg").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  cases.push_back({pipe, "a named pipe, not a regular file"});
  const std::string zero = (dir_ / "zero.ogg").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  cases.push_back({zero, "a device, not a regular file"});
  const std::string link = (dir_ / "dangling.ogg").string();
  std::filesystem::create_symlink(dir_ / "nothing-here.ogg", link);
  cases.push_back({link, "No such file or directory"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    Sound s = platform::load_ogg(c.path, false, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames(), 0);
    EXPECT_EQ(error, "cannot load sound \"" + c.path + "\": " + c.reason);
  }

  auto padded = good;
  padded.resize(15u << 20, 0);
  const std::string path = write("padded.ogg", padded);
  std::string error;
  Sound s = platform::load_ogg(path, false, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s->frames(), long(tone.size()));
}

// Damaged copies of a good file: each either decodes or fails with a message, never crashes.
TEST(Decoder, DamagedDataNeverCrashes) {
  auto good = test_support::encode_ogg(test_support::sine(8000, 0.5, 300, 0.8), 1, 8000);
  std::mt19937 gen(99);
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    int flips = 1 + static_cast<int>(gen() % 8);
    for (int k = 0; k < flips; ++k) bytes[gen() % bytes.size()] ^= static_cast<unsigned char>(1 + gen() % 255);
    if (round % 3 == 0) bytes.resize(gen() % bytes.size());
    std::string error;
    Sound s = platform::decode_ogg(bytes.data(), bytes.size(), "damaged", false, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->samples.empty(), !error.empty()) << error;
    for (float v : s->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    // Streamed, a failure found once the sound was handed out empties it.
    Sound streamed = platform::decode_ogg(bytes.data(), bytes.size(), "damaged", false, &error,
                                          [](const Sound&) {});
    ASSERT_TRUE(streamed->complete());
    EXPECT_EQ(streamed->frames() == 0, !error.empty()) << error;
  }
  std::string error;
  EXPECT_EQ(platform::decode_ogg(nullptr, 0, "null", false, &error)->frames(), 0);
  EXPECT_NE(error.find("null"), std::string::npos);
}

}  // namespace
