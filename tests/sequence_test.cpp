// The whole show in simulated time on the headless platform: start-up, the five phases and
// their changes, the launch ramp, the sequence's own sounds, the exit test, the clock's wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/numbers.h"
#include "show/context.h"
#include "show/show.h"

namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::ProcessEnd;
using platform::headless::SoundCall;

const std::string footsteps = "sounds/snow-footsteps.ogg";
const std::string music = "sounds/snowmusic.ogg";
const std::string bells = "sounds/churchbells.ogg";

// One run of the show, recorded at every present. Times are milliseconds since the close-up's
// phase start, which is the starting clock: the headless clock moves only at frame waits, and
// none comes before the close-up.
struct ShowRun {
  struct Present {
    int32_t at;
    uint64_t operations;  // drawing operations so far
    size_t sound_calls;   // sound calls so far
    int launches;         // launches since the previous present
    bool built;           // sceneImage exists
  };

  HeadlessPlatform hp;
  ShowContext ctx{hp};
  const int32_t origin;
  std::vector<Present> presents;
  std::vector<int32_t> launches;  // when each launch was made
  int exit_code = -1;

  // Called at every frame wait with the time since the origin.
  std::function<void(ShowRun&, int32_t)> at_wait;

  ShowRun(int32_t start, int32_t step, int width = 160, int height = 120)
      : hp(width, height), origin(start) {
    hp.now = start;
    hp.step = step;
    hp.on_present = [this](HeadlessPlatform&, int) {
      const int fresh = count_launches();
      presents.push_back({since_origin(), ctx.canvas().operations(), hp.sound_calls().size(),
                          fresh, ctx.sceneImage != nullptr});
    };
    hp.on_wait = [this](HeadlessPlatform&) {
      if (at_wait) at_wait(*this, since_origin());
    };
  }

  int32_t since_origin() const { return num::elapsed_ms(hp.now, origin); }
  int32_t since_origin(int32_t reading) const { return num::elapsed_ms(reading, origin); }

  // Presses Escape at the first wait later than `elapsed`.
  void stop_after(int32_t elapsed) {
    at_wait = [elapsed, done = false](ShowRun& run, int32_t t) mutable {
      if (!done && t > elapsed) run.hp.press(platform::key_escape);
      done = done || t > elapsed;
    };
  }

  void run() {
    try {
      RunShow(ctx);
    } catch (const ProcessEnd& end) {
      exit_code = end.code;
    }
    count_launches();
  }

  // Each launch draws its kind R(1, 13) first, and no other draw asks for that range.
  int count_launches() {
    const auto& log = hp.scripted_random().log();
    int fresh = 0;
    for (; log_seen_ < log.size(); ++log_seen_) {
      const auto& draw = log[log_seen_];
      if (draw.is_range && draw.a == 1 && draw.b == 13) {
        launches.push_back(since_origin());
        ++fresh;
      }
    }
    return fresh;
  }

  // The presents made at exactly `at`.
  std::vector<size_t> presents_at(int32_t at) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < presents.size(); ++i)
      if (presents[i].at == at) found.push_back(i);
    return found;
  }
  // Drawing operations of the frames between present i - 1 and present i.
  uint64_t drawn_before(size_t i) const {
    return presents[i].operations - presents[i - 1].operations;
  }
  // The calls of one kind on one sound's path, as (index, time since the origin).
  std::vector<std::pair<size_t, int32_t>> calls(SoundCall::Kind kind,
                                                const std::string& path) const {
    std::vector<std::pair<size_t, int32_t>> found;
    const auto& all = hp.sound_calls();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].kind == kind && all[i].path == path)
        found.push_back({i, since_origin(all[i].at)});
    return found;
  }

 private:
  size_t log_seen_ = 0;
};

// Each phase ends on its first frame past its length: the close-up more than 3000 ms after
// its start, the pull-back at 20000 or more, the snowfall more than 20000.
constexpr int32_t snowfall_end_at(int32_t step) {
  return (3000 / step + 1) * step + (19999 / step + 1) * step + (20000 / step + 1) * step;
}

// At a 50 ms step: the close-up reads the clock at 0 and is drawn up to 3000; the pull-back
// begins at 3050, the snowfall 20000 later, and it ends at the frame 20050 after that.
constexpr int32_t pull_back_start = 3050;
constexpr int32_t snowfall_start = pull_back_start + 20000;
constexpr int32_t snowfall_end = snowfall_start + 20050;
static_assert(snowfall_end_at(50) == snowfall_end);

