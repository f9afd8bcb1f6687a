#include "toolkit/settings_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/path_text.h"

namespace quendle::toolkit {
namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

base::Result<std::optional<std::string>> ReadSettingsFile(const std::filesystem::path& file) {
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (ec) return base::Fail(ec.message());
  if (status.type() == std::filesystem::file_type::directory) {
    return base::Fail(std::error_code(EISDIR, std::generic_category()).message());
  }

  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Fail(errno != 0 ? ErrnoText() : "cannot open the file");
  // Reads one byte past the limit to tell "exactly at the limit" from "larger".
  std::string text(kMaxSettingsFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return base::Fail(errno != 0 ? ErrnoText() : "read error");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxSettingsFileBytes) {
    return base::Fail("the file is larger than " + std::to_string(kMaxSettingsFileBytes) +
                      " bytes");
  }
  return text;
}

std::optional<std::filesystem::path> FreeAsideName(const std::filesystem::path& file) {
  for (int i = 0; i < 100; ++i) {
    std::filesystem::path name = file;
    name += i == 0 ? ".bad" : ".bad." + std::to_string(i);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
  }
  return std::nullopt;
}

base::Status ReplaceSettingsFile(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  const std::filesystem::path folder = FolderOf(file);
  std::filesystem::create_directories(folder, ec);
  if (ec) return base::Fail("failed to create folder " + base::PathText(folder) + ": " + ec.message());
  return WriteFileAtomically(file, text);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  stamp.size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  return stamp;
}

}  // namespace quendle::toolkit
