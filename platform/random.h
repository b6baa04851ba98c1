// The show's one pseudo-random generator.
#pragma once

#include <cstdint>
#include <random>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  virtual void seed(uint32_t value) = 0;
  // A uniform integer from a to b, both included. When b < a the result is a.
  virtual int32_t range(int32_t a, int32_t b) = 0;
  // A uniform real in [0, 1).
  virtual double unit() = 0;
};

// A 32-bit Mersenne twister; the same seed gives the same sequence on every machine.
class SeededRandom : public Random {
 public:
  explicit SeededRandom(uint32_t value = 1) : engine_(value) {}
  void seed(uint32_t value) override { engine_.seed(value); }
  int32_t range(int32_t a, int32_t b) override;
  double unit() override;

 private:
  std::mt19937 engine_;
};

}  // namespace platform
