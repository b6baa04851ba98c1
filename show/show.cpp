// The main sequence: start-up, the building of every resource, and the five phases.
//
// Every frame reads the clock once and hands that reading to everything it calls; every
// elapsed time is the wrapping 32-bit difference of two readings (num::elapsed_ms), so a wrap
// of the clock changes no duration.
#include "show/show.h"

#include <cstdint>

#include "platform/numbers.h"
#include "show/context.h"
#include "show/fireball.h"
#include "show/firework.h"
#include "show/hills.h"
#include "show/houses.h"
#include "show/landscape.h"
#include "show/snow.h"
#include "show/sprites.h"

namespace {

constexpr int32_t close_up_ms = 3000;
constexpr int32_t pull_back_ms = 20000;
constexpr int32_t snowfall_ms = 20000;
constexpr int32_t first_launch_interval = 4150;
constexpr int32_t launch_interval_step = 150;
constexpr int32_t finale_launch_interval = 250;

// The drawing point of both images, fixed from the snowfall on: the handle of sceneImage, so
// that at scale 1 the landscape covers the screen exactly.
struct ScenePoint {
  float x, y;
};

ScenePoint resting_point(const ShowContext& ctx) {
  return {num::single(num::f32(0.54f) * ctx.ScreenWidth),
          num::single(num::f32(0.85f) * ctx.ScreenHeight)};
}

// The start of every frame from the snowfall on: the clock reading, the landscape at scale 1
// as the background, the exit test. Returns the frame's reading.
int32_t begin_resting_frame(ShowContext& ctx) {
  const int32_t now = ctx.platform.clock().millisecs();
  const ScenePoint at = resting_point(ctx);
  ctx.canvas().draw_image(*ctx.sceneImage, at.x, at.y);
  ExitTest(ctx);
  return now;
}

void end_frame(ShowContext& ctx) {
  ctx.platform.display().present();
  ctx.FrameTimer->wait();
}

// The near village at (0.54 W, 0.85 H), white, at scale 0.75, then the snow: the close of every
// frame from the snowfall on.
void draw_village_and_snow(ShowContext& ctx, int32_t now) {
  platform::Canvas& canvas = ctx.canvas();
  const ScenePoint at = resting_point(ctx);
  canvas.set_color(255, 255, 255);
  canvas.set_scale(0.75f, 0.75f);
  canvas.draw_image(*ctx.nearVillage, at.x, at.y);
  TSnowFlake::drawAll(ctx, now);
}

// Still, at scale 4, for 3000 ms.
void close_up(ShowContext& ctx) {
  platform::Canvas& canvas = ctx.canvas();
  const float s = 4.0f;
  const int32_t phase_start = ctx.platform.clock().millisecs();
  canvas.set_scale(s, s);
  const double H = ctx.ScreenHeight;
  // Sin(9600) is a fixed offset, not a motion: the point stays at about 0.741 H.
  const float x = resting_point(ctx).x;
  const float y = num::single(num::f32(0.85f) * H - num::f32(0.1f) * H +
                              num::sin_deg(9600) * num::f32(0.01f) * H);
  const float village_scale = num::single(num::f32(0.75f) * s);
  for (;;) {
    ExitTest(ctx);
    const int32_t now = ctx.platform.clock().millisecs();
    if (num::elapsed_ms(now, phase_start) > close_up_ms) return;
    canvas.draw_image(*ctx.sceneImage, x, y);
    canvas.set_scale(village_scale, village_scale);
    canvas.draw_image(*ctx.nearVillage, x, y);
    canvas.set_scale(s, s);
    end_frame(ctx);
  }
}

// From scale 4 down to 1 along 3 t^2 + 1 over 20000 ms, swaying like a walk.
void pull_back(ShowContext& ctx) {
  platform::Canvas& canvas = ctx.canvas();
  platform::Audio& audio = ctx.platform.audio();
  // Played at once and not kept: the channel holds the sound while it plays.
  audio.play(audio.load_sound("sounds/snow-footsteps.ogg", false));
  const int32_t phase_start = ctx.platform.clock().millisecs();
  const double H = ctx.ScreenHeight;
  const float x = resting_point(ctx).x;
  for (;;) {
    const int32_t now = ctx.platform.clock().millisecs();
    const float t = num::single(1.0 - num::elapsed_ms(now, phase_start) / double{pull_back_ms});
    if (!(t > 0.0f)) break;
    const float s = num::single(3.0 * t * t + 1.0);
    canvas.set_origin(0.0f,
                      num::single(t * num::sin_deg(9600.0 * t) * num::f32(0.005f) * H));
    const float y = num::single(num::f32(0.85f) * H - num::f32(0.1f) * t * H);
    // At the scale the previous frame left: on the first frame, the close-up's 4.
    canvas.draw_image(*ctx.sceneImage, x, y);
    ExitTest(ctx);
    const float village_scale = num::single(num::f32(0.75f) * s);
    canvas.set_scale(village_scale, village_scale);
    canvas.draw_image(*ctx.nearVillage, x, y);
    canvas.set_scale(s, s);
    end_frame(ctx);
  }
  canvas.set_origin(0.0f, 0.0f);
}

// 20000 ms of snow with music. Returns the reading of the frame that ended it.
int32_t snowfall(ShowContext& ctx) {
  ctx.platform.audio().play(ctx.snowMusic);
  const int32_t phase_start = ctx.platform.clock().millisecs();
  for (;;) {
    const int32_t now = begin_resting_frame(ctx);
    // The ending frame is not presented; the fireworks' first frame follows at once.
    if (num::elapsed_ms(now, phase_start) > snowfall_ms) return now;
    draw_village_and_snow(ctx, now);
    end_frame(ctx);
  }
}

// The rest of a fireworks or finale frame after its launch test.
void finish_fireworks_frame(ShowContext& ctx, int32_t now) {
  Tfirework::ControlAll(ctx, now);
  draw_village_and_snow(ctx, now);
  end_frame(ctx);
}

// Launches ever faster: the interval starts at 4150 ms and shrinks by 150 after each launch.
// Returns the reading of the 26th launch, whose frame is not presented.
int32_t fireworks(ShowContext& ctx, int32_t last_launch) {
  int32_t launch_interval = first_launch_interval;
  for (;;) {
    const int32_t now = begin_resting_frame(ctx);
    if (num::elapsed_ms(now, last_launch) > launch_interval) {
      Tfirework::Create(ctx, now);
      last_launch = now;
      launch_interval -= launch_interval_step;
      if (launch_interval <= finale_launch_interval) return last_launch;
    }
    finish_fireworks_frame(ctx, now);
  }
}

// Endless: a launch whenever more than 250 ms passed since the last one.
[[noreturn]] void finale(ShowContext& ctx, int32_t last_launch) {
  ctx.platform.audio().play(ctx.churchBells);
  for (;;) {
    const int32_t now = begin_resting_frame(ctx);
    if (num::elapsed_ms(now, last_launch) > finale_launch_interval) {
      Tfirework::Create(ctx, now);
      last_launch = now;
    }
    finish_fireworks_frame(ctx, now);
  }
}

}  // namespace

