/*
 * Renders the soundtrack by running the real show on the headless platform and replaying its
 * recorded sound calls into one mixer per filter. At each frame wait, apply takes the drained
 * calls and brings every stem's output up to the call's frame before acting on it, so each sound
 * starts at the sample matching its clock reading. The first play of certain files marks where a
 * phase begins, and the fireworks start is taken from the clock. Once enough of the finale has
 * passed, Escape is pressed; when the show throws ProcessEnd, the leftover calls are applied and
 * all stems are mixed to one common last frame.
 */
#include "tools/soundtrack/render.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/headless/headless.h"
#include "platform/mixer.h"
#include "platform/numbers.h"
#include "platform/sound.h"
#include "show/context.h"
#include "show/show.h"

namespace soundtrack {
namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::SoundCall;

constexpr int kEscape = 27;

// One mixer and what it has written so far.
struct Stem {
  // Decides which play and cue calls this stem takes.
  Filter hears;
  platform::Mixer mixer{kRate};
  // Holds only the channels this stem started, so rate, pan, depth and resume calls for sounds it
  // filtered out find nothing and are dropped.
  std::unordered_map<platform::Channel, platform::Mixer::ChannelId> channels;  // show's -> mixer's
  std::vector<float> out;

  // Asks the mixer only for the frames not yet written; a frame at or before the current end does
  // nothing. Example: 4800 frames held, frame 5600 gives 11200 floats, with 800 frames mixed from
  // offset 9600.
  void mix_to(long frame) {
    const long have = static_cast<long>(out.size() / 2);
    if (frame <= have) return;
    out.resize(static_cast<size_t>(frame) * 2);
    mixer.mix(out.data() + 2 * have, static_cast<int>(frame - have));
  }
};

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

// Exactly "sound-", one digit from 0 to 6, then ".ogg": "sound-3.ogg" passes, "sound-7.ogg" and
// "sound-10.ogg" fail.
bool is_firework(const std::string& name) {
  return name.size() == 11 && name.compare(0, 6, "sound-") == 0 && name[6] >= '0' &&
         name[6] <= '6' && name.compare(7, 4, ".ogg") == 0;
}

Render render(const Options& options, const std::vector<Filter>& filters) {
  Render result;
  std::vector<std::unique_ptr<Stem>> stems;
  for (const Filter& f : filters) {
    stems.push_back(std::make_unique<Stem>());
    stems.back()->hears = f;
  }

  // The show loads by relative path; the files are read once, from the folder given.
  std::map<std::string, platform::Sound> decoded;
  // Each file name is decoded once and shared by all stems; a load error is recorded, yet the
  // result is cached all the same, so that file is not tried again.
  auto sound_for = [&](const std::string& path) {
    const std::string name = file_name(path);
    auto it = decoded.find(name);
    if (it == decoded.end()) {
      std::string error;
      platform::Sound s =
          platform::load_ogg((std::filesystem::path(options.sounds_dir) / name).string(), false,
                             &error);
      if (!error.empty()) result.errors.push_back(error);
      it = decoded.emplace(name, std::move(s)).first;
    }
    return it->second;
  };

  HeadlessPlatform hp(options.width, options.height);
  platform::headless::ScriptedRandom& random = hp.scripted_random();
  // Only this seed call takes effect; with honour_seed off again, the show's own seeding is passed
  // over.
  random.honour_seed = true;
  random.seed(options.seed);
  random.honour_seed = false;
  const int32_t origin = hp.now;
  // Milliseconds since the first reading times 48 frames per millisecond: 2500 ms gives frame
  // 120000.
  auto frame_at = [&](int32_t reading) {
    return static_cast<long>(num::elapsed_ms(reading, origin)) * (kRate / 1000);
  };

  // Phase starts, as clock readings: each of the sequence's sounds is played as its phase
  // begins; the fireworks begin with the first frame more than 20 s into the snowfall.
  std::optional<int32_t> pull_back, snowfall, fireworks, finale;
  std::map<std::string, platform::Channel> played;  // the sequence's sounds, by file name

  auto apply = [&](const SoundCall& call) {
    const long frame = frame_at(call.at);
    if (call.kind == SoundCall::Kind::play) {
      const std::string name = file_name(call.path);
      if (name == "snow-footsteps.ogg" && !pull_back) pull_back = call.at;
      if (name == "snowmusic.ogg" && !snowfall) snowfall = call.at;
      if (name == "churchbells.ogg" && !finale) finale = call.at;
    }
    for (auto& stem : stems) {
      stem->mix_to(frame);
      switch (call.kind) {
        case SoundCall::Kind::load: break;
        case SoundCall::Kind::play:
        case SoundCall::Kind::cue: {
          if (!stem->hears(file_name(call.path))) break;
          const platform::Sound s = sound_for(call.path);
          // A later play or cue on the same show channel replaces the mapping, so later
          // adjustments reach the newest sound.
          stem->channels[call.channel] = call.kind == SoundCall::Kind::play
                                             ? stem->mixer.play(s)
                                             : stem->mixer.cue(s);
          break;
        }
        default: {
          auto it = stem->channels.find(call.channel);
          if (it == stem->channels.end()) break;
          const auto c = it->second;
          if (call.kind == SoundCall::Kind::rate) stem->mixer.set_rate(c, float(call.value));
          if (call.kind == SoundCall::Kind::pan) stem->mixer.set_pan(c, float(call.value));
          if (call.kind == SoundCall::Kind::depth) stem->mixer.set_depth(c, float(call.value));
          if (call.kind == SoundCall::Kind::resume) stem->mixer.resume(c);
        }
      }
    }
  };

  // The clock steps 17, 17, 16 ms in turn: 60 frames a second on average.
  int wait = 0;
  hp.step = 17;
  hp.on_wait = [&](HeadlessPlatform& p) {
    // The steps run 17, 16, 17, 17, 16, and so on: every three waits add up to 50 ms.
    p.step = (++wait % 3 == 2) ? 16 : 17;
    p.scripted_random().clear_log();  // nothing reads it here; keep it from growing
    for (const SoundCall& call : p.sound_calls()) apply(call);
    // Cleared after use so each call is applied once.
    p.clear_sound_calls();
    if (snowfall && !fireworks && num::elapsed_ms(p.now, *snowfall) > 20000) fireworks = p.now;
    // Pressed at every wait from then on, until the show ends.
    if (finale && num::elapsed_ms(p.now, *finale) >= options.finale_seconds * 1000)
      p.press(kEscape);
  };

  ShowContext ctx(hp);
  // Kept only if RunShow returns on its own.
  int32_t end = hp.now;
  try {
    RunShow(ctx);
  } catch (const platform::headless::ProcessEnd&) {
    // Calls issued after the last wait are still applied.
    for (const SoundCall& call : hp.sound_calls()) apply(call);
    end = hp.now;
  }
  const long last = frame_at(end);
  for (auto& stem : stems) {
    // Every stem is mixed to the same last frame, so all stems come out the same length.
    stem->mix_to(last);
    result.stems.push_back(std::move(stem->out));
  }
  // Phases are filled in only when all four starts were seen; otherwise they stay empty.
  if (pull_back && snowfall && fireworks && finale) {
    result.phases = {{"pull-back", frame_at(*pull_back), frame_at(*snowfall)},
                     {"snowfall", frame_at(*snowfall), frame_at(*fireworks)},
                     {"fireworks", frame_at(*fireworks), frame_at(*finale)},
                     {"finale", frame_at(*finale), last}};
  }
  return result;
}

bool write_wav(const std::string& path, const std::vector<float>& stereo, int rate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t data_bytes = static_cast<uint32_t>(stereo.size() * sizeof(float));
  auto u32 = [&](uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size counts everything after this field: the 36 bytes of header that remain, plus the
  // data.
  u32(36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  // Format 3, two channels; the byte rate is rate times 8 (two 4-byte samples per frame), then
  // block align 8 and 32 bits per sample.
  u16(3);  // IEEE float
  u16(2);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 8);
  u16(8);
  u16(32);
  std::fwrite("data", 1, 4, f);
  u32(data_bytes);
  std::fwrite(stereo.data(), sizeof(float), stereo.size(), f);  // little-endian hosts
  return std::fclose(f) == 0;
}

}  // namespace soundtrack
