// Command-line flags of quendle-transcribe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "server/platform.h"
#include "server/recogniser.h"
#include "server/service.h"

namespace quendle::server {

struct Options {
  std::string address = "127.0.0.1";
  int port = 7870;
  std::string cert_file;
  std::string key_file;
  size_t max_upload_bytes = size_t{50} * 1024 * 1024;
  double max_audio_seconds = kDefaultMaxAudioSeconds;
  std::string model_dir = DefaultModelDir();  // UTF-8
  std::string vocabulary_file;  // UTF-8; empty: no user vocabulary
  int workers = 0;  // 0: one recogniser per core
  bool help = false;

  bool UsesTls() const { return !cert_file.empty(); }
};

// The usage text printed by --help.
std::string Usage();

// Parses the arguments after the program name ("--flag value" or "--flag=value"). Rejects
// unknown flags, bad numbers, a certificate without its key (or the reverse), and a
// non-loopback address without a certificate: a service reached over a network must use TLS.
base::Result<Options> ParseOptions(const std::vector<std::string>& args);

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(const std::string& address);

}  // namespace quendle::server
