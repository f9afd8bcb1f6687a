// Decoder settings as the benchmarks take them on their command lines: "-flag value ...".
#pragma once

#include <string>

#include "server/recogniser.h"

namespace quendle::bench {

// Pairs the words of `text` as flag and value; a flag without a value is dropped.
server::DecoderSettings ParseDecoderFlags(const std::string& text);

}  // namespace quendle::bench
