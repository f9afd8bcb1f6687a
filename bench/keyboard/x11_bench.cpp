// X11 figures: the time from an injected key to its event taken from InputChan, the hook
// procedure's cost as called from the X11 loop, and the typing rate into a real window.
// Run under scripts/with-desktop.sh.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/keyboard/listener.h"
#include "app/keyboard/mimic.h"
#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_keymap.h"
#include "app/keyboard/utf16.h"
#include "support/channel_take.h"

extern char** environ;

namespace kb = quendle::keyboard;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 1000;
std::vector<double> hookCostNs(4 * kSamples + 64);
std::atomic<size_t> hookCalls{0};

// Times the real hook procedure as the X11 loop calls it.
kb::syscalls::LRESULT TimedHook(int32_t nCode, kb::syscalls::WPARAM w, kb::syscalls::LPARAM l) {
  const auto t0 = Clock::now();
  const auto r = kb::keyboardCallback(nCode, w, l);
  const auto t1 = Clock::now();
  const size_t i = hookCalls.load(std::memory_order_relaxed);
  if (i < hookCostNs.size()) hookCostNs[i] = std::chrono::duration<double, std::nano>(t1 - t0).count();
  hookCalls.store(i + 1, std::memory_order_release);
  return r;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

std::string Title() {
  const auto w = kb::syscalls::GetForegroundWindow();
  std::u16string buf(static_cast<size_t>(kb::syscalls::GetWindowTextLengthW(w)) + 1, u'\0');
  buf.resize(static_cast<size_t>(kb::syscalls::GetWindowTextW(w, buf.data(),
                                                                static_cast<int32_t>(buf.size()))));
  return kb::Utf16ToUtf8(buf);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Types `text` with SendMessage and reports characters per second; checks what arrived.
void TypingRate(const char* label, const std::string& text, const std::string& path,
                std::string& expected) {
  const auto t0 = Clock::now();
  kb::SendMessage(text);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  const size_t chars = kb::Utf16ToCodePoints(kb::Utf8ToUtf16(text)).size();
  expected += "\n" + text + "\n";
  std::string got;
  for (int i = 0; i < 200 && (got = ReadFile(path)) != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("typing %-28s %4zu chars in %7.1f ms: %7.0f chars/s, arrived exactly: %s\n", label,
              chars, s * 1000, static_cast<double>(chars) / s, got == expected ? "yes" : "NO");
}

}  // namespace

int main() {
  Display* dpy = kb::x11::OpenDisplay([](Display* d) {
    int e = 0, er = 0, ma = 0, mi = 0;
    return XTestQueryExtension(d, &e, &er, &ma, &mi) != 0;
  });
  if (dpy == nullptr) {
    std::fprintf(stderr, "no X display with XTest (run under scripts/with-desktop.sh)\n");
    return 1;
  }
  std::atomic<uint32_t> hookThread{0};
  std::thread hook([&] {
    hookThread = kb::syscalls::GetCurrentThreadId();
    const auto h = kb::syscalls::SetWindowsHookExW(kb::syscalls::WH_KEYBOARD_LL, &TimedHook, 0, 0);
    kb::syscalls::MSG msg{};
    while (kb::syscalls::GetMessageW(&msg, 0, 0, 0) > 0) {
    }
    kb::syscalls::UnhookWindowsHookEx(h);
  });
  while (hookThread == 0) std::this_thread::yield();

  const KeyCode pause = XKeysymToKeycode(dpy, XK_Pause);
  auto inject = [&](bool down) {
    XTestFakeKeyEvent(dpy, pause, down ? True : False, CurrentTime);
    XFlush(dpy);
  };
  // Warm up until the hook listens.
  for (bool seen = false; !seen;) {
    inject(true);
    inject(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (quendle::support::TakeQueued(kb::InputChan())) seen = true;
  }
  hookCalls = 0;

  std::vector<double> latencyUs;
  for (int i = 0; i < kSamples; ++i) {
    const auto t0 = Clock::now();
    inject(true);
    kb::InputChan().Receive();
    latencyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    inject(false);
    kb::InputChan().Receive();
  }
  std::printf("injected key -> InputChan (XTest key-down to Receive), %d samples: "
              "median %.0f us, p90 %.0f us, max %.0f us\n",
              kSamples, Percentile(latencyUs, 0.5), Percentile(latencyUs, 0.9),
              Percentile(latencyUs, 1.0));
  const size_t calls = std::min(hookCalls.load(std::memory_order_acquire), hookCostNs.size());
  std::vector<double> cost(hookCostNs.begin(), hookCostNs.begin() + static_cast<long>(calls));
  std::printf("hook procedure called from the X11 loop, %zu calls: median %.0f ns, p90 %.0f ns\n",
              calls, Percentile(cost, 0.5), Percentile(cost, 0.9));

  // Typing into a real window.
  char path[] = "/tmp/quendle-bench-typed-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  const std::string title = "quendle typing bench";
  char* argv[] = {const_cast<char*>(TYPING_TARGET_PATH), const_cast<char*>(title.c_str()), path,
                  nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, TYPING_TARGET_PATH, nullptr, nullptr, argv, environ) == 0) {
    for (int i = 0; i < 250 && Title() != title; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // focus follows activation
    std::string expected;
    std::string ascii;
    for (int i = 0; i < 300; ++i) ascii += "the quick brown fox jumps over a lazy dog "[i % 42];
    std::string mixed;
    const char* accents[] = {"\xC3\xA9", "\xC3\x9F", "\xC3\xB1", "\xC3\xBC", "\xC3\xA7",
                             "\xC3\xB8", "\xC3\xA5", "\xC5\x93", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (int i = 0; i < 100; ++i) mixed += accents[i % 10];
    std::string cjk;  // 60 distinct characters: more than the spare keycodes, forcing reuse
    for (int i = 0; i < 60; ++i) kb::AppendUtf8(cjk, 0x4E00 + static_cast<char32_t>(i));
    TypingRate("ASCII (layout keys)", ascii, path, expected);
    TypingRate("accents+emoji (10 distinct)", mixed, path, expected);
    TypingRate("CJK (60 distinct)", cjk, path, expected);
    // Under Caps Lock every character goes through a spare keycode, the layout's own keys too.
    const KeyCode capsLock = XKeysymToKeycode(dpy, XK_Caps_Lock);
    auto tapCapsLock = [&] {
      XTestFakeKeyEvent(dpy, capsLock, True, CurrentTime);
      XTestFakeKeyEvent(dpy, capsLock, False, CurrentTime);
      XSync(dpy, False);
    };
    tapCapsLock();
    TypingRate("ASCII under Caps Lock", ascii, path, expected);
    tapCapsLock();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::remove(path);

  kb::syscalls::PostThreadMessageW(hookThread, kb::syscalls::WM_QUIT, 0, 0);
  hook.join();
  kb::x11::CloseDisplay(dpy);
  return 0;
}
