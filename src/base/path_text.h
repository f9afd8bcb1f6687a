// File names as UTF-8 text and back, alike on every system. A path's own string() uses the
// ANSI code page on Windows, which cannot hold every name a user's folder may have.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quendle::base {

std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace quendle::base
