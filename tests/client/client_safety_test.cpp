// Where the recording may go: plain http only to loopback, certificates verified, proxies
// from the environment honoured.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <cstdlib>
#include <filesystem>

#include "api/client/client.h"
#include "api/client/request_url.h"
#include "local_servers.h"
#include "test_audio.h"

namespace quendle::api::client {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FakeWav;
using testing::HttpServer;
using testing::RawServer;
using testing::ScopedEnv;

// No proxy variable of the machine may steer these tests.
struct NoProxies {
  ScopedEnv vars[6] = {{"http_proxy", nullptr},  {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr},
                       {"no_proxy", nullptr},    {"NO_PROXY", nullptr},    {"ALL_PROXY", nullptr}};
};

TEST(ClientURL, WhichBaseURLsMayBeUsed) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://transcribe.example.com/transcribe", true},
      {"http://127.0.0.1:7870/transcribe", true},
      {"http://127.200.3.4/transcribe", true},
      {"http://localhost:7870/transcribe", true},
      {"HTTP://LOCALHOST/transcribe", true},
      {"http://[::1]:7870/transcribe", true},
      {"http://[::ffff:127.0.0.1]/transcribe", true},
      {"http://example.com/transcribe", false},
      {"http://192.168.1.5:7870/transcribe", false},
      {"http://128.0.0.1/transcribe", false},
      {"http://[::2]/transcribe", false},
      {"http://localhost.example.com/transcribe", false},
      {"ftp://127.0.0.1/transcribe", false},
      {"file:///etc/transcribe", false},
      {"127.0.0.1:7870/transcribe", false},
      {"/transcribe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRequestURL(c.url).has_value(), c.allowed) << c.url;
  }
}

TEST(ClientURL, RefusedURLFailsBeforeAnythingIsSent) {
  NoProxies clean;
  // Were anything sent, it would go to this proxy.
  RawServer proxy([](RawServer& s, int fd) { s.ReadRequest(fd); });
  ScopedEnv viaProxy("http_proxy", proxy.URL().c_str());
  struct Case {
    const char* baseURL;
    const char* message;
  } cases[] = {
      {"http://transcribe.example.com",
       "failed to create request: plain http:// is allowed only for a loopback host, not "
       "\"transcribe.example.com\" in \"http://transcribe.example.com/transcribe\": use https://"},
      {"http://10.1.2.3:7870",
       "failed to create request: plain http:// is allowed only for a loopback host, not "
       "\"10.1.2.3\" in \"http://10.1.2.3:7870/transcribe\": use https://"},
      {"ftp://127.0.0.1",
       "failed to create request: unsupported scheme \"ftp\" in \"ftp://127.0.0.1/transcribe\": "
       "use https://"},
      {"no scheme", "failed to create request: parse \"no scheme/transcribe\": *"},
  };
  const auto wav = FakeWav(100);
  for (const Case& c : cases) {
    auto response = Client(c.baseURL).Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value()) << c.baseURL;
    const std::string want = c.message;
    if (want.back() == '*') {
      EXPECT_THAT(response.error().Message(), StartsWith(want.substr(0, want.size() - 1)));
    } else {
      EXPECT_EQ(response.error().Message(), want);
    }
  }
  EXPECT_TRUE(proxy.Requests().empty());
}

// The first IPv4 address of this machine that is not loopback, or "".
std::string NonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (!IsLoopbackAddress(text)) found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(ClientURL, RedirectMayNotCarryTheRecordingOffLoopbackInTheClear) {
  NoProxies clean;
  const std::string address = NonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
  // One server on every address: loopback for the start, the outside address for the redirect.
  auto http = std::make_unique<httplib::Server>();
  httplib::Server& raw = *http;
  std::atomic<bool> leaked{false};
  raw.Post("/transcribe", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr.rfind("127.", 0) != 0) leaked = true;
    const std::string port = std::to_string(req.local_port);
    res.set_redirect("http://" + address + ":" + port + "/transcribe", 307);
  });
  raw.set_keep_alive_max_count(1);
  const int port = raw.bind_to_any_port("0.0.0.0");
  ASSERT_GT(port, 0);
  std::thread serving([&] { raw.listen_after_bind(); });

  const auto wav = FakeWav(100);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto response = Client(base).Transcribe(SpanAudioSource(wav));
  while (!raw.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  raw.stop();
  serving.join();

  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().Message(),
            "failed to do request: Post \"" + base + "/transcribe\": refusing to send the "
            "recording over plain http to " + address + ", which is not a loopback address");
  EXPECT_FALSE(leaked);
}

