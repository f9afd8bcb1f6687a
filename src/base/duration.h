// Durations are signed 64-bit nanosecond counts on a monotonic clock, printed in the short
// form: 0s, 100ns, 1.5µs, 333.333333ms, 1.5s, 1m30s, 2m0s, 1h0m0s, -1.5s.
#pragma once

#include <chrono>
#include <string>

namespace quendle::base {

using Duration = std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

std::string FormatDuration(Duration d);

}  // namespace quendle::base
