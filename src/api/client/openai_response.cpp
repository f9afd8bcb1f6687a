#include "api/client/openai_response.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace quendle::api::client {
namespace {

// A refusal's message goes into one log line: long enough for any real message, short enough
// that a server cannot flood the log.
constexpr size_t kMaxMessageBytes = 300;

std::string ErrorMessage(std::string_view body) {
  const auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return "";
  const auto error = value.find("error");
  if (error == value.end()) return "";
  if (error->is_string()) return error->get<std::string>();
  if (!error->is_object()) return "";
  const auto message = error->find("message");
  return message != error->end() && message->is_string() ? message->get<std::string>() : "";
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (text.size() > kMaxMessageBytes) {
    text = base::ValidUtf8(text.substr(0, kMaxMessageBytes)) + "...";
  }
  return text;
}

void Redact(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "xxxxx");
  }
}

}  // namespace

std::string OpenAIRefusalText(const std::string& status, std::string_view body,
                              const std::string& secret) {
  std::string message = ErrorMessage(body);
  // Redacted before it is cut, so a cut cannot leave a readable piece of the key behind.
  Redact(message, secret);
  message = OneLine(std::move(message));
  return message.empty() ? status : status + ": " + message;
}

}  // namespace quendle::api::client