// When the launches must come: each on the first frame more than its gap after the one before,
// the gaps 4150, 4000, ... 400 and then 250 for ever.
std::vector<int32_t> expected_launches(int32_t after, int32_t step, int32_t until) {
  std::vector<int32_t> times;
  int32_t gap = 4150;
  for (int32_t last = after;;) {
    last += (gap / step + 1) * step;
    if (last > until) return times;
    times.push_back(last);
    gap = gap - 150 <= 250 ? 250 : gap - 150;
  }
}

int32_t twenty_sixth_launch(int32_t after, int32_t step) {
  int32_t last = after;
  for (int32_t gap = 4150; gap > 250; gap -= 150) last += (gap / step + 1) * step;
  return last;
}

// Whole runs, made once and shared by the tests that read them.
const ShowRun& full_run(int32_t start, int32_t step) {
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<ShowRun>> runs;
  auto& run = runs[{start, step}];
  if (!run) {
    run = std::make_unique<ShowRun>(start, step);
    // Into the finale, far enough for a dozen of its launches.
    run->stop_after(twenty_sixth_launch(snowfall_end_at(step), step) + 4000);
    run->run();
  }
  return *run;
}

const ShowRun& fine_run() { return full_run(100000, 50); }

// The index of the one present at `at`, right after the one present 50 ms earlier: the
// phase change between them cost no frame of its own. 0 when it is not so.
size_t sole_present_after_step(const ShowRun& run, int32_t at) {
  const auto before = run.presents_at(at - 50);
  const auto found = run.presents_at(at);
  if (before.size() == 1 && found.size() == 1 && found[0] == before[0] + 1) return found[0];
  ADD_FAILURE() << before.size() << " presents at " << at - 50 << ", " << found.size()
                << " at " << at;
  return 0;
}

// The sound was loaded once and played once, at `at`, after present i - 1 and before present i.
void expect_played_once_before(const ShowRun& run, const std::string& path, int32_t at,
                               size_t i) {
  const auto plays = run.calls(SoundCall::Kind::play, path);
  ASSERT_EQ(plays.size(), 1u) << path;
  EXPECT_EQ(plays[0].second, at) << path;
  EXPECT_GE(plays[0].first, run.presents[i - 1].sound_calls) << path;
  EXPECT_LT(plays[0].first, run.presents[i].sound_calls) << path;
  EXPECT_EQ(run.calls(SoundCall::Kind::load, path).size(), 1u) << path;
}

TEST(StartUp, OpensTheDesktopAndPresentsOnce) {
  HeadlessPlatform hp(320, 240, 24);
  hp.now = 123456;
  ShowContext ctx(hp);
  StartUp(ctx);
  EXPECT_TRUE(hp.initialised());
  EXPECT_EQ(hp.scripted_random().seeded_with(), std::optional<uint32_t>(123456));
  EXPECT_EQ(hp.timer_hz(), 60);
  ASSERT_NE(ctx.FrameTimer, nullptr);
  EXPECT_EQ(ctx.ScreenWidth, 320);
  EXPECT_EQ(ctx.ScreenHeight, 240);
  ASSERT_TRUE(hp.opened());
  EXPECT_EQ(ctx.canvas().width(), 320);
  EXPECT_EQ(ctx.canvas().height(), 240);
  EXPECT_EQ(hp.opened_depth(), 24);
  EXPECT_EQ(hp.opened_hz(), 60);
  EXPECT_TRUE(hp.pointer_hidden());
  EXPECT_EQ(hp.presents(), 1);
  const platform::DrawState& state = ctx.canvas().state();
  EXPECT_EQ(state.blend, platform::Blend::alpha);
  EXPECT_TRUE(state.auto_midhandle);
  EXPECT_EQ(state.color, (platform::Rgb{255, 255, 255}));
  EXPECT_EQ(state.mask, (platform::Rgb{0, 0, 0}));
}

TEST(Sequence, OnePresentBeforeTheCloseUp) {
  const ShowRun& run = fine_run();
  ASSERT_GE(run.presents.size(), 2u);
  EXPECT_FALSE(run.presents[0].built);
  EXPECT_TRUE(run.presents[1].built);
  EXPECT_EQ(run.presents[1].at, 0);  // the close-up's first frame
}

