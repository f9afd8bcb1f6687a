// SIGINT, SIGTERM and SIGHUP are turned into calls of the handler on a watcher thread: the
// signal handler only writes one byte into a pipe, which is all it may safely do.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "toolkit/console_interrupt.h"

namespace quendle::toolkit {
namespace {

int wakePipe[2] = {-1, -1};
std::mutex handlerLock;
std::function<void()> currentHandler;

void OnSignal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
  errno = saved;
}

void Watch() {
  char byte;
  for (;;) {
    ssize_t n = read(wakePipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::function<void()> handler;
    {
      std::lock_guard<std::mutex> hold(handlerLock);
      handler = currentHandler;
    }
    if (handler) handler();
  }
}

}  // namespace

void OnConsoleInterrupt(std::function<void()> handler) {
  {
    std::lock_guard<std::mutex> hold(handlerLock);
    currentHandler = std::move(handler);
  }
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (pipe(wakePipe) != 0) return;
    fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  });
}

}  // namespace quendle::toolkit
