#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

#include "api/client/secure_random.h"

namespace quendle::api::client {

base::Status FillSecureRandom(std::span<uint8_t> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "BCryptGenRandom: status 0x%08lx",
                  static_cast<unsigned long>(status));
    return base::Fail(text);
  }
  return {};
}

}  // namespace quendle::api::client
