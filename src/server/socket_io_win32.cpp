#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "server/socket_io.h"

namespace quendle::server::socket_io {
namespace {

short PollEvents(short events) {
  return static_cast<short>(((events & kReadable) != 0 ? POLLIN : 0) |
                            ((events & kWritable) != 0 ? POLLOUT : 0));
}

}  // namespace

void SetNonBlocking(socket_t sock) {
  u_long on = 1;
  ioctlsocket(sock, FIONBIO, &on);
}

int Wait(socket_t sock, short events, std::chrono::milliseconds timeout) {
  WSAPOLLFD p{sock, PollEvents(events), 0};
  const int ready = WSAPoll(&p, 1, static_cast<INT>(timeout.count()));
  return ready > 0 ? 1 : (ready == 0 ? 0 : -1);
}

bool PeerHungUp(socket_t sock) {
  // Winsock has no POLLRDHUP: a closed side shows as readable with nothing left to read.
  WSAPOLLFD p{sock, POLLIN, 0};
  if (WSAPoll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
  char probe;
  return ::recv(sock, &probe, 1, MSG_PEEK) == 0;
}

ssize_t Receive(socket_t sock, char* out, size_t size) {
  return ::recv(sock, out, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
}

// Windows raises no signal for a peer that hung up; the send just fails.
ssize_t Send(socket_t sock, const char* data, size_t size) {
  return ::send(sock, data, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
}

bool LastCallWouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool LastCallInterrupted() { return WSAGetLastError() == WSAEINTR; }

void ShutdownWrite(socket_t sock) { ::shutdown(sock, SD_SEND); }

void Close(socket_t sock) {
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

}  // namespace quendle::server::socket_io
