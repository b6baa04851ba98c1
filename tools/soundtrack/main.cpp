// Renders the seeded show's soundtrack to a WAV file and prints each phase's loudness.
//
//   soundtrack --sounds build/sounds --seed 1 --finale 60 --out /tmp/show.wav
//
// The show runs in memory at 1280 x 720 (no display, no device); its sound calls go through
// the real mixer at 48 kHz. The table gives, per phase, the integrated loudness (BS.1770,
// K-weighted and gated) and the true peak, and, for the finale, the bells and the fireworks
// each alone. A developer's tool; the show itself takes no command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/args.h"
#include "tools/soundtrack/loudness.h"
#include "tools/soundtrack/render.h"

namespace {

constexpr const char* kUsage = "--sounds DIR [--seed N] [--finale SECONDS] [--out FILE.wav]";

[[noreturn]] void usage(const char* problem) { tools::usage("soundtrack", kUsage, problem); }

long number(const std::string& text, long low, long high, const char* what) {
  return tools::number(text, low, high, "soundtrack", kUsage, what);
}

}  // namespace

int main(int argc, char** argv) {
  soundtrack::Options options;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) usage(("missing value after " + flag).c_str());
    const std::string value = argv[++i];
    if (flag == "--sounds") {
      options.sounds_dir = value;
    } else if (flag == "--seed") {
      options.seed = static_cast<uint32_t>(number(value, 0, UINT32_MAX, "bad seed"));
    } else if (flag == "--finale") {
      options.finale_seconds = static_cast<double>(number(value, 1, 3600, "bad finale length"));
    } else if (flag == "--out") {
      out = value;
    } else {
      usage(("unknown option " + flag).c_str());
    }
  }
  if (options.sounds_dir.empty()) usage("--sounds is required");

  auto everything = [](const std::string&) { return true; };
  auto bells = [](const std::string& name) { return name == "churchbells.ogg"; };
  const soundtrack::Render r =
      soundtrack::render(options, {everything, bells, soundtrack::is_firework});
  for (const std::string& e : r.errors) std::fprintf(stderr, "soundtrack: %s\n", e.c_str());
  if (r.phases.empty()) {
    std::fprintf(stderr, "soundtrack: the show did not reach its finale\n");
    return 1;
  }
  if (!out.empty() && !soundtrack::write_wav(out, r.stems[0], soundtrack::kRate)) {
    std::fprintf(stderr, "soundtrack: cannot write %s\n", out.c_str());
    return 1;
  }

  std::printf("| phase | seconds | loudness (LUFS) | true peak (dBTP) |\n|---|---|---|---|\n");
  auto row = [&](const std::string& name, const std::vector<float>& stem,
                 const soundtrack::Phase& p) {
    const soundtrack::Loudness l = soundtrack::measure(stem, p.begin, p.end, soundtrack::kRate);
    std::printf("| %s | %.1f | %.1f | %.1f |\n", name.c_str(),
                double(p.end - p.begin) / soundtrack::kRate, l.lufs, l.true_peak_db);
  };
  for (const soundtrack::Phase& p : r.phases) row(p.name, r.stems[0], p);
  const soundtrack::Phase& finale = r.phases.back();
  row("finale, bells alone", r.stems[1], finale);
  row("finale, fireworks alone", r.stems[2], finale);
  return 0;
}
