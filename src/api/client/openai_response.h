// How an OpenAI-compatible service's refusal is shown. Its body is {"error": {"message": ...}}
// (some servers send "error" as a plain string); anything else shows the status alone.
#pragma once

#include <string>
#include <string_view>

namespace quendle::api::client {

// "401 Unauthorized: Incorrect API key provided". The message is put on one line and cut to a
// readable length, and `secret` (the API key), should a server echo it, becomes "xxxxx".
std::string OpenAIRefusalText(const std::string& status, std::string_view body,
                              const std::string& secret);

}  // namespace quendle::api::client
