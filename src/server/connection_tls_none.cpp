// Builds without OpenSSL serve plain HTTP only: the server has no TLS context, so no
// connection ever starts a session and these are never reached with one.
#include "server/connection_tls.h"

namespace quendle::server {

class TlsSession {};

void TlsSessionEnd::operator()(TlsSession* session) const { delete session; }

TlsSessionPtr StartTls(TlsContext&, socket_t) { return nullptr; }

bool TlsHandshake(TlsSession&, short& wanted) {
  wanted = 0;
  return false;
}

ssize_t TlsRead(TlsSession&, char*, size_t, short& wanted) {
  wanted = 0;
  return -1;
}

ssize_t TlsWrite(TlsSession&, const char*, size_t, short& wanted) {
  wanted = 0;
  return -1;
}

bool TlsPending(const TlsSession&) { return false; }

}  // namespace quendle::server
