// Console and log lines show text that comes from outside (a transcript, a URL from the
// settings file, a server's error, a request path) through EscapeControls, so that text can
// neither move the terminal's cursor, change its colours or title, start a new line that
// looks like one of ours, nor reorder what the reader sees.
#pragma once

#include <string>
#include <string_view>

namespace quendle::base {

// True for the characters that steer a display instead of showing something: C0 controls,
// DEL, C1 controls, the line and paragraph separators U+2028/U+2029 and the bidirectional
// embeddings, overrides and isolates U+202A-U+202E, U+2066-U+2069.
bool IsDisplayControl(char32_t cp);

// The text with every display control written as an escape (\n, \r, \t, \x1b, \u202e) and
// every byte that is not valid UTF-8 as \xNN. Everything else, backslashes included, is kept
// as it is.
std::string EscapeControls(std::string_view text);

}  // namespace quendle::base
