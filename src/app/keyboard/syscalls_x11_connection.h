// A shared X connection for the seam calls that may come from any thread (key names, window
// titles, typing). Each use holds the connection's mutex; the connection opens on first use,
// again after a failed attempt, and keeps its Keymap in step with the server's layout.
// X11 files only.
#pragma once

#include <mutex>

#include "app/keyboard/syscalls_x11_keymap.h"

namespace quendle::keyboard::x11 {

class Connection {
 public:
  // Locked access; display() is nullptr when no X display can be reached.
  class Use {
   public:
    explicit Use(Connection& c);
    Display* display() const { return c_.dpy_; }
    const Keymap& keymap() const { return c_.keymap_; }
    bool hasXTest() const { return c_.hasXTest_; }

   private:
    Connection& c_;
    std::lock_guard<std::mutex> lock_;
  };

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  void EnsureOpenAndCurrent();

  std::mutex mu_;
  Display* dpy_ = nullptr;
  int xkbEventBase_ = 0;
  bool hasXTest_ = false;
  Keymap keymap_;
};

// One for queries (names, titles), one for typing, so that a typing pause never holds up a
// key-name look-up.
Connection& QueryConnection();
Connection& TypingConnection();

// The current XKB group and locked modifiers; false without XKB state.
bool KeyboardGroupAndLocks(Display* dpy, int& group, unsigned& lockedMods);

}  // namespace quendle::keyboard::x11
