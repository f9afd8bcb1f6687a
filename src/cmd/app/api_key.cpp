#include "cmd/app/api_key.h"

#include <QCoreApplication>

#include <iostream>
#include <string_view>

#include "app/state.h"
#include "base/console.h"
#include "toolkit/credential_store.h"

namespace quendle::cmd {
namespace {

constexpr std::string_view kSetOption = "--set-api-key";
constexpr std::string_view kClearOption = "--clear-api-key";

// The first line of standard input without its line end and surrounding blanks.
std::string ReadKeyLine() {
  std::string line;
  std::getline(std::cin, line);
  const size_t first = line.find_first_not_of(" \t\r");
  const size_t last = line.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

int Fail(const std::string& message) {
  base::LogLine(message);
  return 1;
}

}  // namespace

std::optional<int> RunKeyCommand(int argc, char** argv) {
  if (argc != 2 || (argv[1] != kSetOption && argv[1] != kClearOption)) return std::nullopt;
  // The credential store answers through Qt's event loop; no window is needed.
  QCoreApplication qtApp(argc, argv);

  if (argv[1] == kClearOption) {
    if (auto deleted = toolkit::DeleteCredential(toolkit::kTranscriptionKeyName); !deleted) {
      return Fail(deleted.error().Message());
    }
    base::PrintLine("The API key is removed from the system's credential store.");
    return 0;
  }
  const std::string key = ReadKeyLine();
  if (key.empty()) return Fail("failed to store the API key: standard input held no key");
  if (auto written = toolkit::WriteCredential(toolkit::kTranscriptionKeyName, key); !written) {
    return Fail(written.error().Message());
  }
  base::PrintLine("The API key is stored in the system's credential store.");
  return 0;
}

std::string TranscriptionKeyForStart(const app::State& state) {
  if (state.TranscriptionOptions().API != api::client::TranscriptionAPI::OpenAI) return "";
  auto key = toolkit::ReadCredential(toolkit::kTranscriptionKeyName);
  if (!key) {
    base::LogLine(key.error().Message());
    return "";
  }
  return key->value_or("");
}

}  // namespace quendle::cmd
