// Sound files decoded on a thread of their own, so that decoding them does not hold up the
// drawing: a load returns at once with a future of the sound. The future is ready as soon as the
// file's format and length are known, before its first frame is decoded: the sound then fills
// while it plays (see load_ogg), so that a sound played at once still starts at once.
//
// The files are decoded one after another in the order they were asked for, so their error
// lines come in that order too. Each failure is handed to `report` (on the decoding thread) as
// the one line load_ogg gives, and its future holds the silent sound load_ogg returns (or the
// sound it emptied, when the failure came once it was handed out).
// Destroying the decoder finishes the file being decoded and drops the ones still waiting;
// their futures then hold a silent sound as well.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound.h"

namespace platform {

class SoundDecoder {
 public:
  using Report = std::function<void(const std::string& line)>;

  explicit SoundDecoder(Report report);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  std::shared_future<Sound> load(const std::string& path, bool loop);

 private:
  struct Job {
    std::string path;
    bool loop = false;
    std::promise<Sound> result;
  };

  void work();

  Report report_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;  // last: started once everything it uses exists
};

// A sound that is already there, as a future.
std::shared_future<Sound> ready_sound(Sound sound);

}  // namespace platform
