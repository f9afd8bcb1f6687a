// inotify: one watch descriptor on the folder, read by a thread that also polls an eventfd
// through which the destructor asks it to stop.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "toolkit/settings_watch.h"

namespace quendle::toolkit {
namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

constexpr uint32_t kRemovedMask = IN_DELETE | IN_MOVED_FROM;
// Whole writes only (close after writing), not every write() of an editor, and not a
// creation, after which the file is still empty.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | kRemovedMask;

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int inotifyFd, int stopFd, Handler onChange)
      : inotifyFd_(inotifyFd), stopFd_(stopFd), onChange_(std::move(onChange)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~InotifyWatch() override {
    uint64_t one = 1;
    // An eventfd write cannot block or fail short for a counter this small.
    [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
    thread_.join();
    close(inotifyFd_);
    close(stopFd_);
  }

 private:
  void Run() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    while (true) {
      pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_IGNORED) return;  // the folder itself is gone
        if (event->len == 0 || (event->mask & kWatchMask) == 0) continue;
        onChange_(std::string(event->name), (event->mask & kRemovedMask) != 0);
      }
    }
  }

  int inotifyFd_;
  int stopFd_;
  Handler onChange_;
  std::thread thread_;
};

}  // namespace

base::Result<std::unique_ptr<FolderWatch>> WatchFolder(const std::filesystem::path& folder,
                                                       FolderWatch::Handler onChange) {
  int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) return base::Fail("inotify_init1: " + ErrnoText());
  if (inotify_add_watch(inotifyFd, folder.c_str(), kWatchMask | IN_ONLYDIR) < 0) {
    std::string cause = "inotify_add_watch: " + ErrnoText();
    close(inotifyFd);
    return base::Fail(cause);
  }
  int stopFd = eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) {
    std::string cause = "eventfd: " + ErrnoText();
    close(inotifyFd);
    return base::Fail(cause);
  }
  return std::make_unique<InotifyWatch>(inotifyFd, stopFd, std::move(onChange));
}

}  // namespace quendle::toolkit
