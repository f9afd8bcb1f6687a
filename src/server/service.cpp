#include "server/service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "base/ascii.h"
#include "base/console.h"
#include "base/duration.h"
#include "base/escape.h"
#include "server/connection.h"
#include "server/http_server.h"
#include "server/openai_endpoint.h"
#include "server/platform.h"
#include "server/stream_transcription.h"
#include "server/transcription.h"
#include "server/wav_reader.h"

namespace quendle::server {
namespace {

constexpr const char* kJson = "application/json";

std::string ErrorJson(const std::string& message) { return ErrorBodyFor("", 0, message); }

// The refusal's body in the shape its path's clients read: OpenAI's under /v1/.
void AnswerError(httplib::Response& res, int status, const std::string& message,
                 std::string_view path = "") {
  res.status = status;
  res.set_content(ErrorBodyFor(path, status, message), kJson);
}

std::string DefaultErrorText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 411: return "a request body needs a Content-Length";
    case 413: return "upload too large";
    case 414: return "request URI too long";
    case 415: return "unsupported media type";
    case 431: return "request header fields too large";
    case 501: return "not implemented";
    case 503: return "service unavailable";
    default: return "HTTP status " + std::to_string(status);
  }
}

// A streamed request's figures for its log line: its share of the wait the user sees after
// letting go of the key, and its parts. Set by the handler, logged with its request on the same
// worker thread.
thread_local std::string stream_figures;

std::string StreamFigures(base::Duration last_piece, base::Duration finish,
                          const StreamFinishTimes& parts, base::Duration body_end_gap,
                          base::Duration cpu) {
  using base::FormatDuration;
  return ", " + FormatDuration(last_piece + finish) + " after the last audio (last piece " +
         FormatDuration(last_piece) + ", rest fed " + FormatDuration(parts.rest_fed) +
         ", final search " + FormatDuration(parts.final_search) + "; body ended " +
         FormatDuration(body_end_gap) + " after the last piece; CPU " + FormatDuration(cpu) +
         " in all)";
}

// One log line per request; LogLine escapes whatever the client put into the method or path.
void LogRequest(std::string_view method, std::string_view path, int status) {
  std::string line = std::string(method) + " " + std::string(path) + " " + std::to_string(status);
  if (const Connection* c = CurrentConnection()) {
    line += " " + base::FormatDuration(base::Clock::now() - c->RequestStarted());
  }
  line += stream_figures;
  stream_figures.clear();
  base::LogLine(line);
}

// A head that broke a limit is answered here, before the library reads any of it.
void RefuseHead(Connection& c, int status, const ConnectionLimits& limits) {
  const std::string message =
      status == 408 ? "the request head did not arrive within " +
                          base::FormatDuration(limits.head_time)
                    : "request head too large: at most " + std::to_string(limits.max_head_bytes) +
                          " bytes in at most " + std::to_string(limits.max_header_lines) +
                          " header lines";
  const std::string body = ErrorJson(message);
  c.SendRaw(std::string("HTTP/1.1 ") + std::to_string(status) +
            (status == 408 ? " Request Timeout" : " Request Header Fields Too Large") +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const std::string_view line = c.RequestLine();
  const size_t method_end = std::min(line.find(' '), line.size());
  std::string_view target = line.substr(std::min(method_end + 1, line.size()));
  target = target.substr(0, std::min({target.find(' '), target.find('?'), target.size()}));
  LogRequest(line.substr(0, method_end), target, status);
}

bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How the body is framed, checked before any of it is read: only an identity body with a
// length the service accepts, or chunked, is read at all.
std::optional<std::pair<int, std::string>> RefuseFraming(const httplib::Request& req,
                                                         size_t max_body_bytes) {
  const std::string encoding = req.get_header_value("Content-Encoding");
  if (req.has_header("Content-Encoding") && !base::EqualsNoCase(encoding, "identity")) {
    return {{415, "compressed request bodies are not accepted (Content-Encoding: " +
                      base::EscapeControls(encoding) + ")"}};
  }
  const bool has_length = req.has_header("Content-Length");
  if (req.has_header("Transfer-Encoding")) {
    const std::string transfer = req.get_header_value("Transfer-Encoding");
    if (!base::EqualsNoCase(transfer, "chunked")) {
      return {{501, "transfer encoding " + base::EscapeControls(transfer) + " is not supported"}};
    }
    if (has_length) return {{400, "a request may not have both Content-Length and chunks"}};
    return std::nullopt;
  }
  if (has_length) {
    const std::string length = req.get_header_value("Content-Length");
    if (req.get_header_value_count("Content-Length") != 1 || !IsDigits(length)) {
      return {{400, "invalid Content-Length"}};
    }
    if (std::stoull(length) > max_body_bytes) {
      return {{413, "upload too large: more than " + std::to_string(max_body_bytes) + " bytes"}};
    }
    return std::nullopt;
  }
  if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
    return {{411, DefaultErrorText(411)}};
  }
  return std::nullopt;
}

int StatusFor(const base::Error& e) {
  if (e.Is(ErrMalformedWav())) return 400;
  if (e.Is(ErrUnsupportedWav())) return 415;
  if (e.Is(ErrAudioTooLong())) return 413;
  if (e.Is(ErrDecodeStopped())) return 503;
  return 500;
}

