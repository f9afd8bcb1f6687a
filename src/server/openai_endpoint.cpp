#include "server/openai_endpoint.h"

#include <httplib.h>

namespace quendle::server {
namespace {

constexpr const char* kJson = "application/json";

std::string Dump(const nlohmann::json& value) {
  // Replaces bytes that are not UTF-8 instead of throwing: a refusal must never become a 500.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// OpenAI's error object: a client's refusals are "invalid_request_error", the service's own
// failures "server_error"; `param` names the field at fault, when one is.
std::string OpenAIErrorJson(int status, const std::string& message, const std::string& param) {
  const char* type = status >= 500 ? "server_error" : "invalid_request_error";
  return Dump({{"error",
                {{"message", message},
                 {"type", type},
                 {"param", param.empty() ? nlohmann::json(nullptr) : nlohmann::json(param)},
                 {"code", nullptr}}}});
}

void Refuse(httplib::Response& res, int status, const std::string& message,
            const std::string& param = "") {
  res.status = status;
  res.set_content(OpenAIErrorJson(status, message, param), kJson);
}

}  // namespace

std::string ErrorBodyFor(std::string_view path, int status, const std::string& message) {
  if (path.starts_with("/v1/")) return OpenAIErrorJson(status, message, "");
  return Dump({{"error", message}});
}

void RouteOpenAI(httplib::Server& server, TranscribeUpload transcribe, StatusForError statusFor) {
  server.Post(kOpenAIPath, [transcribe = std::move(transcribe), statusFor = std::move(statusFor)](
                               const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data()) {
      return Refuse(res, 415, "expected a multipart/form-data upload");
    }
    if (!req.has_file("file")) {
      return Refuse(res, 400, "the form has no part named \"file\"", "file");
    }
    const std::string format =
        req.has_file("response_format") ? req.get_file_value("response_format").content : "json";
    if (format != "json" && format != "text") {
      return Refuse(res, 400,
                    "response_format \"" + format + "\" is not supported: use json or text",
                    "response_format");
    }
    const std::string language =
        req.has_file("language") ? req.get_file_value("language").content : "";
    if (!language.empty() && language != "en") {
      return Refuse(res, 400,
                    "language \"" + language +
                        "\" is not supported: the recogniser knows English (en) only",
                    "language");
    }

    auto answer = transcribe(req.get_file_value("file").content);
    if (!answer) return Refuse(res, statusFor(answer.error()), answer.error().Message(), "file");
    const std::string text = answer->value("text", "");
    if (format == "text") {
      res.set_content(text, "text/plain; charset=utf-8");
    } else {
      res.set_content(Dump({{"text", text}}), kJson);
    }
  });
}

}  // namespace quendle::server
