#include "local_servers.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace quendle::api::client::testing {

HttpServer::HttpServer(std::unique_ptr<httplib::Server> server)
    : server_(server ? std::move(server) : std::make_unique<httplib::Server>()),
      scheme_(dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr ? "https" : "http") {}

HttpServer::~HttpServer() {
  if (thread_.joinable()) {
    // stop() only acts on a running server; wait for the listen loop to have started.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    thread_.join();
  }
}

void HttpServer::Handle(const std::string& method, const std::string& path,
                        std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  // httplib parses a form body into req.files; tests that need the raw bytes use RawServer.
  auto recorded = [this, handler](const httplib::Request& req, httplib::Response& res) {
    Record(req);
    handler(req, res);
  };
  if (method == "POST") {
    server_->Post(path, recorded);
  } else {
    server_->Get(path, recorded);
  }
}

void HttpServer::Record(const httplib::Request& req) {
  std::lock_guard lock(seenMutex_);
  seen_.push_back(SeenRequest{req.method, req.path, req.body, req.headers});
}

void HttpServer::Start() {
  // One request per connection: a kept-alive connection would hold up the server's stop.
  server_->set_keep_alive_max_count(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string HttpServer::URL() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> HttpServer::Seen() const {
  std::lock_guard lock(seenMutex_);
  return seen_;
}

RawServer::RawServer(Serve serve) : serve_(std::move(serve)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("raw test server cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      serve_(*this, fd);
      close(fd);
    }
  });
}

RawServer::~RawServer() {
  stopping_ = true;
  thread_.join();
  close(listenFd_);
}

std::vector<RawRequest> RawServer::Requests() const {
  std::lock_guard lock(requestsMutex_);
  return requests_;
}

std::optional<RawRequest> RawServer::ReadRequest(int fd) {
  RawRequest req;
  char c;
  while (req.Head.size() < 65536 && req.Head.find("\r\n\r\n") == std::string::npos) {
    if (!WaitReadable(fd) || read(fd, &c, 1) != 1) return std::nullopt;
    req.Head += c;
  }
  std::smatch m;
  if (std::regex_search(req.Head, m, std::regex("\r\nContent-Length: *(\\d+)", std::regex::icase)) &&
      !ReadBody(fd, std::stoul(m[1]), req.Body)) {
    return std::nullopt;
  }
  std::lock_guard lock(requestsMutex_);
  requests_.push_back(req);
  return req;
}

bool RawServer::WaitReadable(int fd) const {
  for (int waited = 0; waited < 5000 && !stopping_; waited += 20) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 20);
    if (ready != 0) return ready > 0;
  }
  return false;
}

bool RawServer::ReadBody(int fd, size_t n, std::string& out) {
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    if (!WaitReadable(fd)) return false;
    const ssize_t got = read(fd, out.data() + done, n - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

void RawServer::WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace quendle::api::client::testing

namespace quendle::api::client::testing {

std::string RawRequest::Boundary() const {
  std::smatch m;
  if (std::regex_search(Head, m, std::regex("\r\nContent-Type: multipart/form-data; boundary=([^\r]*)\r\n"))) {
    return m[1];
  }
  return "";
}

}  // namespace quendle::api::client::testing
