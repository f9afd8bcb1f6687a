#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "api/client/secure_random.h"

namespace quendle::api::client {

base::Status FillSecureRandom(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace quendle::api::client
