#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "server/platform.h"

namespace quendle::server {

std::string DefaultModelDir() { return "/usr/share/pocketsphinx/model/en-us"; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8Console() {}

base::Result<std::string> CLibraryPath(const std::filesystem::path& path) { return path.string(); }

std::string LastSocketErrorText() { return std::strerror(errno); }

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace quendle::server
