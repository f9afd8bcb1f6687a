#include "api/client/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "api/client/http_status.h"
#include "api/client/request_url.h"
#include "base/ascii.h"
#include "base/version.h"

namespace quendle::api::client {
namespace {

constexpr size_t kMaxIdleHandles = 4;
constexpr long kMaxRedirects = 10;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer has seen so far; the callbacks fill it in on the calling thread.
struct Transfer {
  CURL* curl = nullptr;
  const HttpPost* post = nullptr;
  uint64_t bodyOffset = 0;
  bool bodyFailed = false;

  // The current hop's answer head; a redirect or a 100 Continue starts a new one.
  StatusLine status;
  bool hasLocation = false;
  bool finalHead = false;  // the head of the answer that is returned, not of a hop

  std::string body;
  bool bodyTooLarge = false;
  std::string refusal;  // why a check of ours (peer, handshake) stopped the transfer

  // The TLS handshake watch: sockets opened and not yet seen connected, curl's handshake
  // timer (added up over the hops) as last seen, and since when a handshake has been running.
  std::vector<curl_socket_t> newSockets;
  curl_off_t handshakenAt = 0;
  std::optional<std::chrono::steady_clock::time_point> handshakeSince;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const uint64_t len = t->post->Body->Len();
  if (t->bodyOffset >= len) return 0;
  const size_t room = size * count;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(room, len - t->bodyOffset));
  auto read = t->post->Body->ReadAt(
      t->bodyOffset, std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer), want));
  // A source that ends before its length would leave the request short of its Content-Length.
  if (!read || *read == 0 || *read > want) {
    t->bodyFailed = true;
    return CURL_READFUNC_ABORT;
  }
  t->bodyOffset += *read;
  return *read;
}

// Lets a 307/308 redirect (or a retried reused connection) send the body again.
int SeekBody(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<uint64_t>(offset) > t->post->Body->Len()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  t->bodyOffset = static_cast<uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// The redirects that are followed; any other 3xx ends the exchange with its status, also when
// it names a Location (curl on its own would follow a 300, 305 or 306 and repeat the POST).
bool IsFollowedRedirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

size_t ReadHeader(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(buffer, size * count);
  if (base::StartsWithNoCase(line, "HTTP/")) {
    t->status = ParseStatusLine(line);
    t->hasLocation = false;
    t->finalHead = false;
  } else if (base::StartsWithNoCase(line, "location:")) {
    t->hasLocation = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    const long code = t->status.Code;
    t->finalHead = code >= 200 && !(IsFollowedRedirect(code) && t->hasLocation);
    // Stopping at the end of the head keeps curl from following; the status is the answer.
    if (code >= 300 && code < 400 && !IsFollowedRedirect(code) && t->hasLocation) return 0;
  }
  return line.size();
}

bool WantsBody(const HttpPost& post, long status) {
  return post.ReadBodyStatus == HttpPost::kAnyStatus || status == post.ReadBodyStatus;
}

size_t WriteBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->finalHead = true;  // curl passes on the body of the final answer only
  // Only the wanted status has its body read; stopping here leaves any other body unread.
  if (!WantsBody(*t->post, t->status.Code)) return 0;
  const size_t n = size * count;
  if (t->body.size() + n > t->post->MaxBodyBytes) {
    t->bodyTooLarge = true;
    return 0;
  }
  t->body.append(buffer, n);
  return n;
}