// A self-signed certificate for 127.0.0.1, made for this run in a temporary folder.
class SelfSignedCert {
 public:
  SelfSignedCert() {
    char pattern[] = "/tmp/quendle-client-tls-XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " + Key() + " -out " + Cert() +
        " >/dev/null 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~SelfSignedCert() { std::filesystem::remove_all(dir_); }
  bool Ok() const { return ok_; }
  std::string Cert() const { return dir_ + "/cert.pem"; }
  std::string Key() const { return dir_ + "/key.pem"; }

 private:
  std::string dir_;
  bool ok_ = false;
};

TEST(ClientTLS, SelfSignedServerIsRefusedWithTheVerificationError) {
  NoProxies clean;
  SelfSignedCert cert;
  ASSERT_TRUE(cert.Ok()) << "openssl could not make a test certificate";
  HttpServer server(std::make_unique<httplib::SSLServer>(cert.Cert().c_str(), cert.Key().c_str()));
  server.Handle("POST", "/transcribe", [](const auto&, auto& res) { res.set_content("{}", "application/json"); });
  server.Start();
  ASSERT_THAT(server.URL(), StartsWith("https://"));

  const auto wav = FakeWav(100);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().Message(), "failed to do request: Post \"" + server.URL() +
                                            "/transcribe\": SSL certificate problem: "
                                            "self-signed certificate");
  EXPECT_TRUE(server.Seen().empty());
}

TEST(ClientProxy, HttpsRequestGoesThroughTheProxyFromEitherVariable) {
  const char* const names[] = {"HTTPS_PROXY", "https_proxy"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    NoProxies clean;
    // The proxy answers the tunnel request itself and refuses it.
    RawServer proxy([](RawServer& s, int fd) {
      if (s.ReadRequest(fd)) {
        RawServer::WriteAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      }
    });
    ScopedEnv viaProxy(name, proxy.URL().c_str());
    const auto wav = FakeWav(100);
    Client client("https://transcription.invalid");
    client.SetExchangeLimit(std::chrono::seconds(10));
    auto response = client.Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().Message(),
              "failed to do request: Post \"https://transcription.invalid/transcribe\": CONNECT "
              "tunnel failed, response 502");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_THAT(proxy.Requests()[0].Head, StartsWith("CONNECT transcription.invalid:443 HTTP/1.1\r\n"));
  }
}

TEST(ClientProxy, NoProxyExemptsAHostAndLoopbackIsNeverProxied) {
  NoProxies clean;
  RawServer proxy([](RawServer& s, int fd) { s.ReadRequest(fd); });
  ScopedEnv viaProxy("HTTPS_PROXY", proxy.URL().c_str());
  ScopedEnv plainViaProxy("http_proxy", proxy.URL().c_str());
  ScopedEnv exempt("NO_PROXY", "transcription.invalid");

  const auto wav = FakeWav(100);
  Client remote("https://transcription.invalid");
  remote.SetExchangeLimit(std::chrono::seconds(10));
  auto direct = remote.Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(direct.has_value());
  EXPECT_THAT(direct.error().Message(), HasSubstr("Could not resolve host: transcription.invalid"));

  HttpServer local;
  local.Handle("POST", "/transcribe", [](const auto&, auto& res) {
    res.set_content(R"({"text":"local"})", "application/json");
  });
  local.Start();
  auto response = Client(local.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "local");
  EXPECT_TRUE(proxy.Requests().empty());
}

}  // namespace
}  // namespace quendle::api::client