TEST(Sequence, CloseUpDrawsThrough3000ThenThePullBackBeginsWithoutDrawing) {
  const ShowRun& run = fine_run();
  // Presents 1 to 61 are the close-up at 0, 50, ... 3000, each drawing both images.
  for (size_t i = 1; i <= 61; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(run.presents[i].at, static_cast<int32_t>(50 * (i - 1)));
    if (i > 1) {
      EXPECT_EQ(run.drawn_before(i), 2u);
    }
  }
  // The frame at 3050 ends the close-up and draws nothing; the pull-back's first frame, at the
  // same reading, draws both images.
  ASSERT_EQ(sole_present_after_step(run, pull_back_start), 62u);
  EXPECT_EQ(run.drawn_before(62), 2u);

  // Loaded only now, and played at once.
  expect_played_once_before(run, footsteps, pull_back_start, 62);
  const auto loads = run.calls(SoundCall::Kind::load, footsteps);
  EXPECT_EQ(loads[0].second, pull_back_start);
  EXPECT_EQ(run.calls(SoundCall::Kind::play, footsteps)[0].first, loads[0].first + 1);
}

TEST(Sequence, PullBackEndsWithoutDrawingWhenTReachesZero) {
  const ShowRun& run = fine_run();
  // The last pull-back frame is at 19950 ms into it; the one at 20000 draws nothing.
  const size_t i = sole_present_after_step(run, snowfall_start);
  ASSERT_GT(i, 0u);
  EXPECT_EQ(run.drawn_before(i), run.drawn_before(i + 1));  // one snowfall frame, no more
  expect_played_once_before(run, music, snowfall_start, i);  // once, for the whole show
}

TEST(Sequence, TheFrameEndingTheSnowfallIsNotPresented) {
  const ShowRun& run = fine_run();
  const size_t i = sole_present_after_step(run, snowfall_end);
  ASSERT_GT(i, 0u);
  // The ending frame drew the landscape alone; the fireworks' first frame, with nothing yet to
  // fire, draws what a snowfall frame draws.
  EXPECT_EQ(run.drawn_before(i), 1 + run.drawn_before(i - 1));
}

TEST(Sequence, LaunchesFollowTheRampThenEvery250MsWithOneAtMostPerFrame) {
  for (int32_t step : {50, 700}) {
    SCOPED_TRACE(step);
    const ShowRun& run = full_run(100000, step);
    const int32_t end_of_snow = snowfall_end_at(step);
    ASSERT_EQ(run.presents_at(end_of_snow).size(), 1u);
    const int32_t until = run.presents.back().at;
    const std::vector<int32_t> expected = expected_launches(end_of_snow, step, until);
    ASSERT_GT(expected.size(), 30u);  // into the finale
    EXPECT_EQ(run.launches, expected);
    for (const auto& present : run.presents) EXPECT_LE(present.launches, 1) << present.at;
  }
}

TEST(Sequence, The26thLaunchStartsTheFinaleInItsOwnUnpresentedFrame) {
  const ShowRun& run = fine_run();
  const int32_t launch26 = twenty_sixth_launch(snowfall_end, 50);
  // One present at that reading: the finale's first frame, not the launching one.
  const size_t i = sole_present_after_step(run, launch26);
  ASSERT_GT(i, 0u);
  EXPECT_EQ(run.presents[i].launches, 1);
  expect_played_once_before(run, bells, launch26, i);  // once, for the whole show
}

// The timeline of a run: every present's time, every launch, the sequence's own sounds.
struct Timeline {
  std::vector<int32_t> presents;
  std::vector<int32_t> launches;
  std::vector<std::pair<std::string, int32_t>> sounds;
  friend bool operator==(const Timeline&, const Timeline&) = default;
};

Timeline timeline_of(const ShowRun& run) {
  Timeline timeline;
  for (const auto& present : run.presents) timeline.presents.push_back(present.at);
  timeline.launches = run.launches;
  for (const auto& call : run.hp.sound_calls()) {
    if (call.kind == SoundCall::Kind::play &&
        (call.path == footsteps || call.path == music || call.path == bells))
      timeline.sounds.push_back({call.path, run.since_origin(call.at)});
  }
  return timeline;
}

TEST(Sequence, AClockWrapInAnyPhaseChangesNoDuration) {
  constexpr int32_t step = 250;
  const Timeline reference = timeline_of(full_run(100000, step));
  ASSERT_EQ(reference.sounds.size(), 3u);
  // The wrap inside the close-up, the pull-back, the snowfall, the fireworks and the finale,
  // in turn from 0x7FFFFFFF to -0x80000000 (signed) and from 0xFFFFFFFF to 0 (unsigned).
  const int32_t finale_start = twenty_sixth_launch(snowfall_end_at(step), step);
  const int32_t into[] = {1500, 13000, 33000, 70000, finale_start + 1000};
  for (size_t i = 0; i < std::size(into); ++i) {
    const uint32_t wrap = i % 2 == 0 ? 0x80000000u : 0u;
    SCOPED_TRACE(testing::Message() << std::hex << wrap << std::dec << " at " << into[i]);
    const auto start = static_cast<int32_t>(wrap - static_cast<uint32_t>(into[i]));
    EXPECT_EQ(timeline_of(full_run(start, step)), reference);
  }
}

