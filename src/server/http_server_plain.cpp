#include <httplib.h>

#include "server/http_server.h"

namespace quendle::server {

base::Result<std::unique_ptr<httplib::Server>> NewHttpServer(const std::string& cert_file,
                                                            const std::string& key_file) {
  if (cert_file.empty() && key_file.empty()) return std::make_unique<httplib::Server>();
  return base::Wrapped("failed to set up HTTPS",
                       base::Error("this build of quendle-transcribe has no TLS; serve plain "
                                   "HTTP on a loopback address instead"));
}

}  // namespace quendle::server
