#include "app/keyboard/syscalls_x11_connection.h"

#include <X11/extensions/XTest.h>

namespace quendle::keyboard::x11 {

Connection::Use::Use(Connection& c) : c_(c), lock_(c.mu_) { c_.EnsureOpenAndCurrent(); }

void Connection::EnsureOpenAndCurrent() {
  if (dpy_ == nullptr) {
    dpy_ = OpenDisplay([this](Display* dpy) {
      int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
      XkbQueryExtension(dpy, &opcode, &xkbEventBase_, &error, &major, &minor);
      const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(dpy, XkbUseCoreKbd, changes, changes);
      int xtEvent = 0, xtError = 0, xtMajor = 0, xtMinor = 0;
      hasXTest_ = XTestQueryExtension(dpy, &xtEvent, &xtError, &xtMajor, &xtMinor) != 0;
      return keymap_.Load(dpy);
    });
    return;
  }
  // The connection reads no events otherwise: take the layout changes that came in meanwhile.
  bool changed = false;
  while (XPending(dpy_) > 0) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    if (ev.type == xkbEventBase_ || ev.type == MappingNotify) changed = true;
  }
  if (changed) keymap_.Load(dpy_);
}

Connection& QueryConnection() {
  static Connection connection;
  return connection;
}

Connection& TypingConnection() {
  static Connection connection;
  return connection;
}

bool KeyboardGroupAndLocks(Display* dpy, int& group, unsigned& lockedMods) {
  XkbStateRec state{};
  if (dpy == nullptr || XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) return false;
  group = state.group;
  lockedMods = state.locked_mods;
  return true;
}

}  // namespace quendle::keyboard::x11
