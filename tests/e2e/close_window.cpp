// Sends a window system close request (a WM_DELETE_WINDOW client message, as a window manager
// does when its close button is clicked) to every viewable window of a process.
//   close_window PID     exit 0 when at least one window was sent the request, else 1
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

long window_pid(Display* d, Window w, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

int send_close(Display* d, Window w, long pid, Atom pid_atom, Atom protocols, Atom delete_atom) {
  int sent = 0;
  XWindowAttributes attrs;
  if (window_pid(d, w, pid_atom) == pid && XGetWindowAttributes(d, w, &attrs) &&
      attrs.map_state == IsViewable) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(delete_atom);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    ++sent;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i)
      sent += send_close(d, children[i], pid, pid_atom, protocols, delete_atom);
    if (children) XFree(children);
  }
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window PID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "close_window: cannot open the display\n");
    return 2;
  }
  long pid = std::atol(argv[1]);
  int sent = send_close(d, DefaultRootWindow(d), pid, XInternAtom(d, "_NET_WM_PID", False),
                        XInternAtom(d, "WM_PROTOCOLS", False),
                        XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSync(d, False);
  XCloseDisplay(d);
  std::printf("sent to %d window(s)\n", sent);
  return sent > 0 ? 0 : 1;
}