void StartUp(ShowContext& ctx) {
  platform::Platform& p = ctx.platform;
  p.init();
  // The live lists and the empty slots of FireBallImages and FireworkSounds exist with ctx.
  p.random().seed(static_cast<uint32_t>(p.clock().millisecs()));
  ctx.FrameTimer = p.clock().create_timer(60);
  platform::Display& display = p.display();
  ctx.ScreenWidth = display.desktop_width();
  ctx.ScreenHeight = display.desktop_height();
  display.open(ctx.ScreenWidth, ctx.ScreenHeight, display.desktop_depth(), 60);
  // Every other part of the drawing state starts as the show needs it: white, alpha 1,
  // scale 1, rotation 0, origin (0, 0), mask colour black.
  ctx.canvas().set_blend(platform::Blend::alpha);
  display.hide_pointer();
  // The only present before the close-up's first frame.
  display.present();
  ctx.canvas().set_auto_midhandle(true);
}

void BuildResources(ShowContext& ctx) {
  platform::Audio& audio = ctx.platform.audio();
  ctx.FadeTable = MakeFadeTable();
  MakeFireBallImages(ctx);
  LoadFireworkSounds(ctx);
  ctx.snowMusic = audio.load_sound("sounds/snowmusic.ogg", false);
  ctx.churchBells = audio.load_sound("sounds/churchbells.ogg", false);
  MakeSnowFlakeImage(ctx);
  MakeSnowFlakes(ctx);
  SetHouseColors(ctx);
  MakeVillages(ctx);
  MakeHillsBand(ctx);
  // Paints the landscape and captures it as sceneImage, handle (0.54 W, 0.85 H).
  ComposeLandscape(ctx);
}

void PlayPhases(ShowContext& ctx) {
  close_up(ctx);
  pull_back(ctx);
  const int32_t snowfall_end = snowfall(ctx);
  const int32_t last_launch = fireworks(ctx, snowfall_end);
  finale(ctx, last_launch);
}

void ExitTest(ShowContext& ctx) {
  platform::Input& input = ctx.platform.input();
  // The close request is asked only when no Escape press was counted.
  if (input.key_hits(platform::key_escape) > 0) ctx.platform.end_process(0);
  if (input.close_requested()) ctx.platform.end_process(0);
}

void RunShow(ShowContext& ctx) {
  StartUp(ctx);
  BuildResources(ctx);
  PlayPhases(ctx);
}

void RunShow(platform::Platform& platform) {
  ShowContext ctx(platform);
  RunShow(ctx);
}
