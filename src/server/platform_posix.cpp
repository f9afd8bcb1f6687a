#include <cerrno>
#include <csignal>
#include <cstring>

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

}  // namespace quendle::server
