/*
 * Decodes sounds one at a time on a worker thread, in the order they are asked for. load queues a
 * job and returns its future at once. The worker fulfils that future when a streaming sound
 * begins, or else with the finished or silent sound. Destruction lets the current job finish, then
 * gives every job still queued a silent sound, so no future waits forever.
 */
#include "platform/sound_decoder.h"

#include <exception>
#include <memory>
#include <utility>

namespace platform {

namespace {

Sound silent(const std::string& path, bool loop) {
  auto s = std::make_shared<SoundData>();
  s->path = path;
  s->loop = loop;
  return s;
}

}  // namespace

std::shared_future<Sound> ready_sound(Sound sound) {
  std::promise<Sound> p;
  p.set_value(std::move(sound));
  return p.get_future().share();
}

SoundDecoder::SoundDecoder(Report report)
    : report_(std::move(report)), worker_([this] { work(); }) {}

SoundDecoder::~SoundDecoder() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  worker_.join();
  // Done after join, once the worker can no longer touch the queue.
  for (Job& job : dropped) job.result.set_value(silent(job.path, job.loop));
}

std::shared_future<Sound> SoundDecoder::load(const std::string& path, bool loop) {
  Job job{path, loop, {}};
  std::shared_future<Sound> result = job.result.get_future().share();
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return result;
}

void SoundDecoder::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Any jobs still queued were already taken by the destructor, so stopping ends the loop at
      // once.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::string error;
    Sound sound;
    bool handed = false;
    try {
      sound = load_ogg(job.path, job.loop, &error, [&](const Sound& begun) {
        job.result.set_value(begun);
        handed = true;
      });
    } catch (const std::exception& e) {  // out of memory: the sound stays silent
      error = job.path + ": " + e.what();
      sound = silent(job.path, job.loop);
    }
    if (!error.empty() && report_) report_(error);
    // A promise takes one value: once begun has handed the sound out, the returned sound is not
    // set again.
    if (!handed) job.result.set_value(std::move(sound));
  }
}

}  // namespace platform
