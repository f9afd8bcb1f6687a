#include <httplib.h>

#include "server/http_server.h"

namespace quendle::server {

base::Result<std::unique_ptr<httplib::Server>> NewHttpServer(const std::string& cert_file,
                                                            const std::string& key_file) {
  if (cert_file.empty() && key_file.empty()) return std::make_unique<httplib::Server>();
  auto tls = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
  if (!tls->is_valid()) {
    return base::Wrapped("failed to set up HTTPS", base::Error("cannot use certificate " +
                                                               cert_file + " with key " + key_file));
  }
  return tls;
}

}  // namespace quendle::server
