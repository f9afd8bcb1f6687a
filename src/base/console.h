// The program's two console outputs. Each line is written whole with one call under one lock,
// so lines from different threads never interleave.
//   LogLine:   "2026/12/15 19:34:53 message\n" on standard error, local time.
//   PrintLine: print-line style on standard output: the parts joined by one blank, then "\n".
// Both write the message through EscapeControls: a value that came from outside can never end
// the line early, forge another one or steer the terminal.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

namespace quendle::base {

void LogLine(std::string_view message);
// Logs the message and ends the process at once with exit status 1, without clean-up.
[[noreturn]] void Fatal(std::string_view message);

// Writes one line (escaped as above, then "\n") on standard output.
void WriteStdoutLine(std::string_view line);

template <class... Parts>
void PrintLine(const Parts&... parts) {
  std::ostringstream line;
  bool first = true;
  ((line << (first ? "" : " ") << parts, first = false), ...);
  WriteStdoutLine(line.str());
}

// The timestamp prefix of a log line, for the given time (exposed for tests).
std::string LogTimestamp(std::time_t when);

}  // namespace quendle::base
