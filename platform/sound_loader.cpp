// Ogg Vorbis decoding into memory, on libvorbisfile over our own memory callbacks.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <ogg/ogg.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "platform/sound.h"

namespace platform {
namespace {

// Bounds that keep a hostile file from asking for absurd amounts of memory: a few minutes of
// stereo audio at the highest rate we accept.
constexpr long max_samples = 1L << 25;  // 32 Mi floats, 128 MiB
// The largest file read. The show's longest sound, the bells, is 44 s of stereo in 340 KB; a
// sound file of 16 MiB holds over four minutes of stereo at Vorbis's highest quality (about
// 500 kbit/s), and over half an hour at the quality of ours (about 60 kbit/s).
constexpr uintmax_t max_file_bytes = uintmax_t(16) << 20;
constexpr long min_rate = 1000;
constexpr long max_rate = 192000;

struct MemorySource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// vorbisfile takes a short read with errno set as a read error: every callback clears errno,
// or a stale value from elsewhere turns a clean end of data into OV_EREAD.
size_t memory_read(void* out, size_t size, size_t count, void* source) {
  auto* src = static_cast<MemorySource*>(source);
  errno = 0;
  if (size == 0 || count == 0) return 0;
  size_t left = src->size - src->pos;
  size_t items = std::min(count, left / size);
  std::memcpy(out, src->data + src->pos, items * size);
  src->pos += items * size;
  return items;
}

int memory_seek(void* source, ogg_int64_t offset, int whence) {
  auto* src = static_cast<MemorySource*>(source);
  errno = 0;
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(src->pos); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(src->size); break;
    default: return -1;
  }
  ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(src->size)) return -1;
  src->pos = static_cast<size_t>(target);
  return 0;
}

long memory_tell(void* source) {
  errno = 0;
  return static_cast<long>(static_cast<MemorySource*>(source)->pos);
}

struct PageScan {
  bool every_stream_ends = false;
  size_t end_of_last_page = 0;  // what follows it is not Ogg data
};

// Whether every logical stream that begins in the data also ends there (its last page carries
// the end-of-stream flag): a file cut short opens and decodes without complaint, up to its last
// whole page, and this is how its truncation shows. And where the last page ends: anything
// after it (a file padded with zeros) is left out of the decoding, where libvorbisfile would
// search all of it for pages, slowly.
PageScan scan_pages(const unsigned char* data, size_t size) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::set<long> open_streams;
  bool any = false;
  size_t fed = 0, consumed = 0, end_of_last_page = 0;
  constexpr size_t chunk = 1 << 16;
  ogg_page page;
  for (;;) {
    const long got = ogg_sync_pageseek(&sync, &page);
    if (got > 0) {
      consumed += static_cast<size_t>(got);
      end_of_last_page = consumed;
      long serial = ogg_page_serialno(&page);
      if (ogg_page_bos(&page)) {
        open_streams.insert(serial);
        any = true;
      }
      if (ogg_page_eos(&page)) open_streams.erase(serial);
      continue;
    }
    if (got < 0) {  // skipped bytes that were not a page
      consumed += static_cast<size_t>(-got);
      continue;
    }
    if (fed == size) break;
    size_t n = std::min(chunk, size - fed);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
    if (buffer == nullptr) break;
    std::memcpy(buffer, data + fed, n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    fed += n;
  }
  ogg_sync_clear(&sync);
  return {any && open_streams.empty(), end_of_last_page};
}

std::string ov_reason(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not an Ogg Vorbis file";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "bad Vorbis header";
    case OV_EFAULT: return "decoder fault";
    case OV_HOLE: return "corrupt or missing data";
    case OV_EBADLINK: return "corrupt stream link";
    case OV_EINVAL: return "invalid stream";
    default: return "decoding error " + std::to_string(code);
  }
}

