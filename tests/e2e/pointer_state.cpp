// Prints "hidden" when the pointer's current cursor image is fully transparent, else "visible"
// (XFixes reports the cursor that is shown wherever the pointer is).
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "pointer_state: cannot open the display\n");
    return 2;
  }
  int event_base, error_base;
  if (!XFixesQueryExtension(d, &event_base, &error_base)) {
    std::fprintf(stderr, "pointer_state: no XFixes\n");
    return 2;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (!image) {
    std::fprintf(stderr, "pointer_state: no cursor image\n");
    return 2;
  }
  bool visible = false;
  for (int i = 0; i < image->width * image->height; ++i)
    if ((image->pixels[i] >> 24) & 0xFF) visible = true;
  std::printf("%s %dx%d\n", visible ? "visible" : "hidden", image->width, image->height);
  XFree(image);
  XCloseDisplay(d);
  return 0;
}
