#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "server/socket_io.h"

namespace quendle::server::socket_io {
namespace {

short PollEvents(short events) {
  return static_cast<short>(((events & kReadable) != 0 ? POLLIN : 0) |
                            ((events & kWritable) != 0 ? POLLOUT : 0));
}

}  // namespace

void SetNonBlocking(socket_t sock) { fcntl(sock, F_SETFL, fcntl(sock, F_GETFL, 0) | O_NONBLOCK); }

int Wait(socket_t sock, short events, std::chrono::milliseconds timeout) {
  pollfd p{sock, PollEvents(events), 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  return ready > 0 ? 1 : ready;
}

bool PeerHungUp(socket_t sock) {
  pollfd p{sock, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ssize_t Receive(socket_t sock, char* out, size_t size) { return ::recv(sock, out, size, 0); }

ssize_t Send(socket_t sock, const char* data, size_t size) {
  return ::send(sock, data, size, MSG_NOSIGNAL);
}

bool LastCallWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool LastCallInterrupted() { return errno == EINTR; }

void ShutdownWrite(socket_t sock) { ::shutdown(sock, SHUT_WR); }

void Close(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace quendle::server::socket_io
