#include "decoder_flags.h"

#include <sstream>

namespace quendle::bench {

server::DecoderSettings ParseDecoderFlags(const std::string& text) {
  server::DecoderSettings flags;
  std::istringstream words(text);
  for (std::string flag, value; words >> flag >> value;) flags.emplace_back(flag, value);
  return flags;
}

}  // namespace quendle::bench
