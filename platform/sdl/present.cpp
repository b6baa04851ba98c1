#include "platform/sdl/present.h"

#include <cstring>
#include <vector>

#include "platform/letterbox.h"
#include "platform/sdl/system.h"

namespace platform {
namespace {

#ifdef _WIN32
#define GL_API_CALL __stdcall
#else
#define GL_API_CALL
#endif
using GlGetString = const unsigned char*(GL_API_CALL*)(unsigned int);
constexpr unsigned int gl_renderer = 0x1F01;  // GL_RENDERER

bool named(const char* value, const char* name) {
  return value != nullptr && SDL_strcasecmp(value, name) == 0;
}

// The graphics device that the renderer draws with, as its driver describes it: GL_RENDERER
// for SDL's OpenGL renderers (their context is current once the renderer is made), the
// adapter's description for Direct3D; empty where it cannot be told.
std::string renderer_device(SDL_Renderer* renderer, const SDL_RendererInfo& info) {
  if (named(info.name, "opengl") || named(info.name, "opengles2")) {
    auto get_string = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  return os::direct3d_adapter(renderer);
}

// Whether the renderer draws on the processor rather than on graphics hardware.
bool draws_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_ACCELERATED) == 0 || named(info.name, "software")) return true;
  const std::string device = renderer_device(renderer, info);
  for (const char* rasterizer :
       {"llvmpipe", "softpipe", "GDI Generic", "Microsoft Basic Render Driver"})
    if (device.find(rasterizer) != std::string::npos) return true;
  return false;
}

// SDL's renderer for the window: an accelerated one with the vertical blank, any with it, or
// SDL's software renderer; null with SDL's error when none can be made.
SDL_Renderer* make_renderer(SDL_Window* window) {
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

// Whether SDL_FRAMEBUFFER_ACCELERATION, as SDL reads it, asks for the window's framebuffer to go
// to the screen through a renderer of SDL's.
bool framebuffer_accelerated() {
  const char* hint = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION");
  return hint != nullptr && *hint != '\0' && *hint != '0' && !named(hint, "false") &&
         !named(hint, "software");
}

// Formats whose 32-bit pixels are the canvas's 0xFFRRGGBB as they stand.
bool same_bytes_as_canvas(Uint32 format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

class RendererPresenter : public Presenter {
 public:
  RendererPresenter(SDL_Renderer* renderer, SDL_Texture* texture, Canvas& canvas, bool lockable)
      : renderer_(renderer), texture_(texture), canvas_(canvas), lockable_(lockable) {
    lock();
  }
  ~RendererPresenter() override {
    canvas_.detach();
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  // Takes the renderer over; null (the renderer destroyed) when no texture can be made for it.
  static std::unique_ptr<Presenter> open(SDL_Renderer* renderer, Canvas& canvas,
                                         std::string& error);

  void present() override {
    if (locked_) {
      SDL_UnlockTexture(texture_);  // uploads what the canvas drew
    } else {
      SDL_UpdateTexture(texture_, nullptr, canvas_.pixels(), canvas_.width() * 4);
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) {
      SDL_GetWindowSize(SDL_RenderGetWindow(renderer_), &w, &h);
    }
    const Box box = letterbox(canvas_.width(), canvas_.height(), w, h);
    if (box.x != 0 || box.y != 0 || box.w != w || box.h != h) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    // Pixel for pixel at the canvas's own size, smoothed when scaled.
    const bool scaled = box.w != canvas_.width() || box.h != canvas_.height();
    if (scaled != scaled_) {
      SDL_SetTextureScaleMode(texture_, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      scaled_ = scaled;
    }
    const SDL_Rect where{box.x, box.y, box.w, box.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &where);
    SDL_RenderPresent(renderer_);
    lock();
  }

 private:
  // Hands the texture's memory to the canvas again, or the canvas keeps its own.
  void lock() {
    locked_ = false;
    if (!lockable_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      if (pitch == canvas_.width() * 4) {
        canvas_.attach(static_cast<uint32_t*>(pixels));
        locked_ = true;
        return;
      }
      SDL_UnlockTexture(texture_);
    }
    // The texture's memory stays valid while the texture lives: the pixels move out of it.
    canvas_.detach();
    lockable_ = false;
  }

  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  Canvas& canvas_;
  bool lockable_;
  bool locked_ = false;
  bool scaled_ = false;
};

std::unique_ptr<Presenter> RendererPresenter::open(SDL_Renderer* renderer, Canvas& canvas,
                                                   std::string& error) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // RGB888 where the renderer has it natively; ARGB8888 (the same bytes) where not, which SDL
  // converts if it must.
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  bool native = false;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    if (info.texture_formats[i] == SDL_PIXELFORMAT_RGB888) {
      format = SDL_PIXELFORMAT_RGB888;
      native = true;
      break;
    }
    if (info.texture_formats[i] == SDL_PIXELFORMAT_ARGB8888) native = true;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                           canvas.width(), canvas.height());
  if (texture == nullptr) {
    error = SDL_GetError();
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  // SDL's OpenGL renderers lock their texture's own buffer, kept from one lock to the next.
  const bool lockable = native && (named(info.name, "opengl") || named(info.name, "opengles2"));
  return std::make_unique<RendererPresenter>(renderer, texture, canvas, lockable);
}

class FramebufferPresenter : public Presenter {
 public:
  FramebufferPresenter(SDL_Window* window, Canvas& canvas) : window_(window), canvas_(canvas) {}
  ~FramebufferPresenter() override { canvas_.detach(); }

  // Null, with SDL's reason, where the window has no framebuffer.
  static std::unique_ptr<Presenter> open(SDL_Window* window, Canvas& canvas, std::string& error) {
    auto presenter = std::make_unique<FramebufferPresenter>(window, canvas);
    presenter->refresh();
    if (presenter->surface_ == nullptr) {
      error = SDL_GetError();
      return nullptr;
    }
    return presenter;
  }

  void present() override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (surface_ == nullptr || surface_->w != w || surface_->h != h) refresh();
    if (surface_ == nullptr) return;
    fill();
    // SDL refuses a surface that it no longer counts valid (a display mode set again, at the
    // same size): take the new one and show the frame there.
    if (SDL_UpdateWindowSurface(window_) != 0) {
      refresh();
      if (surface_ == nullptr) return;
      fill();
      SDL_UpdateWindowSurface(window_);
    }
    os::framebuffer_copied();
  }

 private:
  // Takes the window's framebuffer as it is now. SDL frees the old one while making the new, so
  // the canvas's pixels move out of it first.
  void refresh() {
    canvas_.detach();
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return;
    if (surface_->w == canvas_.width() && surface_->h == canvas_.height() &&
        surface_->pitch == canvas_.width() * 4 && same_bytes_as_canvas(surface_->format->format) &&
        !SDL_MUSTLOCK(surface_)) {
      canvas_.attach(static_cast<uint32_t*>(surface_->pixels));
    }
  }

  // Puts the canvas's pixels into the framebuffer, where the canvas does not draw there itself.
  void fill() {
    if (canvas_.attached()) return;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    const Uint32 format = surface_->format->format;
    if (same_bytes_as_canvas(format) && surface_->pitch % 4 == 0) {
      copy_letterboxed(canvas_.pixels(), canvas_.width(), canvas_.height(),
                       static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h,
                       surface_->pitch / 4);
    } else if (surface_->w == canvas_.width() && surface_->h == canvas_.height()) {
      SDL_ConvertPixels(surface_->w, surface_->h, SDL_PIXELFORMAT_RGB888, canvas_.pixels(),
                        canvas_.width() * 4, format, surface_->pixels, surface_->pitch);
    } else {
      // Another format and another size (a 16-bit desktop changed): fitted, then converted.
      fitted_.resize(static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h));
      copy_letterboxed(canvas_.pixels(), canvas_.width(), canvas_.height(), fitted_.data(),
                       surface_->w, surface_->h, surface_->w);
      SDL_ConvertPixels(surface_->w, surface_->h, SDL_PIXELFORMAT_ARGB8888, fitted_.data(),
                        surface_->w * 4, format, surface_->pixels, surface_->pitch);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  }

  SDL_Window* window_;
  Canvas& canvas_;
  SDL_Surface* surface_ = nullptr;  // SDL's, valid until the next SDL_GetWindowSurface
  std::vector<uint32_t> fitted_;
};

}  // namespace

PresentPath asked_present_path() {
  const char* framebuffer_hint = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION");
  if (framebuffer_hint == nullptr || *framebuffer_hint == '\0')
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (driver != nullptr && *driver != '\0')
    return named(driver, "software") ? PresentPath::framebuffer : PresentPath::renderer;
  if (framebuffer_hint == nullptr || *framebuffer_hint == '\0')
    return PresentPath::chosen_by_renderer;
  if (!framebuffer_accelerated()) return PresentPath::framebuffer;
  if (*framebuffer_hint != '1' && !named(framebuffer_hint, "true"))
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, framebuffer_hint);
  return PresentPath::renderer;
}

