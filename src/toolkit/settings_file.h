// Reading and replacing the preferences file on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quendle::toolkit {

// A preferences file is a few hundred bytes; anything larger than this is not ours and is
// refused instead of being loaded into memory.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1 << 20;

// The file's bytes, or nothing when no file exists. Fails for a file that cannot be read or
// that is larger than kMaxSettingsFileBytes.
base::Result<std::optional<std::string>> ReadSettingsFile(const std::filesystem::path& file);

// Replaces the file whole, creating missing folders first (see WriteFileAtomically).
base::Status ReplaceSettingsFile(const std::filesystem::path& file, std::string_view text);

// The text goes to a temporary file in the same folder, is flushed to disk and then renamed
// over the old file, so a crash never leaves a cut-off file behind. Every step is checked: on
// any failure (a full disk) the old file stays as it was and no temporary file is left. One
// implementation per platform.
base::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view text);

// Renames `from` to `to`, failing instead of replacing when `to` exists.
base::Status MoveFileAside(const std::filesystem::path& from, const std::filesystem::path& to);

// Where a preferences file that could not be read is kept: the first of "<file>.bad",
// "<file>.bad.1" ... "<file>.bad.99" that does not exist, or nothing when all do.
std::optional<std::filesystem::path> FreeAsideName(const std::filesystem::path& file);

// The folder that holds `file`; "." for a bare file name.
std::filesystem::path FolderOf(const std::filesystem::path& file);

// What identifies one version of the file: lets the store recognise its own last write.
struct FileStamp {
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

}  // namespace quendle::toolkit
