// Writes a one-second 440 Hz tone, mono at 48 kHz, amplitude 0.5, as an Ogg Vorbis file.
//   make_tone FILE.ogg
#include <cstdio>

#include "tests/support/ogg_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tone FILE.ogg\n");
    return 2;
  }
  auto bytes = test_support::encode_ogg(test_support::sine(48000, 1.0, 440, 0.5), 1, 48000);
  return !bytes.empty() && test_support::write_file(argv[1], bytes) ? 0 : 1;
}
