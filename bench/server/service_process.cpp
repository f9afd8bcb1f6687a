#include "service_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <thread>

extern char** environ;

namespace quendle::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadLog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& executable,
                               const std::vector<std::string>& extra_args,
                               const std::filesystem::path& log) {
  std::vector<std::string> args = {executable, "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    std::cerr << "cannot start " << executable << "\n";
    std::exit(1);
  }
  const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
  std::smatch match;
  std::string text;
  auto started = Clock::now();
  while (!std::regex_search(text, match, listening)) {
    if (Clock::now() - started > std::chrono::minutes(2) || waitpid(pid_, nullptr, WNOHANG) != 0) {
      std::cerr << "service did not start:\n" << text;
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = ReadLog(log);
  }
  load_seconds_ = std::chrono::duration<double>(Clock::now() - started).count();
  port_ = std::stoi(match[1]);
}

ServiceProcess::~ServiceProcess() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::pair<std::string, double> Transcribe(int port, const std::string& wav) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(600, 0);
  auto start = Clock::now();
  auto res = client.Post("/transcribe", {{"audio", wav, "audio.wav", "application/octet-stream"}});
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!res || res->status != 200) {
    std::cerr << "transcription failed: " << (res ? res->body : httplib::to_string(res.error()))
              << "\n";
    std::exit(1);
  }
  return {nlohmann::json::parse(res->body)["text"].get<std::string>(), seconds};
}

}  // namespace quendle::bench
