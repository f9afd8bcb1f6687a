#include <cstdlib>

#include "toolkit/roaming_folder.h"

namespace quendle::toolkit {

std::filesystem::path RoamingFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    return xdg;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return {};
}

}  // namespace quendle::toolkit
