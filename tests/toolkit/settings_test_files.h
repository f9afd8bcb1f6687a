// Small helpers for the settings store tests: a fresh folder per test and whole-file access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace quendle::toolkit::testing_files {

// A new folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendle-settings-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites the file in place, as a plain editor does.
inline void WriteInPlace(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Writes a file beside it and renames it over, as careful editors do.
inline void ReplaceByRename(const std::filesystem::path& file, const std::string& text) {
  auto temporary = file;
  temporary += ".edit";
  WriteInPlace(temporary, text);
  std::filesystem::rename(temporary, file);
}

// Polls `done` until it holds or `limit` has passed; returns its last answer.
template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Longer than the store's quiet time after a write, so the next Set writes at once and an
// outside edit is not mistaken for the echo of the store's own write.
inline void LetQuietTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

}  // namespace quendle::toolkit::testing_files
