// The service's HTTP server object: plain HTTP, or HTTPS with a PEM certificate and key where
// the build has TLS (http_server_tls.cpp with OpenSSL; http_server_plain.cpp, for builds
// without OpenSSL such as Windows, serves plain HTTP only and refuses a certificate).
#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace httplib {
class Server;
}

namespace quendle::server {

// Both names empty: plain HTTP. Both given: HTTPS.
base::Result<std::unique_ptr<httplib::Server>> NewHttpServer(const std::string& cert_file,
                                                            const std::string& key_file);

}  // namespace quendle::server
