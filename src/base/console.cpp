#include "base/console.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/escape.h"

namespace quendle::base {
namespace {

std::mutex& ConsoleLock() {
  static std::mutex lock;
  return lock;
}

void WriteWhole(std::FILE* stream, std::string_view text) {
  std::lock_guard<std::mutex> hold(ConsoleLock());
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string LogTimestamp(std::time_t when) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

void LogLine(std::string_view message) {
  std::string line = LogTimestamp(std::time(nullptr));
  line += ' ';
  line += EscapeControls(message);
  line += '\n';
  WriteWhole(stderr, line);
}

void Fatal(std::string_view message) {
  LogLine(message);
  std::_Exit(1);
}

void WriteStdoutLine(std::string_view line) {
  std::string text = EscapeControls(line);
  text += '\n';
  WriteWhole(stdout, text);
}

}  // namespace quendle::base
