// Replacing and moving the preferences file with Win32 calls whose every result is checked:
// a full disk must fail the write and leave the old file as it was.
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "toolkit/settings_file.h"

namespace quendle::toolkit {
namespace {

std::string LastErrorText(const std::string& step) {
  return step + ": " + std::system_category().message(static_cast<int>(GetLastError()));
}

}  // namespace

base::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {

  const std::filesystem::path temporary =
      file.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    return base::Fail(LastErrorText("failed to create " + base::PathText(temporary)));
  }
  std::string failed;
  while (!text.empty() && failed.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1 << 20));
    if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) {
      failed = LastErrorText("failed to write " + base::PathText(temporary));
    }
    text.remove_prefix(written);
  }
  if (failed.empty() && !FlushFileBuffers(out)) {
    failed = LastErrorText("failed to flush " + base::PathText(temporary) + " to disk");
  }
  if (!CloseHandle(out) && failed.empty()) {
    failed = LastErrorText("failed to close " + base::PathText(temporary));
  }
  if (failed.empty() &&
      !MoveFileExW(temporary.c_str(), file.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failed = LastErrorText("failed to rename " + base::PathText(temporary) + " to " + base::PathText(file));
  }
  if (!failed.empty()) {
    DeleteFileW(temporary.c_str());
    return base::Fail(failed);
  }
  return {};
}

base::Status MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return base::Fail(LastErrorText("failed to move " + base::PathText(from) + " to " + base::PathText(to)));
  }
  return {};
}

}  // namespace quendle::toolkit