Uint32 window_flags_for(PresentPath path) {
  // The framebuffer goes to the screen through a renderer of SDL's only where the user asks.
  if (path == PresentPath::framebuffer && !framebuffer_accelerated()) return 0;
  const char* name = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  SDL_RendererInfo first{};
  if ((name == nullptr || *name == '\0') && SDL_GetNumRenderDrivers() > 0 &&
      SDL_GetRenderDriverInfo(0, &first) == 0)
    name = first.name;
  return named(name, "opengl") ? SDL_WINDOW_OPENGL : 0;
}

std::unique_ptr<Presenter> Presenter::open(SDL_Window* window, Canvas& canvas, PresentPath path,
                                           std::string& error) {
  std::string renderer_error;
  if (path != PresentPath::framebuffer) {
    if (SDL_Renderer* renderer = make_renderer(window)) {
      if (path == PresentPath::renderer || !draws_in_software(renderer)) {
        if (auto presenter = RendererPresenter::open(renderer, canvas, renderer_error))
          return presenter;
      } else {
        SDL_DestroyRenderer(renderer);
      }
    } else {
      renderer_error = SDL_GetError();
    }
  }
  std::string framebuffer_error;
  if (auto presenter = FramebufferPresenter::open(window, canvas, framebuffer_error))
    return presenter;
  // No framebuffer (Wayland has none of its own): a renderer after all, whatever it draws with.
  if (path == PresentPath::framebuffer || renderer_error.empty()) {
    if (SDL_Renderer* renderer = make_renderer(window)) {
      if (auto presenter = RendererPresenter::open(renderer, canvas, renderer_error))
        return presenter;
    } else {
      renderer_error = SDL_GetError();
    }
  }
  error = renderer_error.empty() ? framebuffer_error : renderer_error + "; " + framebuffer_error;
  return nullptr;
}

}  // namespace platform
