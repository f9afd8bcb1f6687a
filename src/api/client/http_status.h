// The status of an HTTP answer as the program reports it: "503 Service Unavailable".
#pragma once

#include <string>
#include <string_view>

namespace quendle::api::client {

struct StatusLine {
  long Code = 0;
  std::string Reason;  // as the server sent it; may be empty

  // The code, a blank and the reason phrase; the standard phrase when the server sent none
  // (HTTP/2 never sends one).
  std::string Text() const;
};

// Parses "HTTP/1.1 503 Service Unavailable\r\n" or "HTTP/2 200 \r\n". A line that does not
// parse gives code 0.
StatusLine ParseStatusLine(std::string_view line);

// The standard reason phrase of a status code, or "" for an unknown code.
std::string_view StandardReasonPhrase(long code);

}  // namespace quendle::api::client
