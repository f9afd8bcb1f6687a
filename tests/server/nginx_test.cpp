// The service behind Debian's nginx, as a team would run it: nginx terminates TLS with HTTP/2
// in front of two quendle-transcribe instances on loopback, with a certificate authority made
// by this test and trusted only by this test's client (through its CA file setting). The
// program's client verifies the certificate, speaks HTTP/2, keeps one connection across
// recordings, and names certificate failures in libcurl's words.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/client/client.h"
#include "service_fixture.h"
#include "speech.h"

extern char** environ;

namespace quendle::server {
namespace {

using testing::ReadFile;
using testing::RunningService;
using testing::TempDir;

const std::filesystem::path kHere = QUENDLE_NGINX_TEST_DIR;

// A port that nothing listens on right now (the kernel's choice for port 0).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// nginx as this test's own process: its own prefix, configuration, pid and logs in `dir`.
class Nginx {
 public:
  Nginx(const std::filesystem::path& dir, int service1, int service2) : dir_(dir) {
    if (std::system(("bash '" + (kHere / "make_test_ca.sh").string() + "' '" + dir.string() + "'")
                        .c_str()) != 0) {
      throw std::runtime_error("making the test CA failed");
    }
    // A port taken between FreePort and nginx's bind makes nginx exit; try again then.
    for (int attempt = 0; attempt < 5 && !Ready(); ++attempt) {
      port_ = FreePort();
      expiredPort_ = FreePort();
      std::string conf = ReadFile(kHere / "nginx.conf.in");
      conf = Replaced(conf, "@PREFIX@", dir.string());
      conf = Replaced(conf, "@CERTS@", dir.string());
      conf = Replaced(conf, "@PORT@", std::to_string(port_));
      conf = Replaced(conf, "@EXPIRED_PORT@", std::to_string(expiredPort_));
      conf = Replaced(conf, "@SERVICE1@", std::to_string(service1));
      conf = Replaced(conf, "@SERVICE2@", std::to_string(service2));
      conf = Replaced(conf, "@USER@", geteuid() == 0 ? "root" : "nobody");
      std::ofstream(dir / "nginx.conf") << conf;
      Start();
    }
    if (!Ready()) throw std::runtime_error("nginx did not start: " + ReadFile(dir / "error.log"));
  }
  ~Nginx() {
    if (pid_ > 0) {
      kill(pid_, SIGQUIT);  // graceful: the master ends its worker and exits
      waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }
  int ExpiredPort() const { return expiredPort_; }
  std::filesystem::path CAFile() const { return dir_ / "ca.pem"; }
  std::vector<std::string> AccessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "access.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  void Start() {
    std::vector<std::string> args = {"/usr/sbin/nginx",         "-p", dir_.string(), "-c",
                                     (dir_ / "nginx.conf").string(), "-e",
                                     (dir_ / "error.log").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Up when the pid file is written; gone when it exited (a port was taken).
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (std::filesystem::exists(dir_ / "nginx.pid")) return;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bool Ready() const { return pid_ > 0; }

  std::filesystem::path dir_;
  int port_ = 0, expiredPort_ = 0;
  pid_t pid_ = -1;
};

class NginxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    first_ = new RunningService();
    second_ = new RunningService();
    nginx_ = new Nginx(dir_->Path(), first_->Port(), second_->Port());
    hello_world_ = new std::string(testing::SpeakWav("hello world"));
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete second_;
    delete first_;
    delete dir_;
    delete hello_world_;
  }

  static api::client::ServiceOptions Options(api::client::TranscriptionAPI api,
                                             bool trustTestCA = true) {
    api::client::ServiceOptions options;
    options.API = api;
    if (trustTestCA) options.CAFile = nginx_->CAFile().string();
    return options;
  }
  static api::client::SpanAudioSource HelloWorld() {
    return api::client::SpanAudioSource(
        {reinterpret_cast<const uint8_t*>(hello_world_->data()), hello_world_->size()});
  }

  static TempDir* dir_;
  static RunningService *first_, *second_;
  static Nginx* nginx_;
  static std::string* hello_world_;
};
TempDir* NginxTest::dir_ = nullptr;
RunningService* NginxTest::first_ = nullptr;
RunningService* NginxTest::second_ = nullptr;
Nginx* NginxTest::nginx_ = nullptr;
std::string* NginxTest::hello_world_ = nullptr;

TEST_F(NginxTest, BothFormsOverHttp2OnOneConnection) {
  const std::string url = "https://localhost:" + std::to_string(nginx_->Port());
  const size_t before = nginx_->AccessLog().size();
  // One client, as in the program: four recordings, two in each form.
  for (auto api : {api::client::TranscriptionAPI::Quendle, api::client::TranscriptionAPI::OpenAI}) {
    const api::client::Client client(url, Options(api));
    for (int recording = 0; recording < 2; ++recording) {
      auto response = client.Transcribe(HelloWorld());
      ASSERT_TRUE(response.has_value()) << response.error().Message();
      EXPECT_EQ(response->Text, "hello world");
    }
  }

  const std::vector<std::string> log = nginx_->AccessLog();
  ASSERT_EQ(log.size(), before + 4);
  const std::regex line(
      "(\\S+) connection=([0-9]+) request=([0-9]+) upstream=127\\.0\\.0\\.1:([0-9]+) status=200");
  std::set<std::string> connections, upstreams;
  for (size_t i = before; i < log.size(); ++i) {
    std::cout << "nginx access log: " << log[i] << "\n";  // the negotiated protocol, shown
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log[i], m, line)) << log[i];
    EXPECT_EQ(m[1], "HTTP/2.0") << log[i];
    EXPECT_EQ(m[3], std::to_string(i - before + 1)) << "the n-th request of one connection";
    connections.insert(m[2]);
    upstreams.insert(m[4]);
  }
  EXPECT_EQ(connections.size(), 1u) << "every recording reused the first connection";
  EXPECT_EQ(upstreams, (std::set<std::string>{std::to_string(first_->Port()),
                                              std::to_string(second_->Port())}))
      << "both instances answered";
}

TEST_F(NginxTest, CertificateFailuresAreNamed) {
  const std::string port = std::to_string(nginx_->Port());
  const std::string expiredPort = std::to_string(nginx_->ExpiredPort());
  struct Case {
    const char* name;
    std::string url;
    bool trustTestCA;
    std::string error;
  };
  const Case cases[] = {
      {"an authority the client was not told to trust", "https://localhost:" + port, false,
       "failed to do request: Post \"https://localhost:" + port +
           "/transcribe\": SSL certificate problem: unable to get local issuer certificate"},
      {"a host name the certificate does not name", "https://127.0.0.1:" + port, true,
       "failed to do request: Post \"https://127.0.0.1:" + port +
           "/transcribe\": SSL: no alternative certificate subject name matches target host "
           "name '127.0.0.1'"},
      {"an expired certificate", "https://localhost:" + expiredPort, true,
       "failed to do request: Post \"https://localhost:" + expiredPort +
           "/transcribe\": SSL certificate problem: certificate has expired"},
  };
  for (const Case& c : cases) {
    auto response = api::client::Client(
                        c.url, Options(api::client::TranscriptionAPI::Quendle, c.trustTestCA))
                        .Transcribe(HelloWorld());
    ASSERT_FALSE(response.has_value()) << c.name;
    EXPECT_EQ(response.error().Message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace quendle::server
