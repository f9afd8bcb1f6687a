#include "toolkit/settings_file.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/path_text.h"

namespace quendle::toolkit {
namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

QString ToQString(const std::filesystem::path& path) {
  return QString::fromStdString(base::PathText(path));
}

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

base::Status ReplaceSettingsFile(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  const std::filesystem::path folder = FolderOf(file);
  std::filesystem::create_directories(folder, ec);
  if (ec) return base::Fail("failed to create folder " + base::PathText(folder) + ": " + ec.message());

  // QSaveFile writes a temporary file beside the target, syncs it and renames it into place.
  QSaveFile out(ToQString(file));
  if (!out.open(QIODevice::WriteOnly)) return base::Fail(out.errorString().toStdString());
  qint64 written = out.write(text.data(), static_cast<qint64>(text.size()));
  if (written != static_cast<qint64>(text.size())) {
    std::string cause = out.errorString().toStdString();
    out.cancelWriting();
    return base::Fail(cause);
  }
  if (!out.commit()) return base::Fail(out.errorString().toStdString());
  return {};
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
