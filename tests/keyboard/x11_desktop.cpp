#include "x11_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_keymap.h"
#include "app/keyboard/utf16.h"

extern char** environ;

namespace quendle::keyboard::testing {

namespace {

// The tests' own connection, opened once through the keyboard layer's serialised set-up and
// used from the test thread only.
Display* TestDisplay() {
  static Display* dpy = x11::OpenDisplay([](Display* d) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
  });
  return dpy;
}

}  // namespace

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' && TestDisplay() != nullptr;
}

bool PressKeyAt(const std::string& keyName, bool down) {
  Display* dpy = TestDisplay();
  if (dpy == nullptr) return false;
  int keycode = 0;
  XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
  if (xkb != nullptr && XkbGetNames(dpy, XkbKeyNamesMask, xkb) == Success) {
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      if (std::strncmp(xkb->names->keys[kc].name, keyName.c_str(), XkbKeyNameLength) == 0) {
        keycode = kc;
        break;
      }
    }
  }
  if (xkb != nullptr) XkbFreeKeyboard(xkb, 0, True);
  if (keycode != 0) {
    XTestFakeKeyEvent(dpy, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
    XSync(dpy, False);
  }
  return keycode != 0;
}

void TapKeyAt(const std::string& keyName) {
  PressKeyAt(keyName, true);
  PressKeyAt(keyName, false);
}

ModifierState Modifiers() {
  XkbStateRec state{};
  Display* dpy = TestDisplay();
  if (dpy == nullptr || XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) return {};
  return {state.base_mods, state.locked_mods};
}

int Run(const std::string& command) { return std::system(command.c_str()); }

TypingTarget::TypingTarget(const std::string& title, const std::string& outputPath) {
  std::vector<char*> argv = {const_cast<char*>(TYPING_TARGET_PATH),
                             const_cast<char*>(title.c_str()),
                             const_cast<char*>(outputPath.c_str()), nullptr};
  if (posix_spawn(&pid_, TYPING_TARGET_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
}

TypingTarget::~TypingTarget() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string ForegroundTitle() {
  const syscalls::HWND w = syscalls::GetForegroundWindow();
  const int32_t n = syscalls::GetWindowTextLengthW(w);
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  const int32_t got = syscalls::GetWindowTextW(w, buf.data(), n + 1);
  buf.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return Utf16ToUtf8(buf);
}

// The window, or a child of it, has the X input focus: keys typed now reach it.
bool HasFocus(syscalls::HWND hwnd) {
  Display* dpy = TestDisplay();
  if (dpy == nullptr) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  bool inside = false;
  for (Window w = focus; w > PointerRoot && !inside;) {
    inside = w == static_cast<Window>(hwnd);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n) == 0) break;
    if (children != nullptr) XFree(children);
    w = parent == root ? 0 : parent;
  }
  return inside;
}

bool WaitForForeground(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ForegroundTitle() == title && HasFocus(syscalls::GetForegroundWindow())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quendle::keyboard::testing
