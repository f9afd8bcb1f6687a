// The preferences file's text: one compact JSON object, keys ascending, then a line feed.
// Kept apart from the store so that the exact bytes can be checked without files or threads.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "toolkit/settings_store.h"

namespace quendle::toolkit {

using SettingsMap = std::map<std::string, Value, std::less<>>;

// The file text of `values`. <, > and & inside texts come out as \u003c, \u003e and \u0026;
// invalid UTF-8 in a text is replaced by U+FFFD rather than failing the whole write.
std::string EncodeSettings(const SettingsMap& values);

// Types every member of a JSON object: numbers as double, arrays by their first element, an
// empty array as EmptyList, everything else the store cannot type as RawJson. Fails when the
// text is not one JSON object.
base::Result<SettingsMap> DecodeSettings(std::string_view text);

}  // namespace quendle::toolkit
