// The scripted desktop behind the keyboard seam for tests (see syscalls_fake.h).
#include "app/keyboard/syscalls_fake.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace quendle::keyboard {
namespace {

using namespace syscalls;

struct Scripted {
  enum Kind { kKey, kQuit, kFailure } kind;
  uint32_t message = 0;
  uint32_t vkCode = 0;
};

struct KeyText {
  std::u16string text;
  int32_t count = 0;
};

struct Desktop {
  std::mutex mu;  // guards every field
  std::condition_variable messagesChanged;
  HHOOK hookResult = 1;
  LRESULT nextHookResult = 0;
  bool recordNextHook = true;
  HOOKPROC installed = nullptr;
  std::deque<Scripted> messages;
  std::vector<fake::HookCall> hookCalls;
  std::vector<fake::NextHookCall> nextHookCalls;
  HKL layout = 0x04090409;
  bool stateOk = true;
  std::vector<uint8_t> state;
  std::map<uint32_t, uint32_t> scanCodes;
  std::map<uint32_t, KeyText> keyTexts;
  std::vector<fake::TranslateCall> translateCalls;
  std::vector<fake::SentInput> sent;
  bool sendBlocked = false;
  HWND foreground = 0;
  std::u16string title;
};

Desktop& D() {
  static Desktop desktop;
  return desktop;
}

}  // namespace

namespace fake {

void Reset() {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  d.hookResult = 1;
  d.nextHookResult = 0;
  d.recordNextHook = true;
  d.installed = nullptr;
  d.messages.clear();
  d.hookCalls.clear();
  d.nextHookCalls.clear();
  d.layout = 0x04090409;
  d.stateOk = true;
  d.state.clear();
  d.scanCodes.clear();
  d.keyTexts.clear();
  d.translateCalls.clear();
  d.sent.clear();
  d.sendBlocked = false;
  d.foreground = 0;
  d.title.clear();
}

void SetHookResult(HHOOK hook) {
  std::lock_guard lock(D().mu);
  D().hookResult = hook;
}

void SetNextHookResult(LRESULT result) {
  std::lock_guard lock(D().mu);
  D().nextHookResult = result;
}

void SetRecordNextHookCalls(bool record) {
  std::lock_guard lock(D().mu);
  D().recordNextHook = record;
}

void InjectKey(uint32_t message, uint32_t vkCode) {
  std::lock_guard lock(D().mu);
  D().messages.push_back({Scripted::kKey, message, vkCode});
  D().messagesChanged.notify_all();
}

void InjectFailure() {
  std::lock_guard lock(D().mu);
  D().messages.push_back({Scripted::kFailure});
  D().messagesChanged.notify_all();
}

std::vector<HookCall> HookCalls() {
  std::lock_guard lock(D().mu);
  return D().hookCalls;
}

std::vector<NextHookCall> NextHookCalls() {
  std::lock_guard lock(D().mu);
  return D().nextHookCalls;
}

void SetKeyboardLayout(HKL layout) {
  std::lock_guard lock(D().mu);
  D().layout = layout;
}

void SetKeyboardState(bool ok, const std::vector<uint8_t>& state) {
  std::lock_guard lock(D().mu);
  D().stateOk = ok;
  D().state = state;
}

void SetScanCode(uint32_t vkCode, uint32_t scanCode) {
  std::lock_guard lock(D().mu);
  D().scanCodes[vkCode] = scanCode;
}

void SetKeyText(uint32_t vkCode, std::u16string text, int32_t count) {
  std::lock_guard lock(D().mu);
  D().keyTexts[vkCode] = {std::move(text), count};
}

std::vector<TranslateCall> TranslateCalls() {
  std::lock_guard lock(D().mu);
  return D().translateCalls;
}

std::vector<SentInput> SentInputs() {
  std::lock_guard lock(D().mu);
  return D().sent;
}

void SetSendInputBlocked(bool blocked) {
  std::lock_guard lock(D().mu);
  D().sendBlocked = blocked;
}

void SetForegroundWindow(HWND hwnd, std::u16string title) {
  std::lock_guard lock(D().mu);
  D().foreground = hwnd;
  D().title = std::move(title);
}

}  // namespace fake

