#include "api/client/openai_request.h"

namespace quendle::api::client {

FormFile OpenAIFile() {
  return {.Name = "file", .FileName = "audio.wav", .ContentType = "audio/wav"};
}

std::vector<FormField> OpenAIFields(const ServiceOptions& options) {
  std::vector<FormField> fields = {{"model", options.Model}, {"response_format", "json"}};
  if (!options.Language.empty()) fields.push_back({"language", options.Language});
  return fields;
}

}  // namespace quendle::api::client
