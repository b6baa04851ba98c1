// Decoded sounds and the sound-loading function.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A sound decoded into memory: interleaved float samples in [-1, 1].
// An empty `samples` is a silent sound (what a file that could not be read loads as).
//
// A sound may be handed out while it is still being decoded (see load_ogg): then its samples are
// in `filling` instead, which has the whole length from the start (its memory not touched until
// written, so that handing it out costs nothing) and fills from its beginning; `progress` tells
// how much of it may be read. Ask complete() before frames(): once complete() is true,
// frames() is final.
struct SoundData {
  struct Progress {
    std::atomic<long> decoded{0};  // frames filled so far, published after they are written
    std::atomic<bool> complete{false};
  };

  std::string path;
  int rate = 44100;    // frames per second
  int channels = 1;    // 1 or 2
  bool loop = false;
  std::vector<float> samples;
  std::shared_ptr<float[]> filling;    // only for a sound handed out while being decoded
  std::shared_ptr<Progress> progress;  // likewise

  const float* data() const { return filling ? filling.get() : samples.data(); }

  // The frames that may be read now.
  long frames() const {
    if (progress) return progress->decoded.load(std::memory_order_acquire);
    return channels > 0 ? static_cast<long>(samples.size()) / channels : 0;
  }
  // Whether frames() will grow no more.
  bool complete() const {
    return !progress || progress->complete.load(std::memory_order_acquire);
  }
};

using Sound = std::shared_ptr<const SoundData>;

// Decodes an Ogg Vorbis file. On any failure (missing, not a regular file, too large, empty,
// not Vorbis, corrupt, zero frames) returns a silent sound and sets *error to one line naming
// the file and the reason; on success *error is left empty. Never throws for a bad file.
//
// With `begun`, the sound streams: as soon as its format and length are known, and before its
// first frame is decoded, it is handed to `begun`, and it fills while this call decodes the
// rest; the call returns that same sound once it is complete. Should the decoding fail after
// that, the sound is emptied (its frames() becomes 0), so that what plays it stops.
using SoundBegun = std::function<void(const Sound&)>;
Sound load_ogg(const std::string& path, bool loop, std::string* error,
               const SoundBegun& begun = nullptr);

// The same for a file already in memory (used by the fuzzer); `name` is used in the message.
Sound decode_ogg(const unsigned char* data, size_t size, const std::string& name, bool loop,
                 std::string* error, const SoundBegun& begun = nullptr);

}  // namespace platform