namespace syscalls {

HHOOK SetWindowsHookExW(int32_t idHook, HOOKPROC lpfn, uintptr_t hmod, uint32_t dwThreadId) {
  std::lock_guard lock(D().mu);
  fake::HookCall call{"SetWindowsHookExW", std::this_thread::get_id()};
  call.idHook = idHook;
  call.hmod = hmod;
  call.threadId = dwThreadId;
  D().hookCalls.push_back(call);
  if (D().hookResult != 0) D().installed = lpfn;
  return D().hookResult;
}

LRESULT CallNextHookEx(HHOOK hhk, int32_t nCode, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(D().mu);
  if (D().recordNextHook) D().nextHookCalls.push_back({hhk, nCode, wParam, lParam});
  return D().nextHookResult;
}

bool UnhookWindowsHookEx(HHOOK hhk) {
  std::lock_guard lock(D().mu);
  fake::HookCall call{"UnhookWindowsHookEx", std::this_thread::get_id()};
  call.hook = hhk;
  D().hookCalls.push_back(call);
  D().installed = nullptr;
  return hhk != 0;
}

// Waits for scripted messages; key events go to the hook procedure without the lock held (the
// procedure may wait on a full queue), then the wait goes on, as the system's would.
int32_t GetMessageW(MSG* msg, HWND, uint32_t, uint32_t) {
  std::unique_lock lock(D().mu);
  fake::HookCall call{"GetMessageW", std::this_thread::get_id()};
  call.msgNonNull = msg != nullptr;
  D().hookCalls.push_back(call);
  for (;;) {
    D().messagesChanged.wait(lock, [] { return !D().messages.empty(); });
    const Scripted next = D().messages.front();
    D().messages.pop_front();
    if (next.kind == Scripted::kQuit) return 0;
    if (next.kind == Scripted::kFailure) return -1;
    HOOKPROC proc = D().installed;
    if (proc == nullptr) continue;
    KBDLLHOOKSTRUCT info{next.vkCode, 0, 0, 0, 0};
    lock.unlock();
    proc(0, next.message, reinterpret_cast<LPARAM>(&info));
    lock.lock();
  }
}

bool PostThreadMessageW(uint32_t, uint32_t msg, WPARAM, LPARAM) {
  if (msg != WM_QUIT) return false;
  std::lock_guard lock(D().mu);
  D().messages.push_back({Scripted::kQuit});
  D().messagesChanged.notify_all();
  return true;
}

uint32_t GetCurrentThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1);
  return id;
}

HKL GetKeyboardLayout(uint32_t) {
  std::lock_guard lock(D().mu);
  return D().layout;
}

bool GetKeyboardState(uint8_t keyState[256]) {
  std::lock_guard lock(D().mu);
  if (!D().stateOk) return false;
  std::fill(keyState, keyState + 256, uint8_t{0});
  std::copy_n(D().state.begin(), std::min<size_t>(D().state.size(), 256), keyState);
  return true;
}

uint32_t MapVirtualKeyExW(uint32_t uCode, uint32_t uMapType, HKL) {
  std::lock_guard lock(D().mu);
  if (uMapType != 0) return 0;
  auto it = D().scanCodes.find(uCode);
  return it == D().scanCodes.end() ? 0 : it->second;
}

int32_t ToUnicodeEx(uint32_t wVirtKey, uint32_t wScanCode, const uint8_t keyState[256],
                    char16_t* pwszBuff, int32_t cchBuff, uint32_t wFlags, HKL dwhkl) {
  std::lock_guard lock(D().mu);
  D().translateCalls.push_back({wVirtKey, wScanCode, cchBuff, wFlags, dwhkl,
                                std::vector<uint8_t>(keyState, keyState + 256)});
  auto it = D().keyTexts.find(wVirtKey);
  if (it == D().keyTexts.end()) return 0;
  const std::u16string& text = it->second.text;
  std::copy_n(text.begin(), std::min<size_t>(text.size(), static_cast<size_t>(cchBuff)),
              pwszBuff);
  return it->second.count;
}

uint32_t SendInput(uint32_t cInputs, INPUT* pInputs, int32_t cbSize) {
  const auto at = std::chrono::steady_clock::now();
  std::lock_guard lock(D().mu);
  D().sent.push_back({cInputs, cbSize, *pInputs, at});
  return D().sendBlocked ? 0 : cInputs;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(D().mu);
  return D().foreground;
}

int32_t GetWindowTextLengthW(HWND hWnd) {
  std::lock_guard lock(D().mu);
  if (hWnd == 0 || hWnd != D().foreground) return 0;
  return static_cast<int32_t>(D().title.size());
}

// Copies at most nMaxCount - 1 units and a terminating zero; returns the units copied.
int32_t GetWindowTextW(HWND hWnd, char16_t* lpString, int32_t nMaxCount) {
  std::lock_guard lock(D().mu);
  if (nMaxCount <= 0) return 0;
  if (hWnd == 0 || hWnd != D().foreground) {
    lpString[0] = 0;
    return 0;
  }
  const size_t n = std::min(D().title.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(D().title.begin(), n, lpString);
  lpString[n] = 0;
  return static_cast<int32_t>(n);
}

}  // namespace syscalls
}  // namespace quendle::keyboard
