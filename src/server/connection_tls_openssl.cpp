#include <openssl/ssl.h>

#include <algorithm>
#include <climits>

#include "server/connection_tls.h"
#include "server/socket_io.h"

namespace quendle::server {

class TlsSession {
 public:
  SSL* ssl = nullptr;
  bool established = false;
};

namespace {

// The event a step that returned `result` waits for, or 0 when it failed for good.
short Wanted(SSL* ssl, int result) {
  const int err = SSL_get_error(ssl, result);
  return err == SSL_ERROR_WANT_READ ? socket_io::kReadable : err == SSL_ERROR_WANT_WRITE ? socket_io::kWritable : 0;
}

}  // namespace

void TlsSessionEnd::operator()(TlsSession* session) const {
  // No close_notify to a peer that never finished the handshake.
  if (session->established) SSL_shutdown(session->ssl);
  SSL_free(session->ssl);
  delete session;
}

TlsSessionPtr StartTls(TlsContext& context, socket_t sock) {
  SSL* ssl = SSL_new(&context);
  if (ssl == nullptr) return nullptr;
  TlsSessionPtr session(new TlsSession{ssl, false});
  if (SSL_set_fd(ssl, sock) != 1) return nullptr;
  return session;
}

bool TlsHandshake(TlsSession& session, short& wanted) {
  const int r = SSL_accept(session.ssl);
  session.established = r == 1;
  wanted = session.established ? 0 : Wanted(session.ssl, r);
  return session.established;
}

ssize_t TlsRead(TlsSession& session, char* out, size_t size, short& wanted) {
  wanted = 0;
  const int r = SSL_read(session.ssl, out, static_cast<int>(std::min<size_t>(size, INT_MAX)));
  if (r > 0) return r;
  if (SSL_get_error(session.ssl, r) == SSL_ERROR_ZERO_RETURN) return 0;
  wanted = Wanted(session.ssl, r);
  return -1;
}

ssize_t TlsWrite(TlsSession& session, const char* data, size_t size, short& wanted) {
  wanted = 0;
  const int r = SSL_write(session.ssl, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
  if (r > 0) return r;
  wanted = Wanted(session.ssl, r);
  return -1;
}

bool TlsPending(const TlsSession& session) { return SSL_pending(session.ssl) > 0; }

}  // namespace quendle::server