float clean_sample(float v) {
  if (std::isnan(v)) return 0.0f;
  return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

// Decodes the whole stream into `out`, whose room is made first from the length the stream
// gives: out.filling when `begun` is set, which is then called once `out` has its format and
// room, else out.samples. Every batch of frames is published through out.progress as it is
// written. Returns an empty string on success, else the reason.
std::string decode_all(OggVorbis_File& vf, SoundData& out, const std::function<void()>& begun) {
  vorbis_info* info = ov_info(&vf, -1);
  if (info == nullptr) return "no stream information";
  if (info->rate < min_rate || info->rate > max_rate)
    return "unsupported sample rate " + std::to_string(info->rate);
  if (info->channels < 1) return "no channels";
  const int file_channels = info->channels;
  const long file_rate = info->rate;
  // Mono and stereo are kept as they are; more channels are averaged to mono.
  out.channels = file_channels == 2 ? 2 : 1;
  out.rate = static_cast<int>(file_rate);
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total <= 0) return "no audio frames";
  if (total > max_samples / out.channels) return "too long";
  const long length = static_cast<long>(total);
  const size_t room = static_cast<size_t>(length) * out.channels;
  float* samples;
  if (begun) {
    out.filling = std::make_shared_for_overwrite<float[]>(room);
    samples = out.filling.get();
  } else {
    out.samples.resize(room);
    samples = out.samples.data();
  }
  out.progress = std::make_shared<SoundData::Progress>();
  if (begun) begun();

  long done = 0;
  while (done < length) {
    float** pcm = nullptr;
    int link = 0;
    long frames = ov_read_float(&vf, &pcm, 1024, &link);
    if (frames == 0) break;
    if (frames < 0) return ov_reason(static_cast<int>(frames));
    vorbis_info* now = ov_info(&vf, link);
    if (now == nullptr || now->channels != file_channels || now->rate != file_rate)
      return "channel count or rate changes within the file";
    frames = std::min(frames, length - done);  // the stream's own length rules
    float* to = samples + done * out.channels;
    for (long i = 0; i < frames; ++i) {
      if (out.channels == 2) {
        *to++ = clean_sample(pcm[0][i]);
        *to++ = clean_sample(pcm[1][i]);
      } else {
        double sum = 0;
        for (int c = 0; c < file_channels; ++c) sum += clean_sample(pcm[c][i]);
        *to++ = static_cast<float>(sum / file_channels);
      }
    }
    done += frames;
    out.progress->decoded.store(done, std::memory_order_release);
  }
  if (done == 0) return "no audio frames";
  return {};
}

Sound silent(const std::string& name, bool loop) {
  auto sound = std::make_shared<SoundData>();
  sound->path = name;
  sound->loop = loop;
  return sound;
}

std::string message(const std::string& name, const std::string& reason) {
  return "cannot load sound \"" + name + "\": " + reason;
}

}  // namespace

Sound decode_ogg(const unsigned char* data, size_t size, const std::string& name, bool loop,
                 std::string* error, const SoundBegun& begun) {
  if (error) error->clear();
  auto fail = [&](const std::string& reason) {
    if (error) *error = message(name, reason);
    return silent(name, loop);
  };
  if (data == nullptr || size == 0) return fail("empty file");

  const PageScan pages = scan_pages(data, size);
  if (!pages.every_stream_ends)
    return fail(pages.end_of_last_page == 0 ? "not an Ogg Vorbis file" : "truncated file");
  MemorySource source{data, pages.end_of_last_page, 0};
  ov_callbacks callbacks{memory_read, memory_seek, nullptr, memory_tell};
  OggVorbis_File vf;
  int opened = ov_open_callbacks(&source, &vf, nullptr, 0, callbacks);
  if (opened < 0) return fail(ov_reason(opened));

  auto sound = std::make_shared<SoundData>();
  sound->path = name;
  sound->loop = loop;
  bool handed = false;
  std::function<void()> hand_out;
  if (begun) {
    hand_out = [&] {
      begun(sound);
      handed = true;
    };
  }
  std::string reason = decode_all(vf, *sound, hand_out);
  ov_clear(&vf);
  if (!reason.empty() && !handed) return fail(reason);
  SoundData::Progress& progress = *sound->progress;  // made before it was handed out
  if (!reason.empty()) {
    // Already playing, perhaps: empty it, so that it stops.
    progress.decoded.store(0, std::memory_order_release);
    progress.complete.store(true, std::memory_order_release);
    if (error) *error = message(name, reason);
    return sound;
  }
  if (handed) {
    progress.complete.store(true, std::memory_order_release);
    return sound;
  }
  // Nobody else holds it: a plain, whole sound.
  sound->samples.resize(static_cast<size_t>(progress.decoded.load()) * sound->channels);
  sound->progress.reset();
  return sound;
}

// Only a regular file is read (a named pipe would block the decoder for good, a device such
// as /dev/zero never ends), and only up to max_file_bytes. The checks come before the file is
// opened, so opening it cannot block; what is read is bounded as well, should the file grow or
// change meanwhile.
Sound load_ogg(const std::string& path, bool loop, std::string* error, const SoundBegun& begun) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& reason) {
    if (error) *error = message(path, reason);
    return silent(path, loop);
  };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);  // of what a symbolic link points to
  if (ec) return fail(ec.message());
  switch (status.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::directory: return fail("a directory, not a regular file");
    case fs::file_type::fifo: return fail("a named pipe, not a regular file");
    case fs::file_type::character:
    case fs::file_type::block: return fail("a device, not a regular file");
    default: return fail("not a regular file");
  }
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return fail(ec.message());
  const std::string too_large =
      "too large (more than " + std::to_string(max_file_bytes >> 20) + " MiB)";
  if (size > max_file_bytes) return fail(too_large);

  std::ifstream file(path, std::ios::binary);
  if (!file) {
    int code = errno;
    return fail(code ? std::strerror(code) : "cannot open");
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) return fail("read error");
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (bytes.size() > size) return fail(too_large);  // it grew since its size was read
  return decode_ogg(bytes.data(), bytes.size(), path, loop, error, begun);
}

}  // namespace platform
