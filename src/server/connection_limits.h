// How much one client connection of quendle-transcribe may send, and how slowly.
#pragma once

#include <chrono>
#include <cstddef>

namespace quendle::server {

struct ConnectionLimits {
  // The request line and every header line, with their line ends and the blank line.
  size_t max_head_bytes = 32 * 1024;
  size_t max_header_lines = 100;
  // A body larger than this is cut off (for a chunked body the chunk framing counts too).
  size_t max_body_bytes = size_t{50} * 1024 * 1024;
  // From the first byte of a request to the end of its head.
  std::chrono::milliseconds head_time{10'000};
  // From the end of the head to the end of the body: the program gives up on the whole
  // exchange after 60 s.
  std::chrono::milliseconds body_time{60'000};
  // The longest silence: waiting for the next request on a kept-alive connection, inside a
  // request, or while a write waits for the peer to read.
  std::chrono::milliseconds idle_time{5'000};
  std::chrono::milliseconds handshake_time{10'000};
  int max_requests = 5;
};

}  // namespace quendle::server
