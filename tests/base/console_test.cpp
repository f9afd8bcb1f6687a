#include "base/console.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quendle::base