// What ends the show, made at a wait.
enum class Ending { one_press, three_presses, close_request };

TEST(ExitTest, EndsAtTheNextExitTestWithCodeZero) {
  // At a 1000 ms step; the close-up tests first, every later phase after the landscape.
  constexpr int32_t step = 1000;
  const int32_t fireworks_start = snowfall_end_at(step);
  const int32_t finale_start = twenty_sixth_launch(fireworks_start, step);
  struct Case {
    const char* phase;
    int32_t at;
    Ending ending;
    uint64_t drawn;  // what the last frame draws before its exit test
  };
  const Case cases[] = {
      {"close-up", 1000, Ending::one_press, 0},
      {"close-up", 2000, Ending::close_request, 0},
      {"pull-back", 10000, Ending::one_press, 1},
      {"snowfall", fireworks_start - 2000, Ending::one_press, 1},
      {"snowfall", fireworks_start - 5000, Ending::three_presses, 1},
      {"fireworks", fireworks_start + 30000, Ending::one_press, 1},
      {"finale", finale_start + 2000, Ending::one_press, 1},
      {"finale", finale_start + 3000, Ending::close_request, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phase << " at " << c.at);
    ShowRun run(5000, step);
    size_t presents_then = 0;
    uint64_t operations_then = 0;
    run.at_wait = [&](ShowRun& r, int32_t t) {
      if (t != c.at) return;
      if (c.ending == Ending::close_request) {
        r.hp.request_close();
      } else {
        r.hp.press(platform::key_escape, c.ending == Ending::one_press ? 1 : 3);
      }
      presents_then = r.presents.size();
      operations_then = r.ctx.canvas().operations();
    };
    run.run();
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GT(presents_then, 0u);
    EXPECT_EQ(run.presents.size(), presents_then);
    EXPECT_EQ(run.ctx.canvas().operations() - operations_then, c.drawn);
  }
}

TEST(ExitTest, APressDuringTheBuildingEndsTheShowAtTheCloseUpsFirstFrame) {
  ShowRun run(5000, 16);
  // Pressed and released while the landscape is painted: never seen held.
  run.hp.held = [&run](int, int ask) {
    if (ask == 0) run.hp.press(platform::key_escape);
    return false;
  };
  run.run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.presents.size(), 1u);
  ASSERT_NE(run.ctx.sceneImage, nullptr);
  EXPECT_EQ(run.ctx.canvas().state().scale_x, 4.0f);  // the close-up had begun
  // Nothing drawn since the capture: the back buffer is still the landscape.
  const platform::Canvas& canvas = run.ctx.canvas();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      ASSERT_EQ(canvas.pixel(x, y), run.ctx.sceneImage->pixel(x, y)) << x << "," << y;
}

// Tiny and thin desktops: the show builds, plays every phase into the finale with launches of
// all thirteen kinds (their bursts too), and ends on Escape with code 0.
TEST(Sequence, AnyDesktopFromOnePixelUpBuildsPlaysAndEndsOnEscape) {
  struct Size {
    int w, h;
  };
  constexpr int32_t step = 50;
  const int32_t stop = twenty_sixth_launch(snowfall_end_at(step), step) + 20000;
  for (Size size : {Size{1, 1}, Size{7, 300}, Size{300, 7}, Size{20, 20}}) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    ShowRun run(100000, step, size.w, size.h);
    run.stop_after(stop);
    run.run();
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_FALSE(run.presents.empty());
    EXPECT_GT(run.presents.back().at, stop - step);
    EXPECT_EQ(run.ctx.SnowFlakeList.size(), 1u);
    std::set<int> kinds;
    for (const auto& draw : run.hp.scripted_random().log())
      if (draw.is_range && draw.a == 1 && draw.b == 13) kinds.insert(int(draw.result));
    EXPECT_EQ(kinds.size(), 13u);
    EXPECT_GT(run.launches.size(), 26u);
    // No ball outlives its burst for good (a one-pixel-high great burst's life is negative).
    for (const TFireBall& ball : run.ctx.FireBallList) EXPECT_GT(ball.duration, 0.0f);
  }
}

}  // namespace
