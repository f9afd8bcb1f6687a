// A quendle-transcribe started as a child process on a free loopback port, stopped with
// SIGTERM when the object goes. Its log goes to a file; the constructor waits for the
// "listening on" line and exits the benchmark when the service does not start.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quendle::bench {

class ServiceProcess {
 public:
  ServiceProcess(const std::string& executable, const std::vector<std::string>& extra_args,
                 const std::filesystem::path& log);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  double LoadSeconds() const { return load_seconds_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  double load_seconds_ = 0;
};

// Uploads a WAV as the program does (multipart field "audio") and returns the transcript and
// the request's wall time in seconds; exits the benchmark when the request fails.
std::pair<std::string, double> Transcribe(int port, const std::string& wav);

}  // namespace quendle::bench
