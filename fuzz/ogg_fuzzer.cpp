// libFuzzer target for the sound loader: any bytes decode to a sound or to a silent sound with a
// one-line reason, never a crash, a leak, a hang or samples out of range.
//
// Ogg pages carry a CRC, so almost every blind mutation of a real file is dropped as a bad page
// before the Vorbis decoder sees it. The custom mutator below therefore rewrites the checksum
// of every well-formed page after most mutations, which lets mutated packets reach the decoder;
// the rest keep their broken checksums so that path stays covered too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ogg/ogg.h>

#include "platform/sound.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "ogg_fuzzer: %s\n", what);
  std::abort();
}

constexpr size_t page_header_bytes = 27;

// Recomputes the checksum of every page whose header and body lie wholly inside the data.
void fix_page_checksums(uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + page_header_bytes <= size) {
    if (std::memcmp(data + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = data[at + 26];
    const size_t header = page_header_bytes + segments;
    if (at + header > size) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + page_header_bytes + i];
    if (at + header + body > size) {
      ++at;
      continue;
    }
    ogg_page page{data + at, static_cast<long>(header), data + at + header,
                  static_cast<long>(body)};
    ogg_page_checksum_set(&page);
    at += header + body;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 8 != 0) fix_page_checksums(data, size);
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error = "stale";
  const platform::Sound sound = platform::decode_ogg(data, size, "fuzz.ogg", false, &error);
  if (!sound) broken("no sound returned");
  if (sound->path != "fuzz.ogg" || sound->loop) broken("name or loop flag lost");
  if (sound->samples.empty()) {
    // A failure: one line that names the file.
    if (error.empty()) broken("silent sound without a reason");
    if (error.find("fuzz.ogg") == std::string::npos) broken("reason does not name the file");
    if (error.find('\n') != std::string::npos) broken("reason is more than one line");
    return 0;
  }
  if (!error.empty()) broken("a decoded sound with a reason");
  if (sound->channels != 1 && sound->channels != 2) broken("channel count");
  if (sound->rate < 1000 || sound->rate > 192000) broken("sample rate");
  if (sound->samples.size() % static_cast<size_t>(sound->channels) != 0)
    broken("a partial frame");
  for (float v : sound->samples)
    if (!(v >= -1.0f && v <= 1.0f)) broken("a sample outside [-1, 1] or not a number");
  return 0;
}
