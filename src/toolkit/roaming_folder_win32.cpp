// %APPDATA%, the user's roaming application-data folder. The variable comes first, as the
// user's environment states it (the same rule as XDG_CONFIG_HOME elsewhere); when it is unset
// or not an absolute path, the shell names the folder. Both come from libraries every Windows
// program links (kernel32, shell32).
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "toolkit/roaming_folder.h"

namespace quendle::toolkit {
namespace {

std::filesystem::path FromVariable() {
  DWORD size = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value.data(), size);
  if (length == 0 || length >= size) return {};  // gone or grown since the first call
  value.resize(length);
  std::filesystem::path folder(value);
  return folder.is_absolute() ? folder : std::filesystem::path();
}

std::filesystem::path FromShell() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return {};
  }
  return std::filesystem::path(std::wstring(folder));
}

}  // namespace

std::filesystem::path RoamingFolder() {
  if (std::filesystem::path folder = FromVariable(); !folder.empty()) return folder;
  return FromShell();
}

}  // namespace quendle::toolkit
