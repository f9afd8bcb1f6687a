#include "api/client/request_url.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "base/ascii.h"

namespace quendle::api::client {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

CurlText GetPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
  return CurlText(text);
}


}  // namespace

std::string RedactedURL(std::string_view url) {
  // The last '@' anywhere: a password may hold an unencoded '/', '?' or '#', and hiding too
  // much of a malformed URL is better than showing a secret.
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const size_t schemeEnd = url.find("://");
  const size_t authority = schemeEnd < at ? schemeEnd + 3 : 0;
  return std::string(url.substr(0, authority)) + "xxxxx" + std::string(url.substr(at));
}

bool IsLoopbackAddress(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6.s6_addr, kLoopback, 16) == 0) return true;
    return std::memcmp(v6.s6_addr, kMappedPrefix, 12) == 0 && v6.s6_addr[12] == 127;
  }
  return false;
}

base::Status CheckRequestURL(const std::string& url) {
  const std::string shown = RedactedURL(url);
  const std::string context = "parse \"" + shown + "\"";
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return base::Wrapped(context, base::Error("out of memory"));
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return base::Wrapped(context, base::Error(curl_url_strerror(rc)));

  const CurlText scheme = GetPart(parsed.get(), CURLUPART_SCHEME);
  const CurlText host = GetPart(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host || host.get()[0] == '\0') {
    return base::Wrapped(context, base::Error("no host in the URL"));
  }
  if (base::EqualsNoCase(scheme.get(), "https")) return {};
  if (!base::EqualsNoCase(scheme.get(), "http")) {
    return base::Fail("unsupported scheme \"" + std::string(scheme.get()) + "\" in \"" + shown +
                      "\": use https://");
  }
  std::string_view hostText = host.get();
  if (hostText.size() > 2 && hostText.front() == '[' && hostText.back() == ']') {
    hostText = hostText.substr(1, hostText.size() - 2);
  }
  if (base::EqualsNoCase(hostText, "localhost") || IsLoopbackAddress(hostText)) return {};
  return base::Fail("plain http:// is allowed only for a loopback host, not \"" +
                    std::string(host.get()) + "\" in \"" + shown + "\": use https://");
}

}  // namespace quendle::api::client
