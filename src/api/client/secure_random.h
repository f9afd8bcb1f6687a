// Bytes from the operating system's cryptographically secure random source (getrandom on
// Linux, BCryptGenRandom on Windows); CMake picks the implementation.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"

namespace quendle::api::client {

base::Status FillSecureRandom(std::span<uint8_t> out);

}  // namespace quendle::api::client
