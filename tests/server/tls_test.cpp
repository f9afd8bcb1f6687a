#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <string>

#include "service_fixture.h"
#include "speech.h"

namespace quendle::server {
namespace {

using testing::RunningService;
using testing::TempDir;

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
struct SelfSigned {
  SelfSigned() {
    cert = (dir.Path() / "cert.pem").string();
    key = (dir.Path() / "key.pem").string();
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                       "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                       "' 2>/dev/null";
    made = std::system(make.c_str()) == 0;
  }
  TempDir dir;
  std::string cert, key;
  bool made = false;
};

TEST(Tls, ServesHttpsWithTheGivenCertificate) {
  SelfSigned pem;
  ASSERT_TRUE(pem.made);
  RunningService service({.cert_file = pem.cert, .key_file = pem.key});

  httplib::SSLClient client("127.0.0.1", service.Port());
  client.set_ca_cert_path(pem.cert);
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/health");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);

  // Plain HTTP to the TLS port gets no answer.
  httplib::Client plain("127.0.0.1", service.Port());
  plain.set_read_timeout(10, 0);
  EXPECT_FALSE(plain.Get("/health"));
}

TEST(Tls, UnusableCertificateIsAStartupError) {
  SelfSigned pem;
  ASSERT_TRUE(pem.made);
  for (const auto& [cert, key] : {std::pair{pem.cert, pem.cert}, {pem.cert + ".missing", pem.key}}) {
    auto service = Service::Create({.cert_file = cert, .key_file = key}, testing::SharedPool());
    ASSERT_FALSE(service.has_value()) << cert << " " << key;
    EXPECT_NE(service.error().Message().find("failed to set up HTTPS"), std::string::npos);
  }
}

}  // namespace
}  // namespace quendle::server
