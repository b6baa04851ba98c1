#include "platform/random.h"

namespace platform {

int32_t SeededRandom::range(int32_t a, int32_t b) {
  if (b <= a) return a;
  std::uniform_int_distribution<int64_t> pick(a, b);
  return static_cast<int32_t>(pick(engine_));
}

double SeededRandom::unit() {
  // 53 random bits give a double in [0, 1) that never rounds up to 1.
  uint64_t high = engine_() >> 5;  // 27 bits
  uint64_t low = engine_() >> 6;   // 26 bits
  return static_cast<double>((high << 26) | low) * (1.0 / 9007199254740992.0);
}

}  // namespace platform
