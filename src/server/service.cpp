#include "server/service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "base/console.h"
#include "base/duration.h"
#include "server/http_server.h"
#include "server/platform.h"
#include "server/transcription.h"
#include "server/wav_reader.h"

namespace quendle::server {
namespace {

constexpr const char* kJson = "application/json";

void AnswerError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", message}}.dump(), kJson);
}

std::string DefaultErrorText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 413: return "upload too large";
    case 414: return "request URI too long";
    case 415: return "unsupported media type";
    default: return "HTTP status " + std::to_string(status);
  }
}

// The request path as it goes into the log: control characters (a decoded %0A) could forge
// extra log lines.
std::string LoggablePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// Start time of the request that this worker thread is handling, for the log line. Set when
// routing begins; requests rejected before routing (a broken request line) log no duration.
struct RequestClock {
  const httplib::Request* request = nullptr;
  base::Clock::time_point started;
};
thread_local RequestClock request_clock;

}  // namespace

base::Result<std::unique_ptr<Service>> Service::Create(const ServiceConfig& config,
                                                       RecogniserPool& pool) {
  auto http = NewHttpServer(config.cert_file, config.key_file);
  if (!http) return std::unexpected(http.error());
  std::unique_ptr<Service> service(new Service(std::move(*http), pool));
  service->Route(config.max_upload_bytes);
  return service;
}

Service::Service(std::unique_ptr<httplib::Server> http, RecogniserPool& pool)
    : http_(std::move(http)), pool_(pool) {
  IgnoreBrokenPipes();
}

Service::~Service() { Stop(); }

void Service::Route(size_t max_upload_bytes) {
  http_->set_payload_max_length(max_upload_bytes);

  http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"status", "ok"}, {"recognisers", pool_.Size()}}.dump(), kJson);
  });

  http_->Post("/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data()) {
      AnswerError(res, 415, "expected a multipart/form-data upload");
      return;
    }
    if (!req.has_file("audio")) {
      AnswerError(res, 400, "the form has no part named \"audio\"");
      return;
    }
    auto answer = TranscribeWav(req.get_file_value("audio").content, pool_);
    if (!answer) {
      const base::Error& e = answer.error();
      int status = e.Is(ErrMalformedWav()) ? 400 : e.Is(ErrUnsupportedWav()) ? 415 : 500;
      AnswerError(res, status, e.Message());
      return;
    }
    res.set_content(answer->dump(), kJson);
  });

  // Answers that the library makes itself (404, 413, a broken form) get a JSON body too.
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) AnswerError(res, res.status, DefaultErrorText(res.status));
  });
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        AnswerError(res, 500, "internal error");
      });

  http_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    request_clock = {&req, base::Clock::now()};
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::string line = LoggablePath(req.method) + " " + LoggablePath(req.path) + " " + std::to_string(res.status);
    if (request_clock.request == &req) {
      line += " " + base::FormatDuration(base::Clock::now() - request_clock.started);
    }
    request_clock = {};
    base::LogLine(line);
  });
}

base::Result<int> Service::Bind(const std::string& address, int port) {
  if (port == 0) {
    int bound = http_->bind_to_any_port(address);
    if (bound <= 0) {
      return base::Wrapped("failed to listen",
                           base::Error("cannot bind " + address + ": " + LastSocketErrorText()));
    }
    return bound;
  }
  if (!http_->bind_to_port(address, port)) {
    return base::Wrapped("failed to listen",
                         base::Error("cannot bind " + address + ":" + std::to_string(port) + ": " +
                                     LastSocketErrorText()));
  }
  return port;
}

base::Status Service::Run() {
  in_run_ = true;
  if (stop_requested_) {
    in_run_ = false;
    return {};
  }
  bool served = http_->listen_after_bind();
  in_run_ = false;
  if (!served) return base::Fail("failed to serve: the listener stopped");
  return {};
}

void Service::Stop() {
  if (stop_requested_.exchange(true)) return;
  // The library ignores a stop that comes before its accept loop is running, so wait for the
  // loop when Run has begun. A Run that begins after this point sees stop_requested_.
  while (in_run_ && !http_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  http_->stop();
}

}  // namespace quendle::server
