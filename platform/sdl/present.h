// How the desktop shows its back buffer on the full-screen window: one of two paths, chosen
// when the display opens.
//
// - renderer: SDL's accelerated renderer, synchronised to the vertical blank where the driver
//   can, with one streaming texture in the window's own format (RGB888: the canvas's 0xFFRRGGBB
//   bytes, so drawing it converts nothing). On SDL's OpenGL and OpenGL ES 2 renderers, whose
//   locked texture is memory of the texture's own that keeps its pixels from one lock to the
//   next, the canvas draws straight into it and unlocking uploads it; on the others (Direct3D
//   9 and 11 lock a staging copy that keeps nothing) the canvas keeps its own memory and one
//   SDL_UpdateTexture copies it each frame.
// - framebuffer: the window's framebuffer (SDL's window surface: on X11 an image in shared
//   memory that the X server copies to the screen, on Windows a DIB that GDI copies), with no
//   renderer and no OpenGL. Where the surface is the canvas's size in XRGB8888 or ARGB8888, the
//   canvas draws straight into it and presenting copies nothing of ours; otherwise one copy
//   (converting or scaling) a frame. No vertical blank here: the frame timer keeps the pace.
//
// The choice, in this order:
// - SDL_RENDER_DRIVER=software: the framebuffer (SDL's software renderer would draw into the
//   same surface, through one more copy); any other name: the renderer path with that renderer.
// - SDL_FRAMEBUFFER_ACCELERATION=0, false or software: the framebuffer; 1, true or a renderer's
//   name: the renderer path (the renderer named, if one is). Unless it is set, the window's
//   framebuffer goes to the screen directly, never through an OpenGL texture of SDL's.
// - Neither: SDL's renderer is made and kept where it draws on graphics hardware; where it
//   draws in software (Mesa's llvmpipe or softpipe, Windows' GDI Generic or Microsoft Basic
//   Render Driver, as the renderer reports its GL_RENDERER or Direct3D adapter, or SDL's own
//   software renderer) it is dropped again for the framebuffer, in the same window.
// A video driver without a framebuffer (Wayland) takes the renderer path whatever was asked.
//
// The window may come to have another size than the back buffer (a display change, a window
// manager's doing): the picture is then scaled to the largest size of its own aspect that fits,
// centred, black around it (platform/letterbox.h).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/canvas.h"

namespace platform {

enum class PresentPath { chosen_by_renderer, renderer, framebuffer };

// The path the user asked for in SDL's variables, or chosen_by_renderer. Call it once, before
// the window is made: a renderer named in SDL_FRAMEBUFFER_ACCELERATION becomes SDL's render
// driver hint. Sets SDL's framebuffer hint so that the window surface goes to the screen
// directly unless the user set that variable.
PresentPath asked_present_path();

// The flags the window needs for the path: OpenGL where the renderer SDL tries first is the
// OpenGL one, which otherwise makes the window anew (and key presses in the first are lost).
Uint32 window_flags_for(PresentPath path);

class Presenter {
 public:
  // Presenting the canvas on the window by the path, falling back to the other where it cannot.
  // The canvas may be given memory of the presenter's (Canvas::attach) until the presenter
  // ends, which gives the canvas memory of its own back. On failure: null, and the reason.
  static std::unique_ptr<Presenter> open(SDL_Window* window, Canvas& canvas, PresentPath path,
                                         std::string& error);
  virtual ~Presenter() = default;
  // Shows the canvas's pixels on the window, fitted to its present size; the canvas keeps them.
  virtual void present() = 0;
};

}  // namespace platform
