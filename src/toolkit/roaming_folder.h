// The user's roaming application-data folder: %APPDATA% on Windows, $XDG_CONFIG_HOME (default
// ~/.config) elsewhere. Empty when neither the variable nor a home folder is known.
#pragma once

#include <filesystem>

namespace quendle::toolkit {

std::filesystem::path RoamingFolder();

}  // namespace quendle::toolkit
