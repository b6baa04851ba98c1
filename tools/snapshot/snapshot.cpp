// Runs the show on the headless platform and writes the back buffer as PNG at chosen times.
//
//   snapshot --size 1920x1080 --seed 7 --step 16 --at 1000,30000 --out /tmp/shot
//
// writes /tmp/shot-1000.png and /tmp/shot-30000.png: each the first present at or after that
// many milliseconds from the close-up's start (the clock advances by --step at every frame).
// A developer's tool; the show itself takes no command line.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tools/args.h"
#include "platform/numbers.h"
#include "show/context.h"
#include "show/show.h"

namespace {

struct Options {
  int width = 1920;
  int height = 1080;
  uint32_t seed = 1;
  int32_t step = 16;
  std::vector<int32_t> times;
  std::string out = "snapshot";
};

constexpr const char* kUsage = "[--size WxH] [--seed N] [--step MS] --at MS[,MS...] [--out PREFIX]";

[[noreturn]] void usage(const char* problem) { tools::usage("snapshot", kUsage, problem); }

long number(const std::string& text, long low, long high, const char* what) {
  return tools::number(text, low, high, "snapshot", kUsage, what);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) usage(("missing value after " + flag).c_str());
    const std::string value = argv[++i];
    if (flag == "--size") {
      const size_t x = value.find('x');
      if (x == std::string::npos) usage("--size wants WxH");
      options.width = static_cast<int>(number(value.substr(0, x), 1, 16384, "bad width"));
      options.height = static_cast<int>(number(value.substr(x + 1), 1, 16384, "bad height"));
    } else if (flag == "--seed") {
      options.seed = static_cast<uint32_t>(number(value, 0, UINT32_MAX, "bad seed"));
    } else if (flag == "--step") {
      options.step = static_cast<int32_t>(number(value, 1, 100000, "bad step"));
    } else if (flag == "--at") {
      size_t from = 0;
      for (;;) {
        const size_t comma = value.find(',', from);
        const int32_t t = static_cast<int32_t>(
            number(value.substr(from, comma - from), 0, INT32_MAX, "bad time"));
        if (!options.times.empty() && t < options.times.back()) usage("times must rise");
        options.times.push_back(t);
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (flag == "--out") {
      options.out = value;
    } else {
      usage(("unknown option " + flag).c_str());
    }
  }
  if (options.times.empty()) usage("--at is required");
  return options;
}

bool write_png(const platform::Canvas& canvas, const std::string& path) {
  const int w = canvas.width();
  const int h = canvas.height();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const uint32_t* pixels = canvas.pixels();
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(platform::red_of(pixels[i]));
    rgb[3 * i + 1] = static_cast<uint8_t>(platform::green_of(pixels[i]));
    rgb[3 * i + 2] = static_cast<uint8_t>(platform::blue_of(pixels[i]));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "snapshot: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

// Thrown from a present once the last picture is written, to leave the endless show.
struct AllWritten {};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);

  platform::headless::HeadlessPlatform hp(options.width, options.height);
  hp.step = options.step;
  // The show seeds the generator from the clock; the chosen seed stands instead.
  platform::headless::ScriptedRandom& random = hp.scripted_random();
  random.honour_seed = true;
  random.seed(options.seed);
  random.honour_seed = false;
  // The clock moves only at frame waits, so the close-up's start is the starting reading.
  const int32_t origin = hp.now;

  ShowContext ctx(hp);
  size_t next = 0;
  bool failed = false;
  hp.on_present = [&](platform::headless::HeadlessPlatform& p, int count) {
    random.clear_log();  // nothing reads it here; keep it from growing
    if (count < 2) return;  // start-up's present, before anything is built
    const int32_t elapsed = num::elapsed_ms(p.now, origin);
    for (; next < options.times.size() && elapsed >= options.times[next]; ++next) {
      const std::string path = options.out + "-" + std::to_string(options.times[next]) + ".png";
      if (write_png(p.canvas(), path)) {
        std::printf("%s (%d ms)\n", path.c_str(), elapsed);
      } else {
        failed = true;
      }
    }
    if (next == options.times.size()) throw AllWritten{};
  };

  try {
    RunShow(ctx);
  } catch (const AllWritten&) {
  } catch (const platform::headless::ProcessEnd& end) {
    std::fprintf(stderr, "snapshot: the show ended with code %d\n", end.code);
    return 1;
  }
  return failed ? 1 : 0;
}
