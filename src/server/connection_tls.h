// TLS on a client connection of quendle-transcribe, where the build has it: one
// implementation per build, chosen by CMake. connection_tls_openssl.cpp drives OpenSSL on the
// non-blocking socket; connection_tls_none.cpp, for builds without OpenSSL (Windows), has no
// TLS context to begin with, so a connection there is always plain HTTP.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>

// OpenSSL's SSL_CTX, as the HTTP library's TLS server holds it; only a name where the build
// has no OpenSSL, and then never set.
struct ssl_ctx_st;

namespace quendle::server {

using TlsContext = ssl_ctx_st;

class TlsSession;
// Ends the session: with a close_notify to the peer once the handshake had succeeded.
struct TlsSessionEnd {
  void operator()(TlsSession* session) const;
};
using TlsSessionPtr = std::unique_ptr<TlsSession, TlsSessionEnd>;

// A session on `sock`, before its handshake; nullptr when it cannot be set up.
TlsSessionPtr StartTls(TlsContext& context, socket_t sock);

// One step of the handshake, a read or a write, each on the non-blocking socket. When a step
// has to wait, it returns -1 (Handshake: false) with `wanted` set to socket_io::kReadable or kWritable, the
// event to wait for before calling again; `wanted` 0 means it failed for good.
bool TlsHandshake(TlsSession& session, short& wanted);
// Bytes read, 0 when the peer ended the session.
ssize_t TlsRead(TlsSession& session, char* out, size_t size, short& wanted);
ssize_t TlsWrite(TlsSession& session, const char* data, size_t size, short& wanted);
// True when decrypted bytes wait to be read.
bool TlsPending(const TlsSession& session);

}  // namespace quendle::server
