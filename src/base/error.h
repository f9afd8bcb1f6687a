// Errors as values. An Error carries a message and, when it wraps another error, that cause.
// Wrapping adds context in front ("failed to X: " + cause text) and keeps the cause reachable,
// so a caller can ask whether a chain contains a particular error (Is), as with sentinels.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace quendle::base {

class Error {
 public:
  // A new error with the given text and no cause.
  explicit Error(std::string message);

  // "context: cause", keeping cause attached. Wrap("failed to do request", e).
  static Error Wrap(std::string_view context, const Error& cause);

  const std::string& Message() const { return node_->message; }
  // The wrapped error, or nullptr for an error without a cause.
  const Error* Cause() const { return node_->cause.get(); }
  // True when this error or any error in its cause chain is `target` itself (identity, not text).
  bool Is(const Error& target) const;

  bool operator==(const Error& other) const { return node_ == other.node_; }

 private:
  Error() = default;
  struct Node {
    std::string message;
    std::unique_ptr<Error> cause;
  };
  std::shared_ptr<const Node> node_;
};

// A value or an error. Result<void> is "an error or none".
template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(const Error& error) { return std::unexpected<Error>(error); }
inline std::unexpected<Error> Wrapped(std::string_view context, const Error& cause) {
  return std::unexpected<Error>(Error::Wrap(context, cause));
}

}  // namespace quendle::base
