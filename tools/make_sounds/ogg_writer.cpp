#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace synth {

namespace {

// Any fixed value: a random serial would make every build's files differ.
constexpr int kStreamSerial = 0x534E4F57;

// Frames handed to the encoder per call.
constexpr long kChunk = 4096;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The libvorbis and libogg encoder state, cleared in reverse order of set-up.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  bool dsp_ready = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    ogg_stream_init(&stream, kStreamSerial);
  }
  ~Encoder() {
    ogg_stream_clear(&stream);
    if (dsp_ready) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

bool write_page(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, page.header_len, file) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool write_ogg_vorbis(const std::string& path, const Sound& sound, float quality,
                      std::string* error) {
  const int channels = static_cast<int>(sound.channels.size());
  Encoder enc;
  if (vorbis_encode_init_vbr(&enc.info, channels, kRate, quality) != 0) {
    *error = path + ": the Vorbis encoder refused its settings";
    return false;
  }
  vorbis_comment_add_tag(&enc.comment, "ENCODER", "make_sounds");
  vorbis_analysis_init(&enc.dsp, &enc.info);
  vorbis_block_init(&enc.dsp, &enc.block);
  enc.dsp_ready = true;

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = path + ": cannot be opened for writing";
    return false;
  }
  bool ok = true;

  // The three header packets come first, flushed so that audio starts on a page of its own.
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&enc.dsp, &enc.comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&enc.stream, &header);
  ogg_stream_packetin(&enc.stream, &header_comment);
  ogg_stream_packetin(&enc.stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&enc.stream, &page) != 0) ok = ok && write_page(file.get(), page);

  const long total = sound.frames();
  long done = 0;
  bool input_ended = false;
  while (!input_ended) {
    // Feed the next chunk, or, once all is fed, tell the encoder the stream has ended; then
    // take out every packet and page the encoder has ready (the last page follows the end).
    const long n = std::min(kChunk, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&enc.dsp, static_cast<int>(n));
      for (int c = 0; c < channels; ++c)
        for (long i = 0; i < n; ++i) buffer[c][i] = sound.channels[c][done + i];
      vorbis_analysis_wrote(&enc.dsp, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&enc.dsp, 0);
      input_ended = true;
    }
    while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
      vorbis_analysis(&enc.block, nullptr);
      vorbis_bitrate_addblock(&enc.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&enc.dsp, &packet) == 1) {
        ogg_stream_packetin(&enc.stream, &packet);
        while (ogg_stream_pageout(&enc.stream, &page) != 0) ok = ok && write_page(file.get(), page);
      }
    }
  }
  while (ogg_stream_flush(&enc.stream, &page) != 0) ok = ok && write_page(file.get(), page);
  if (std::fflush(file.get()) != 0) ok = false;
  if (!ok) *error = path + ": write failed";
  return ok;
}

}  // namespace synth