// Nobody reads the answer of a client that has gone, or once the service is stopping.
KeepDecoding WhileWanted(const std::atomic<bool>& stop_requested) {
  const Connection* connection = CurrentConnection();
  return [&stop_requested, connection] {
    return !stop_requested && (connection == nullptr || !connection->PeerGone());
  };
}

ServiceConfig WithBodyLimit(ServiceConfig config) {
  config.connection.max_body_bytes = config.max_upload_bytes;
  return config;
}

}  // namespace

base::Result<std::unique_ptr<Service>> Service::Create(const ServiceConfig& config,
                                                       RecogniserPool& pool) {
  std::unique_ptr<Service> service(new Service(config, pool));
  auto refuse = [limits = service->config_.connection](Connection& c, int status) {
    RefuseHead(c, status, limits);
  };
  auto http = NewHttpServer({.cert_file = config.cert_file,
                             .key_file = config.key_file,
                             .limits = service->config_.connection,
                             .refuse = refuse},
                            service->stop_requested_);
  if (!http) return std::unexpected(http.error());
  service->http_ = std::move(*http);
  // An answer goes out as its head and then its body, two writes; with Nagle's algorithm the
  // body would wait for the client's delayed acknowledgement of the head, up to 40 ms.
  service->http_->set_tcp_nodelay(true);
  service->http_->new_task_queue = [threads = service->config_.connection_threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  service->Route();
  return service;
}

Service::Service(const ServiceConfig& config, RecogniserPool& pool)
    : config_(WithBodyLimit(config)), pool_(pool) {
  IgnoreBrokenPipes();
}

// A service whose server could not be set up has nothing to stop.
Service::~Service() {
  if (http_) Stop();
}

void Service::Route() {
  http_->set_payload_max_length(config_.max_upload_bytes);

  http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    // "streaming" tells the program that it may send a recording while it is captured.
    res.set_content(nlohmann::json{{"status", "ok"},
                                   {"recognisers", pool_.Size()},
                                   {"streaming", true}}
                        .dump(),
                    kJson);
  });

  http_->Post(kStreamPath, [this](const httplib::Request&, httplib::Response& res,
                                  const httplib::ContentReader& read) {
    const auto cpu_start = ThreadCpuTime();
    StreamTranscription stream(pool_.Acquire(), config_.max_audio_seconds);
    base::Status added;
    base::Duration last_piece{0};  // the work on the latest piece of audio
    base::Clock::time_point last_piece_done = base::Clock::now();
    // The body arrives as the recording is captured; each piece is decoded at once. The
    // connection bounds the whole body's time and the silence between pieces.
    const bool whole = read([&](const char* data, size_t length) {
      if (stop_requested_) return false;
      const auto arrived = base::Clock::now();
      added = stream.Add(std::string_view(data, length));
      last_piece_done = base::Clock::now();
      last_piece = last_piece_done - arrived;
      return added.has_value();
    });
    if (!added) {
      AnswerError(res, StatusFor(added.error()), added.error().Message());
      // The rest of the body is not read.
      if (Connection* c = CurrentConnection()) c->CloseAfterAnswer();
      return;
    }
    if (!whole) {
      // A limit (the error handler names it), a client that went away, or a stop.
      if (stop_requested_) {
        AnswerError(res, 503, "the service is stopping");
      } else {
        res.status = 400;
      }
      return;
    }
    const auto ended = base::Clock::now();
    auto answer = stream.Finish();
    stream_figures = StreamFigures(last_piece, base::Clock::now() - ended, stream.FinishTimes(),
                                   ended - last_piece_done, ThreadCpuTime() - cpu_start);
    if (!answer) {
      AnswerError(res, StatusFor(answer.error()), answer.error().Message());
      return;
    }
    res.set_content(answer->dump(), kJson);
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
    auto answer = TranscribeWav(req.get_file_value("audio").content, pool_,
                                config_.max_audio_seconds, WhileWanted(stop_requested_));
    if (!answer) {
      AnswerError(res, StatusFor(answer.error()), answer.error().Message());
      return;
    }
    res.set_content(answer->dump(), kJson);
  });

  RouteOpenAI(
      *http_,
      [this](std::string_view wav) {
        return TranscribeWav(wav, pool_, config_.max_audio_seconds, WhileWanted(stop_requested_));
      },
      StatusFor);

  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = RefuseFraming(req, config_.max_upload_bytes)) {
      AnswerError(res, refusal->first, refusal->second, req.path);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Every error answer gets a JSON body and ends the connection: its request may not have been
  // read whole. A body read that failed on a limit is answered for that limit.
  http_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (Connection* c = CurrentConnection()) {
      if (c->BodyTooLarge()) {
        AnswerError(res, 413,
                    "upload too large: more than " + std::to_string(config_.max_upload_bytes) +
                        " bytes",
                    req.path);
      } else if (c->BodyTimedOut()) {
        AnswerError(res, 408, "the request body did not arrive in time", req.path);
      }
      c->CloseAfterAnswer();
      res.set_header("Connection", "close");
    }
    if (res.body.empty()) AnswerError(res, res.status, DefaultErrorText(res.status), req.path);
  });
  http_->set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        AnswerError(res, 500, "internal error", req.path);
      });

  http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    LogRequest(req.method, req.path, res.status);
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
