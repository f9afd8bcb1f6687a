#include "test_window_win32.h"

#include <windows.h>

#include <chrono>
#include <future>

namespace quendle::windows_test {
namespace {

constexpr wchar_t kClassName[] = L"QuendleTestWindow";
constexpr LPARAM kEnterScanCode = 28;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    case WM_CHAR:
      if (auto* window = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        window->AddTyped(static_cast<char16_t>(wParam));
      }
      return 0;
    case WM_KEYDOWN:
      if (auto* window = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
          window != nullptr && ((lParam >> 16) & 0xFF) == kEnterScanCode) {
        window->AddEnterPress();
      }
      break;
    // The tests inject Alt combinations: left to the default procedure, they would open the
    // window's menu loop, which moves the focus and, under Wine, resets the modifier keys'
    // state in the middle of a test.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterClassOnce() {
  static const ATOM atom = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    return ::RegisterClassW(&windowClass);
  }();
  (void)atom;
}

}  // namespace

TestWindow::TestWindow(const std::u16string& title) {
  std::promise<uintptr_t> created;
  std::future<uintptr_t> handle = created.get_future();
  thread_ = std::thread([this, &created, title] {
    RegisterClassOnce();
    HWND hwnd = ::CreateWindowExW(0, kClassName, reinterpret_cast<const wchar_t*>(title.c_str()),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 320, 200, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd != nullptr) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value(reinterpret_cast<uintptr_t>(hwnd));
    if (hwnd == nullptr) return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  });
  handle_ = handle.get();
}

TestWindow::~TestWindow() {
  if (handle_ != 0) ::PostMessageW(reinterpret_cast<HWND>(handle_), WM_CLOSE, 0, 0);
  thread_.join();
}

bool TestWindow::BringToFront(int timeoutMs) {
  HWND hwnd = reinterpret_cast<HWND>(handle_);
  if (hwnd == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetForegroundWindow(hwnd);
    if (::GetForegroundWindow() == hwnd) return true;
    ::Sleep(20);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::u16string TestWindow::TypedText() const {
  std::lock_guard<std::mutex> hold(typedLock_);
  return typed_;
}

std::u16string TestWindow::Transcript() const {
  std::lock_guard<std::mutex> hold(typedLock_);
  return transcript_;
}

void TestWindow::AddTyped(char16_t unit) {
  std::lock_guard<std::mutex> hold(typedLock_);
  typed_.push_back(unit);
  if (unit != u'\r') transcript_.push_back(unit);
}

void TestWindow::AddEnterPress() {
  std::lock_guard<std::mutex> hold(typedLock_);
  transcript_.push_back(u'\n');
}

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

double ThreadCpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ms = [](FILETIME t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

}  // namespace quendle::windows_test
