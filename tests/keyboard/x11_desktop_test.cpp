// Key names, typing and the window title on a real X desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/keyboard/layout.h"
#include "app/keyboard/mimic.h"
#include "app/keyboard/syscalls.h"
#include "x11_desktop.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;

class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveDisplay()) GTEST_SKIP() << "no X display (run under with-desktop.sh)";
  }
};

TEST_F(X11DesktopTest, NamesComeFromTheLayout) {
  const struct {
    uint32_t vk;
    const char* want;
  } cases[] = {
      {0x41, "A"},      {0x5A, "Z"},     {0x31, "1"},        {0x0D, "\r"},     {0x09, "\t"},
      {0x1B, "\x1B"},   {0x08, "\b"},    {0x20, " "},        {0xBA, ";"},      {0xDE, "'"},
      {0xBF, "/"},      {160, "LSHIFT"}, {165, "RALT"},      {0x2E, "DELETE"}, {0x2D, "INSERT"},
      {0x70, "VK(0x70)"}, {0xFF, "VK(0xFF)"}, {0x25, "VK(0x25)"},
  };
  for (const auto& c : cases) EXPECT_EQ(VkCodeToSymbol(c.vk), c.want) << std::hex << c.vk;
}

TEST_F(X11DesktopTest, ForegroundTitleIsReadBack) {
  const std::string title = "Quendle \xE2\x9C\x93 title \xF0\x9F\x98\x80";
  testing::TypingTarget target(title, "/dev/null");
  ASSERT_TRUE(target.started());
  ASSERT_TRUE(testing::WaitForForeground(title, 5s));
  const syscalls::HWND w = syscalls::GetForegroundWindow();
  EXPECT_EQ(syscalls::GetWindowTextLengthW(w), 18);  // the emoji takes two units
  char16_t small[4] = {1, 1, 1, 1};
  EXPECT_EQ(syscalls::GetWindowTextW(w, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Que");
  EXPECT_EQ(syscalls::GetWindowTextLengthW(0), 0);
}

std::string WaitForLines(const std::string& path, size_t lines) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    text = testing::ReadFile(path);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(300ms);  // anything typed beyond the message would show now
  return testing::ReadFile(path);
}

// A temporary file for the typing target's output, removed at the end.
class OutputFile {
 public:
  OutputFile() {
    const int fd = mkstemp(path_);
    if (fd >= 0) {
      close(fd);
    } else {
      path_[0] = '\0';
    }
  }
  ~OutputFile() {
    if (ok()) std::remove(path_);
  }
  bool ok() const { return path_[0] != '\0'; }
  const char* path() const { return path_; }

 private:
  char path_[32] = "/tmp/quendle-typed-XXXXXX";
};

TEST_F(X11DesktopTest, SendMessageTypesTheTextExactlyIntoTheWindowInFront) {
  OutputFile file;
  ASSERT_TRUE(file.ok());
  const char* path = file.path();
  {
    testing::TypingTarget target("quendle typing target", path);
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(testing::WaitForForeground("quendle typing target", 5s));

    const std::string first = "hello \xC3\xA9 \xC3\x9F \xF0\x9F\x98\x80";  // hello é ß 😀
    SendMessage(first);
    EXPECT_EQ(WaitForLines(path, 2), "\n" + first + "\n");

    // More characters without keys than there are spare keycodes, mixed case and shifted
    // punctuation, a character typed again after its keycode was reused, and a line feed, which
    // chat typing turns into a blank.
    const std::string second =
        "Hi, World?! \xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD"
        "\xE4\xB8\x83\xE5\x85\xAB\xE4\xB9\x9D\xE5\x8D\x81\xE7\x99\xBE\xE5\x8D\x83\xE4\xB8\x87"
        "\xE5\xB1\xB1\xE5\xB7\x9D\xE6\x97\xA5\xE6\x9C\x88\xE7\x81\xAB\xE6\xB0\xB4\xE6\x9C\xA8"
        "\xE9\x87\x91\xE5\x9C\x9F \xC3\xA9\xF0\x9F\x98\x80 \xC3\xB1\n~";
    SendMessage(second);
    std::string secondTyped = second;
    std::replace(secondTyped.begin(), secondTyped.end(), '\n', ' ');
    EXPECT_EQ(WaitForLines(path, 4), "\n" + first + "\n\n" + secondTyped + "\n");

    // Units one by one: a pair types its code point, a lone surrogate types U+FFFD.
    for (char16_t unit : {u'\xDE00', u'a', u'\xD83D', u'b', u'\xD83D', u'\xDE01'}) {
      SendInputUnicode(unit);
    }
    SendInputUnicode(0xD83D);
    PressScanCode(RETURN);
    EXPECT_EQ(WaitForLines(path, 5), "\n" + first + "\n\n" + secondTyped + "\n" +
                                         "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD" "b" "\xF0\x9F\x98\x81"
                                         "\xEF\xBF\xBD\n");
  }
}

// Whatever the user has locked or holds, the characters arrive exactly as sent, and the
// keyboard state is as it was afterwards. Under QWERTY, AZERTY (digits on the shifted level)
// and QWERTZ (AltGr characters).
TEST_F(X11DesktopTest, TypingIsExactUnderCapsLockAndHeldModifiersInEveryLayout) {
  const struct {
    const char* name;
    const char* press;    // xdotool arguments that set the state
    const char* release;  // and the ones that undo it
    unsigned base, locked;
  } states[] = {
      {"Caps Lock on", "key Caps_Lock", "key Caps_Lock", 0, testing::kLockMask},
      {"Left Shift held", "keydown Shift_L", "keyup Shift_L", testing::kShiftMask, 0},
      {"Shift held under Caps Lock", "key Caps_Lock keydown Shift_R",
       "keyup Shift_R key Caps_Lock", testing::kShiftMask, testing::kLockMask},
      {"Ctrl held", "keydown Control_L", "keyup Control_L", testing::kControlMask, 0},
  };
  const std::string text = "ab Hi, hello world 1 @ ?!\xC3\xA9\xC3\x9F 8";  // ... é ß 8
  OutputFile file;
  ASSERT_TRUE(file.ok());
  const char* path = file.path();
  {
    testing::TypingTarget target("quendle exact target", path);
    ASSERT_TRUE(target.started());
    // The window manager may still be digesting the keymap changes of the typing before.
    ASSERT_TRUE(testing::WaitForForeground("quendle exact target", 20s));
    std::string typed;
    bool differs = false;  // once it differs, every later state would differ as well
    for (const char* layout : {"us", "fr", "de"}) {
      ASSERT_EQ(testing::Run(std::string("setxkbmap ") + layout), 0);
      for (const auto& state : states) {
        if (differs) break;
        SCOPED_TRACE(std::string(layout) + ", " + state.name);
        ASSERT_EQ(testing::Run(std::string("xdotool ") + state.press), 0);
        const testing::ModifierState before = testing::Modifiers();
        EXPECT_EQ(before.base & state.base, state.base);
        EXPECT_EQ(before.locked & testing::kLockMask, state.locked);
        SendMessage(text);
        typed += "\n" + text + "\n";
        const std::string got = WaitForLines(
            path, static_cast<size_t>(std::count(typed.begin(), typed.end(), '\n')));
        EXPECT_EQ(got, typed);
        const testing::ModifierState after = testing::Modifiers();
        EXPECT_EQ(after.base, before.base);
        EXPECT_EQ(after.locked, before.locked);
        testing::Run(std::string("xdotool ") + state.release);
        EXPECT_EQ(testing::Modifiers().locked & testing::kLockMask, 0u);
        differs = got != typed;
      }
    }
  }
  testing::Run("setxkbmap us");
}

}  // namespace
}  // namespace quendle::keyboard
