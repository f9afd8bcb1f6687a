#include "api/client/multipart_body.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "api/client/secure_random.h"

namespace quendle::api::client {
namespace {

// A quoted form-data parameter value: backslash and double quote are escaped.
std::string Quote(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Copies what of `piece` (which starts at body offset `start`) lies at `offset` into `out`.
size_t CopyPiece(std::string_view piece, uint64_t start, uint64_t offset, std::span<uint8_t> out) {
  if (offset < start || offset >= start + piece.size()) return 0;
  const size_t from = static_cast<size_t>(offset - start);
  const size_t n = std::min(out.size(), piece.size() - from);
  std::memcpy(out.data(), piece.data() + from, n);
  return n;
}

}  // namespace

base::Result<std::string> MultipartBody::NewBoundary() {
  std::array<uint8_t, kBoundaryRandomBytes> random{};
  if (auto filled = FillSecureRandom(random); !filled) return base::Fail(filled.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  boundary.reserve(2 * random.size());
  for (uint8_t b : random) {
    boundary += kHex[b >> 4];
    boundary += kHex[b & 15];
  }
  return boundary;
}

MultipartBody::MultipartBody(std::string boundary, const AudioSource& audio, const FormFile& file,
                             const std::vector<FormField>& fields)
    : boundary_(std::move(boundary)), audio_(audio) {
  // Part header lines in ascending order of their names; no preamble.
  head_ = "--" + boundary_ + "\r\n" + "Content-Disposition: form-data; name=" + Quote(file.Name) +
          "; filename=" + Quote(file.FileName) + "\r\n" + "Content-Type: " + file.ContentType +
          "\r\n" + "\r\n";
  tail_ = "\r\n";
  for (const FormField& field : fields) {
    tail_ += "--" + boundary_ + "\r\n" + "Content-Disposition: form-data; name=" +
             Quote(field.Name) + "\r\n\r\n" + field.Value + "\r\n";
  }
  tail_ += "--" + boundary_ + "--\r\n";
}

std::string MultipartBody::ContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

uint64_t MultipartBody::Len() const { return head_.size() + audio_.Len() + tail_.size(); }

base::Result<size_t> MultipartBody::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  const uint64_t audioStart = head_.size();
  const uint64_t audioEnd = audioStart + audio_.Len();
  if (offset < audioStart) return CopyPiece(head_, 0, offset, out);
  if (offset >= audioEnd) return CopyPiece(tail_, audioEnd, offset, out);

  const uint64_t want = std::min<uint64_t>(out.size(), audioEnd - offset);
  auto read = audio_.ReadAt(offset - audioStart, out.first(static_cast<size_t>(want)));
  if (!read) {
    audioError_ = read.error();
    return base::Fail(read.error());
  }
  if (*read == 0 || *read > want) {
    // A recording shorter than its stated length would leave the body short of its length.
    audioError_ = base::Error("unexpected EOF");
    return base::Fail(*audioError_);
  }
  return *read;
}

}  // namespace quendle::api::client
