// The few socket calls a client connection of quendle-transcribe makes, one implementation
// per system, chosen by CMake: socket_io_posix.cpp (poll, fcntl, MSG_NOSIGNAL) and
// socket_io_win32.cpp (WSAPoll, ioctlsocket, closesocket). The socket type comes with the HTTP
// library's header on both.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace quendle::server::socket_io {

// What a wait waits for.
inline constexpr short kReadable = 1;
inline constexpr short kWritable = 2;

// Every wait is a poll with a deadline; the socket itself never blocks.
void SetNonBlocking(socket_t sock);

// Waits up to `timeout` for `events` (kReadable, kWritable): 1 when ready (or when an error is
// pending, which the next call reports), 0 when the time passed, -1 when the wait failed.
int Wait(socket_t sock, short events, std::chrono::milliseconds timeout);

// True at once when the peer has closed its side or the connection broke.
bool PeerHungUp(socket_t sock);

// One recv / send: bytes moved, 0 at end of stream (recv), -1 on error (see below). Sending
// to a peer that hung up is an error, never a signal that ends the process.
ssize_t Receive(socket_t sock, char* out, size_t size);
ssize_t Send(socket_t sock, const char* data, size_t size);

// What made the last failed call on this thread fail.
bool LastCallWouldBlock();
bool LastCallInterrupted();

void ShutdownWrite(socket_t sock);
// Shuts both directions down and releases the socket.
void Close(socket_t sock);

}  // namespace quendle::server::socket_io
