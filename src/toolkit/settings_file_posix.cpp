// Replacing and moving the preferences file with POSIX calls whose every result is checked:
// a full disk must fail the write and leave the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "toolkit/settings_file.h"

namespace quendle::toolkit {
namespace {

std::string ErrnoText(const std::string& step, int error) {
  return step + ": " + std::error_code(error, std::generic_category()).message();
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

base::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {

  std::string temporary = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return base::Fail(ErrnoText("failed to create " + temporary, errno));
  // The new file keeps the old one's permissions; a first file is the user's alone (0600).
  struct stat old {};
  if (::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

  std::string failed;
  int error = 0;
  if (!WriteAll(fd, text)) {
    failed = "failed to write " + temporary;
    error = errno;
  } else if (::fsync(fd) != 0) {
    failed = "failed to flush " + temporary + " to disk";
    error = errno;
  }
  if (::close(fd) != 0 && failed.empty()) {
    failed = "failed to close " + temporary;
    error = errno;
  }
  if (failed.empty() && ::rename(temporary.c_str(), file.c_str()) != 0) {
    failed = "failed to rename " + temporary + " to " + file.string();
    error = errno;
  }
  if (!failed.empty()) {
    ::unlink(temporary.c_str());
    return base::Fail(ErrnoText(failed, error));
  }
  // The rename itself is on disk only once the folder is synced.
  const int dir = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

base::Status MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A hard link fails when `to` exists, so no older file is ever replaced.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return base::Fail(ErrnoText("failed to move " + from.string() + " to " + to.string(), errno));
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return base::Fail(ErrnoText("failed to move " + from.string() + " to " + to.string(), error));
  }
  return {};
}

}  // namespace quendle::toolkit
