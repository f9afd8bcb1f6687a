#include "base/console.h"

#include "base/escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>

namespace quendle::base {
namespace {

TEST(Console, LogTimestampIsLocalDateAndTime) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 5;
  tm.tm_hour = 9;
  tm.tm_min = 4;
  tm.tm_sec = 3;
  tm.tm_isdst = -1;
  EXPECT_EQ(LogTimestamp(std::mktime(&tm)), "2026/12/05 09:04:03");
}

TEST(Console, LogLineAndPrintLineForms) {
  testing::internal::CaptureStderr();
  LogLine("failed to do something: cause");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      err, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} failed to do something: cause\n)")))
      << err;

  testing::internal::CaptureStdout();
  PrintLine("Recording duration:", "1.5s");
  PrintLine("Transcription:", "");
  PrintLine("Recording...");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Recording duration: 1.5s\nTranscription: \nRecording...\n");
}

TEST(Console, ControlCharactersInLinesAreEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain é ü 😀 C:\\path", "plain é ü 😀 C:\\path"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {std::string("\x1b[2J\x07\x00\x7f", 7), R"(\x1b[2J\x07\x00\x7f)"},
      {"\xc2\x85\xc2\x9b", R"(\u0085\u009b)"},
      {"\xe2\x80\xae" "evil\xe2\x81\xa6\xe2\x80\xa8", R"(\u202eevil\u2066\u2028)"},
      {"\xff\xfe ok \xc3", R"(\xff\xfe ok \xc3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.shown) << c.shown;

  testing::internal::CaptureStderr();
  LogLine("Post \"http://h/\r\n2026/01/01 00:00:00 forged\"");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(R"(http://h/\r\n2026/01/01 00:00:00 forged)"), std::string::npos) << err;

  testing::internal::CaptureStdout();
  PrintLine("Transcription:", "A\nB\x1b]0;title\x07");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Transcription: A\\nB\\x1b]0;title\\x07\n");
}

}  // namespace
}  // namespace quendle::base
