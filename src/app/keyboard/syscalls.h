// The one place where the keyboard code talks to the desktop: the small user32 subset that the
// hook, the key names, the chat typing and the foreground-window title need, with Windows types
// as fixed-width integers. No OS header is included here. CMake links exactly one
// implementation into each binary: syscalls_win32.cpp (the real user32), syscalls_x11.cpp
// (X11: XInput2, XTest, XKB, EWMH) or syscalls_fake.cpp (scripted, for tests).
//
// Threads: SetWindowsHookExW, GetMessageW and UnhookWindowsHookEx run on one thread, the hook
// thread; the hook procedure is called on that thread while it waits in GetMessageW. The other
// calls may come from any thread. No call throws; failures are reported as the user32 call
// reports them (0, false or -1), never by ending the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendle::keyboard::syscalls {

using HHOOK = uintptr_t;
using HWND = uintptr_t;
using HKL = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = uintptr_t;
using LRESULT = intptr_t;

// The low-level hook procedure: hook code, message code, address of a KBDLLHOOKSTRUCT.
using HOOKPROC = LRESULT (*)(int32_t nCode, WPARAM wParam, LPARAM lParam);

inline constexpr int32_t WH_KEYBOARD_LL = 13;
inline constexpr uint32_t WM_KEYDOWN = 256;
inline constexpr uint32_t WM_KEYUP = 257;
inline constexpr uint32_t WM_SYSKEYDOWN = 260;
inline constexpr uint32_t WM_SYSKEYUP = 261;
inline constexpr uint32_t WM_QUIT = 18;

inline constexpr uint32_t INPUT_KEYBOARD = 1;
inline constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 1;
inline constexpr uint32_t KEYEVENTF_KEYUP = 2;
inline constexpr uint32_t KEYEVENTF_UNICODE = 4;
inline constexpr uint32_t KEYEVENTF_SCANCODE = 8;

// Scan code (set 1) of the main Enter key, the one scan code that chat typing sends; the X11
// implementation types it as the layout's Return key.
inline constexpr uint16_t kEnterScanCode = 28;

struct KBDLLHOOKSTRUCT {
  uint32_t VkCode;
  uint32_t ScanCode;
  uint32_t Flags;
  uint32_t Time;
  uintptr_t DwExtraInfo;
};

struct KEYBDINPUT {
  uint16_t wVk;
  uint16_t wScan;
  uint32_t dwFlags;
  uint32_t time;
  uintptr_t dwExtraInfo;
};

// The system's INPUT record for keyboard input: the type, then the union of the mouse,
// keyboard and hardware records, whose largest member (MOUSEINPUT) is 32 bytes on 64-bit.
struct INPUT {
  uint32_t type;
  union {
    KEYBDINPUT ki;
    unsigned char size[sizeof(uintptr_t) == 8 ? 32 : 24];
  };
};

struct POINT {
  int32_t x;
  int32_t y;
};

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;
  POINT pt;
  uint32_t lPrivate;
};

static_assert(sizeof(uintptr_t) != 8 || sizeof(INPUT) == 40, "INPUT is 40 bytes on 64-bit");
static_assert(sizeof(uintptr_t) != 8 || sizeof(MSG) == 48, "MSG is 48 bytes on 64-bit");
static_assert(sizeof(uintptr_t) != 8 || sizeof(KBDLLHOOKSTRUCT) == 24);

// Hook and message loop (hook thread).
HHOOK SetWindowsHookExW(int32_t idHook, HOOKPROC lpfn, uintptr_t hmod, uint32_t dwThreadId);
LRESULT CallNextHookEx(HHOOK hhk, int32_t nCode, WPARAM wParam, LPARAM lParam);
bool UnhookWindowsHookEx(HHOOK hhk);
// 0 for WM_QUIT, -1 on failure, otherwise non-zero.
int32_t GetMessageW(MSG* msg, HWND hWnd, uint32_t wMsgFilterMin, uint32_t wMsgFilterMax);
// Ends a thread's GetMessageW loop (tests and orderly shutdown): posts WM_QUIT to it.
bool PostThreadMessageW(uint32_t threadId, uint32_t msg, WPARAM wParam, LPARAM lParam);
uint32_t GetCurrentThreadId();

// Keyboard layout and translation (any thread; results are the calling thread's view).
HKL GetKeyboardLayout(uint32_t idThread);
bool GetKeyboardState(uint8_t keyState[256]);
uint32_t MapVirtualKeyExW(uint32_t uCode, uint32_t uMapType, HKL dwhkl);
int32_t ToUnicodeEx(uint32_t wVirtKey, uint32_t wScanCode, const uint8_t keyState[256],
                    char16_t* pwszBuff, int32_t cchBuff, uint32_t wFlags, HKL dwhkl);

// Synthetic input: the number of records inserted, 0 when the input was blocked.
uint32_t SendInput(uint32_t cInputs, INPUT* pInputs, int32_t cbSize);

// The foreground window and its title. A window of 0 means none.
HWND GetForegroundWindow();
int32_t GetWindowTextLengthW(HWND hWnd);
int32_t GetWindowTextW(HWND hWnd, char16_t* lpString, int32_t nMaxCount);

}  // namespace quendle::keyboard::syscalls
