// typing_target_win32 TITLE OUTPUT: a plain Win32 window for the push-to-talk check under Wine
// (scripts/test-windows-e2e.sh), the Windows counterpart of tests/support/typing_target. It
// carries TITLE, comes to the front, and keeps OUTPUT holding, as UTF-8, what a chat box would
// show of what it received: the characters, and a line break for each Enter press. It runs
// until it is killed.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/keyboard/utf16.h"
#include "test_window_win32.h"

int main() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count != 3) {
    std::fprintf(stderr, "usage: typing_target_win32 TITLE OUTPUT\n");
    return 2;
  }
  const std::u16string title(reinterpret_cast<const char16_t*>(args[1]));
  const std::wstring output(args[2]);

  quendle::windows_test::TestWindow window(title);
  if (window.Handle() == 0) {
    std::fprintf(stderr, "typing_target_win32: the window could not be made\n");
    return 1;
  }
  window.BringToFront();
  std::u16string written = u"?";  // anything but the first transcript, so the file is made
  for (;;) {
    const std::u16string now = window.Transcript();
    if (now != written) {
      // Written whole to a new file, then moved over the old one: a reader never sees half.
      const std::wstring partial = output + L".part";
      if (FILE* file = ::_wfopen(partial.c_str(), L"wb")) {
        const std::string utf8 = quendle::keyboard::Utf16ToUtf8(now);
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fclose(file);
        ::MoveFileExW(partial.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING);
        written = now;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
