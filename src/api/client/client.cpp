#include "api/client/client.h"

#include <algorithm>
#include <cstring>

#include "api/client/http_client.h"
#include "api/client/multipart_body.h"
#include "api/client/openai_request.h"
#include "api/client/openai_response.h"
#include "api/client/request_url.h"
#include "api/client/response_decoder.h"

namespace quendle::api::client {

base::Result<size_t> SpanAudioSource::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  if (offset >= bytes_.size()) return 0;
  const size_t n = std::min<size_t>(out.size(), bytes_.size() - static_cast<size_t>(offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

Client::Client(std::string baseURL, std::shared_ptr<HttpClient> http)
    : Client(std::move(baseURL), ServiceOptions{}, std::move(http)) {}

Client::Client(std::string baseURL, ServiceOptions options, std::shared_ptr<HttpClient> http)
    : BaseURL(std::move(baseURL)), HTTPClient(std::move(http)), Options(std::move(options)) {}

base::Result<TranscriptionResponse> Client::Transcribe(const AudioSource& audio) const {
  const bool openAI = Options.API == TranscriptionAPI::OpenAI;
  const std::string url = BaseURL + (openAI ? kOpenAIPath : "/transcribe");

  auto boundary = MultipartBody::NewBoundary();
  if (!boundary) return base::Wrapped("failed to create form file", boundary.error());
  // The body streams the recording as it stands rather than copying it into a buffer.
  const MultipartBody body = openAI ? MultipartBody(std::move(*boundary), audio, OpenAIFile(),
                                                    OpenAIFields(Options))
                                    : MultipartBody(std::move(*boundary), audio);

  if (auto usable = CheckRequestURL(url); !usable) {
    return base::Wrapped("failed to create request", usable.error());
  }
  HttpPost post;
  post.URL = url;
  post.ContentType = body.ContentType();
  post.Body = &body;
  post.Timeout = exchangeLimit_;
  post.HandshakeTimeout = handshakeLimit_;
  post.CAFile = Options.CAFile;
  if (openAI) {
    post.BearerToken = Options.APIKey;
    post.ReadBodyStatus = HttpPost::kAnyStatus;  // a refusal's body says why
  }

  auto response = HTTPClient->Post(post);
  if (body.AudioError()) return base::Wrapped("failed to copy audio", *body.AudioError());
  if (!response) return base::Wrapped("failed to do request", response.error());
  if (response->StatusCode != 200) {
    return base::Fail("failed to transcribe: " +
                      (openAI ? OpenAIRefusalText(response->Status, response->Body, Options.APIKey)
                              : response->Status));
  }
  if (response->BodyError) return base::Wrapped("failed to decode response", *response->BodyError);

  auto decoded = openAI ? DecodeOpenAIResponse(response->Body)
                        : DecodeTranscriptionResponse(response->Body);
  if (!decoded) return base::Wrapped("failed to decode response", decoded.error());
  return decoded;
}

}  // namespace quendle::api::client
