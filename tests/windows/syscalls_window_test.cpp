// The foreground window and its UTF-16 title, read through the seam.
#include <gtest/gtest.h>

#include <string>

#include "app/keyboard/syscalls.h"
#include "test_window_win32.h"

namespace quendle::windows_test {
namespace {

namespace sys = keyboard::syscalls;

std::u16string TitleOf(sys::HWND hwnd) {
  int32_t length = sys::GetWindowTextLengthW(hwnd);
  std::u16string title(static_cast<size_t>(length) + 1, u'\0');
  int32_t copied = sys::GetWindowTextW(hwnd, title.data(), length + 1);
  title.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return title;
}

TEST(SyscallsWindow, ForegroundWindowTitleIsReadBack) {
  // ASCII, an accent and a code point above U+FFFF (a surrogate pair in UTF-16).
  const std::u16string titles[] = {u"League of Legends (TM) Client", u"Caf\u00e9 \U0001F600"};
  for (const std::u16string& title : titles) {
    TestWindow window(title);
    ASSERT_NE(window.Handle(), 0u);
    ASSERT_TRUE(window.BringToFront()) << "the test window never became the foreground window";
    sys::HWND front = sys::GetForegroundWindow();
    EXPECT_EQ(front, window.Handle());
    EXPECT_EQ(sys::GetWindowTextLengthW(front), static_cast<int32_t>(title.size()));
    EXPECT_EQ(TitleOf(front), title);
  }
}

TEST(SyscallsWindow, ShortBufferTruncatesAndNoWindowHasNoTitle) {
  TestWindow window(u"Quendle");
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  // Room for three units and the terminating zero.
  EXPECT_EQ(sys::GetWindowTextW(window.Handle(), buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Que");

  EXPECT_EQ(sys::GetWindowTextLengthW(0), 0);
  EXPECT_EQ(sys::GetWindowTextW(0, buffer, 4), 0);
}

}  // namespace
}  // namespace quendle::windows_test
