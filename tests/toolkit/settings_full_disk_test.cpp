// The preferences file on a real, full file system: a small tmpfs mounted for the test (root
// only; skipped otherwise). A write that cannot complete must say so and leave the old file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

#include "settings_test_files.h"
#include "toolkit/settings_store.h"

namespace quendle::toolkit {
namespace {

using namespace testing_files;

// A tmpfs of a few pages on a fresh folder, unmounted at the end.
class TinyTmpfs {
 public:
  TinyTmpfs() {
    if (::mount("quendle-test", folder_.Path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      error_ = std::strerror(errno);
    }
  }
  ~TinyTmpfs() {
    if (error_.empty()) ::umount2(folder_.Path().c_str(), MNT_DETACH);
  }
  // Empty when mounted; else why not.
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return folder_.Path(); }

  // Writes zero bytes into a filler file until the file system has no room left.
  void Fill() {
    std::FILE* filler = std::fopen((Path() / "filler").c_str(), "w");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, '\0');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
    // Smaller writes take what is left of the last page.
    filler = std::fopen((Path() / "filler2").c_str(), "w");
    std::setvbuf(filler, nullptr, _IONBF, 0);
    while (std::fputc(0, filler) != EOF) {
    }
    std::fclose(filler);
  }
  void Free() {
    std::filesystem::remove(Path() / "filler");
    std::filesystem::remove(Path() / "filler2");
  }

 private:
  TempFolder folder_;
  std::string error_;
};

TEST(SettingsFullDisk, FailedWriteIsLoggedAndTheOldFileStaysWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root (CI runs as root)";
  TinyTmpfs disk;
  if (!disk.Error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  const auto file = disk.Path() / "preferences.json";
  const std::string old = "{\"OnlyLoL\":false,\"SelectedDeviceName\":\"Mic\"}\n";
  WriteInPlace(file, old);

  SettingsStore store(file);
  disk.Fill();
  testing::internal::CaptureStderr();
  store.Set("OnlyLoL", true);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to save preferences to )" +
                      file.string() + ": [^\n]*No space left on device\n")))
      << err;
  EXPECT_EQ(ReadText(file), old);
  // Nothing half-written is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "filler2", "preferences.json"}));

  // With room again, the next write carries every value.
  disk.Free();
  LetQuietTimePass();
  store.Set("SelectedDeviceName", std::string("Mic 2"));
  EXPECT_EQ(ReadText(file),
            "{\"OnlyLoL\":true,\"SelectedDeviceName\":\"Mic 2\"}\n");
}

}  // namespace
}  // namespace quendle::toolkit
