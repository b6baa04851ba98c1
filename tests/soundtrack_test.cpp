// The seeded show's soundtrack, rendered through the real mixer from the built sounds, measured
// with libebur128: every phase at about the same loudness, no true peak near full scale, and
// the bells heard over the finale's fireworks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tools/soundtrack/loudness.h"
#include "tools/soundtrack/render.h"

namespace {

TEST(Soundtrack, PhasesAreEquallyLoudWithoutPeaksAndTheBellsCarry) {
  if (!std::filesystem::is_directory(SOUNDS_DIR)) GTEST_SKIP() << "no sounds at " << SOUNDS_DIR;
  soundtrack::Options options;
  options.sounds_dir = SOUNDS_DIR;
  options.finale_seconds = 60;
  auto everything = [](const std::string&) { return true; };
  auto bells = [](const std::string& name) { return name == "churchbells.ogg"; };
  const soundtrack::Render r =
      soundtrack::render(options, {everything, bells, soundtrack::is_firework});
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.phases.size(), 4u);

  double quietest = 0, loudest = -100;
  for (const soundtrack::Phase& p : r.phases) {
    SCOPED_TRACE(p.name);
    const soundtrack::Loudness l = soundtrack::measure(r.stems[0], p.begin, p.end, soundtrack::kRate);
    EXPECT_NEAR(l.lufs, -20.0, 3.0);
    EXPECT_LE(l.true_peak_db, -1.0);
    quietest = std::min(quietest, l.lufs);
    loudest = std::max(loudest, l.lufs);
  }
  EXPECT_LE(loudest - quietest, 4.0);

  const soundtrack::Phase& finale = r.phases.back();
  const double bells_alone =
      soundtrack::measure(r.stems[1], finale.begin, finale.end, soundtrack::kRate).lufs;
  const double fireworks_alone =
      soundtrack::measure(r.stems[2], finale.begin, finale.end, soundtrack::kRate).lufs;
  EXPECT_LE(std::fabs(bells_alone - fireworks_alone), 6.0)
      << "bells " << bells_alone << " LUFS, fireworks " << fireworks_alone << " LUFS";
}

}  // namespace
