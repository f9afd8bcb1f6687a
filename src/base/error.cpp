#include "base/error.h"

namespace quendle::base {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

Error Error::Wrap(std::string_view context, const Error& cause) {
  auto node = std::make_shared<Node>();
  node->message = std::string(context) + ": " + cause.Message();
  node->cause = std::make_unique<Error>(cause);
  Error wrapped;
  wrapped.node_ = std::move(node);
  return wrapped;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (*e == target) return true;
  }
  return false;
}

}  // namespace quendle::base
