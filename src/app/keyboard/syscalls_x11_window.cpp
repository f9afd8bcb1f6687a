// The foreground window on X11: the EWMH active window, else the window with the input focus;
// its title from _NET_WM_NAME (UTF-8), else WM_NAME.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_connection.h"
#include "app/keyboard/utf16.h"

namespace quendle::keyboard::syscalls {
namespace {

Window ActiveWindow(Display* dpy) {
  const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), active, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && type == XA_WINDOW && format == 32 && count == 1) {
    w = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);
  return w;
}

Window FocusWindow(Display* dpy) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus > PointerRoot ? focus : 0;
}

std::string Latin1ToUtf8(const unsigned char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) AppendUtf8(out, s[i]);
  return out;
}

// The window's own title, the empty text when it has none (or is gone).
std::string OwnTitle(Display* dpy, Window w) {
  const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, netName, 0, 65536, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && type == utf8 && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;

  XTextProperty prop{};
  if (XGetWMName(dpy, w, &prop) == 0 || prop.value == nullptr) return {};
  if (prop.encoding == XA_STRING) {
    title = Latin1ToUtf8(prop.value, prop.nitems);
  } else if (prop.encoding == utf8) {
    title.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
  } else {
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list != nullptr) {
      if (n > 0) title = list[0];
      XFreeStringList(list);
    }
  }
  XFree(prop.value);
  return title;
}

// A focused child window (a text field, say) takes its title from the nearest named ancestor.
std::string TitleUpwards(Display* dpy, Window w) {
  const Window root = DefaultRootWindow(dpy);
  for (int depth = 0; w != 0 && w != root && depth < 32; ++depth) {
    std::string title = OwnTitle(dpy, w);
    if (!title.empty()) return title;
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, w, &r, &parent, &children, &n) == 0) break;
    if (children != nullptr) XFree(children);
    w = parent;
  }
  return {};
}

std::u16string TitleOf(HWND hWnd) {
  x11::Connection::Use x(x11::QueryConnection());
  Display* dpy = x.display();
  if (dpy == nullptr || hWnd == 0) return {};
  std::string title = OwnTitle(dpy, static_cast<Window>(hWnd));
  if (title.empty() && static_cast<Window>(hWnd) == ActiveWindow(dpy)) {
    title = TitleUpwards(dpy, FocusWindow(dpy));
  }
  return Utf8ToUtf16(title);
}

}  // namespace

HWND GetForegroundWindow() {
  x11::Connection::Use x(x11::QueryConnection());
  if (x.display() == nullptr) return 0;
  const Window active = ActiveWindow(x.display());
  return active != 0 ? active : FocusWindow(x.display());
}

int32_t GetWindowTextLengthW(HWND hWnd) { return static_cast<int32_t>(TitleOf(hWnd).size()); }

// Copies at most nMaxCount - 1 units and a terminating zero; returns the units copied.
int32_t GetWindowTextW(HWND hWnd, char16_t* lpString, int32_t nMaxCount) {
  if (lpString == nullptr || nMaxCount <= 0) return 0;
  const std::u16string title = TitleOf(hWnd);
  const size_t n = std::min(title.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(title.begin(), n, lpString);
  lpString[n] = 0;
  return static_cast<int32_t>(n);
}

}  // namespace quendle::keyboard::syscalls