// Runs before each request on a connection, redirects included. Plain http may only go to a
// loopback peer, so a recording never crosses a network in the clear, whatever a redirect or
// a proxy variable says.
int CheckPeer(void* user, char* peerIp, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  const char* scheme = nullptr;
  curl_easy_getinfo(t->curl, CURLINFO_SCHEME, &scheme);
  const bool cleartext = scheme == nullptr || !base::StartsWithNoCase(scheme, "https");
  if (cleartext && !IsLoopbackAddress(peerIp)) {
    t->refusal = std::string("refusing to send the recording over plain http to ") + peerIp +
                 ", which is not a loopback address";
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Each new connection's socket, before it connects: the handshake watch starts once one of
// them stands.
int NoteSocket(void* user, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(user)->newSockets.push_back(fd);
  return CURL_SOCKOPT_OK;
}

bool SocketConnected(curl_socket_t fd) {
  sockaddr_storage peer{};
  curl_socklen_t length = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// curl has no limit on the TLS handshake alone (its connect limit covers TCP and TLS together),
// so this progress callback, which curl calls many times a second while it waits, keeps one:
// a hop's handshake runs from the moment its new TCP connection stands until curl's handshake
// timer moves. A reused connection opens no socket, and plain http never starts the watch.
int WatchHandshake(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  curl_off_t handshaken = 0;
  curl_easy_getinfo(t->curl, CURLINFO_APPCONNECT_TIME_T, &handshaken);
  const auto now = std::chrono::steady_clock::now();
  if (handshaken != t->handshakenAt) {
    t->handshakenAt = handshaken;
    t->handshakeSince.reset();
    t->newSockets.clear();
  } else if (!t->handshakeSince &&
             std::any_of(t->newSockets.begin(), t->newSockets.end(), SocketConnected)) {
    const char* url = nullptr;
    curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &url);
    if (url != nullptr && base::StartsWithNoCase(url, "https://")) t->handshakeSince = now;
    t->newSockets.clear();
  }
  if (t->handshakeSince && now - *t->handshakeSince > t->post->HandshakeTimeout) {
    t->refusal = "TLS handshake timeout";
    return 1;  // aborts the transfer
  }
  return 0;
}

// The proxy exemptions: NO_PROXY (either case) as curl would read it, plus loopback, which is
// never sent through a proxy: a local service is reached directly, and a recording meant for
// it does not travel to a proxy in the clear.
std::string NoProxyList() {
  const char* env = std::getenv("no_proxy");
  if (env == nullptr || *env == '\0') env = std::getenv("NO_PROXY");
  std::string list = env != nullptr ? env : "";
  if (list == "*") return list;
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.0/8,::1";
}

}  // namespace

HttpClient::HttpClient() { InitCurlOnce(); }

HttpClient::~HttpClient() {
  for (void* handle : idleHandles_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

std::string HttpClient::UserAgent() {
  InitCurlOnce();
  return std::string("Quendle/") + base::kVersionText + " libcurl/" +
         curl_version_info(CURLVERSION_NOW)->version;
}

void* HttpClient::TakeHandle() const {
  {
    std::lock_guard lock(idleHandlesMutex_);
    if (!idleHandles_.empty()) {
      void* handle = idleHandles_.back();
      idleHandles_.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

void HttpClient::GiveBackHandle(void* handle) const {
  // Reset drops the options but keeps the handle's open connections for the next request.
  curl_easy_reset(static_cast<CURL*>(handle));
  std::lock_guard lock(idleHandlesMutex_);
  if (idleHandles_.size() < kMaxIdleHandles) {
    idleHandles_.push_back(handle);
    return;
  }
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

base::Result<HttpResponse> HttpClient::Post(const HttpPost& post) const {
  const std::string failurePrefix = "Post \"" + RedactedURL(post.URL) + "\"";
  CURL* curl = static_cast<CURL*>(TakeHandle());
  if (curl == nullptr) return base::Wrapped(failurePrefix, base::Error("out of memory"));

  Transfer t;
  t.curl = curl;
  t.post = &post;
  const bool httpsStart = base::StartsWithNoCase(post.URL, "https://");
  const std::string userAgent = UserAgent();
  const std::string noProxy = NoProxyList();
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  const std::string contentType = "Content-Type: " + post.ContentType;
  headers = curl_slist_append(headers, contentType.c_str());
  // curl would add "Expect: 100-continue" to bodies over 1 MiB; the program sends no such header.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, post.URL.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https start never follows a redirect to plain http.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, httpsStart ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, CheckPeer);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!post.CAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, post.CAFile.c_str());
  if (!post.BearerToken.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, post.BearerToken.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30'000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(post.Timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 100L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(post.Body->Len()));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &t);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, SeekBody);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, NoteSocket);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchHandshake);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  const std::string curlText = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  GiveBackHandle(curl);
  curl_slist_free_all(headers);

  if (!t.refusal.empty()) return base::Wrapped(failurePrefix, base::Error(t.refusal));
  if (t.bodyFailed) {
    return base::Wrapped(failurePrefix, base::Error("reading the request body failed"));
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    return base::Wrapped(failurePrefix, base::Error("stopped after " + std::to_string(kMaxRedirects) + " redirects"));
  }
  if (code != CURLE_OK && !t.finalHead) {
    return base::Wrapped(failurePrefix, base::Error(curlText));
  }

  if (!t.finalHead) {
    // curl accepts an answer that ends inside its head; nothing usable arrived.
    return base::Wrapped(failurePrefix, base::Error("the answer ended inside its head"));
  }

  HttpResponse response;
  response.StatusCode = t.status.Code;
  response.Status = t.status.Text();
  if (!WantsBody(post, response.StatusCode)) return response;
  response.Body = std::move(t.body);
  if (t.bodyTooLarge) {
    response.BodyError = base::Error("the answer is longer than " +
                                     std::to_string(post.MaxBodyBytes >> 20) + " MiB");
  } else if (code != CURLE_OK) {
    response.BodyError = base::Error(curlText);
  }
  return response;
}

std::shared_ptr<HttpClient> DefaultHttpClient() {
  static const std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
  return client;
}

}  // namespace quendle::api::client
