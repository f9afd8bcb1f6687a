// Test speech: festival's text2wave speaks a text and sox converts it to the WAV format a
// test asks for, in a temporary folder. Nothing large is committed; speech is made at test
// time.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace quendle::server::testing {

// A folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quendle-server-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `sox_format` holds sox output options, e.g. "-r 44100 -b 24 -c 1" (the program's own WAV).
// Throws when festival or sox fail, so a missing tool shows as a failed test, not a pass.
inline std::string SpeakWav(const std::string& text,
                            const std::string& sox_format = "-r 44100 -b 24 -c 1") {
  TempDir dir;
  const auto text_file = dir.Path() / "text.txt";
  const auto spoken = dir.Path() / "spoken.wav";
  const auto converted = dir.Path() / "converted.wav";
  std::ofstream(text_file) << text << "\n";
  std::string speak = "text2wave -o '" + spoken.string() + "' '" + text_file.string() + "'";
  std::string convert = "sox '" + spoken.string() + "' " + sox_format + " '" +
                        converted.string() + "'";
  if (std::system(speak.c_str()) != 0) throw std::runtime_error("text2wave failed: " + speak);
  if (std::system(convert.c_str()) != 0) throw std::runtime_error("sox failed: " + convert);
  return ReadFile(converted);
}

}  // namespace quendle::server::testing
