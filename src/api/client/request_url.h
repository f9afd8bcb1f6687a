// The checks a request URL passes before any connection is made: it must parse, use http or
// https, and use plain http only for a loopback host, so a recording never crosses a network
// in the clear.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quendle::api::client {

// Returns an error naming the URL and the reason when the URL may not be used.
base::Status CheckRequestURL(const std::string& url);

// The URL as it may be shown in a log line: any user information before the host (a user
// name, a password, a token) becomes "xxxxx". Works on text that does not parse as well.
std::string RedactedURL(std::string_view url);

// True for a numeric loopback address: 127.0.0.0/8, ::1, or ::ffff: with 127.0.0.0/8.
bool IsLoopbackAddress(std::string_view address);

}  // namespace quendle::api::client
