#include <httplib.h>

#include "server/http_server.h"

namespace quendle::server {

base::Result<std::unique_ptr<httplib::Server>> NewTlsServer(const HttpServerConfig&,
                                                           const std::atomic<bool>&) {
  return base::Wrapped("failed to set up HTTPS",
                       base::Error("this build of quendle-transcribe has no TLS; serve plain "
                                   "HTTP on a loopback address instead"));
}

}  // namespace quendle::server
