// Runs the quendle-transcribe executable as a child process: its flags, exit statuses, log
// lines and signal handling.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "speech.h"

extern char** environ;

namespace quendle::server {
namespace {

using testing::ReadFile;
using testing::TempDir;

class Child {
 public:
  Child(std::vector<std::string> args, const std::filesystem::path& out,
        const std::filesystem::path& err) {
    args.insert(args.begin(), QUENDLE_TRANSCRIBE_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit status, or -1 if it did not exit normally.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(Binary, BadFlagsExitWithStatus2AndSayWhy) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--address", "0.0.0.0"}, "refusing to listen on 0.0.0.0 without --cert and --key"},
      {{"--port", "x"}, "invalid value \"x\" for --port"},
  };
  for (const auto& c : cases) {
    Child child(c.args, dir.Path() / "out", dir.Path() / "err");
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 2);
    EXPECT_NE(ReadFile(dir.Path() / "err").find(c.says), std::string::npos)
        << ReadFile(dir.Path() / "err");
  }
  Child help({"--help"}, dir.Path() / "out", dir.Path() / "err");
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(ReadFile(dir.Path() / "out").find("--max-upload-mb"), std::string::npos);
}

TEST(Binary, MissingModelIsAStartupFailure) {
  TempDir dir;
  Child child({"--port", "0", "--model-dir", dir.Path().string()}, dir.Path() / "out",
              dir.Path() / "err");
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(ReadFile(dir.Path() / "err").find("failed to load speech model"), std::string::npos);
}

TEST(Binary, ServesLogsOneLinePerRequestAndStopsOnSigterm) {
  TempDir dir;
  const std::string wav = testing::SpeakWav("hello world");
  const auto err = dir.Path() / "err";
  Child child({"--port", "0", "--workers", "1"}, dir.Path() / "out", err);
  ASSERT_TRUE(child.Started());

  // The log names the port once the model is loaded; give a busy machine time to load it.
  const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
  std::smatch match;
  std::string log;
  for (int i = 0; i < 1200 && !std::regex_search(log, match, listening); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = ReadFile(err);
  }
  ASSERT_TRUE(std::regex_search(log, match, listening)) << log;
  const int port = std::stoi(match[1]);

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(300, 0);
  auto res = client.Post("/transcribe", {{"audio", wav, "audio.wav", "application/octet-stream"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(nlohmann::json::parse(res->body)["text"], "hello world");
  auto bad = client.Post("/transcribe", "hello world", "text/plain");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 415);

  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
  log = ReadFile(err);
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d POST /transcribe 200 [0-9.]+[mµn]?s\n)")))
      << log;
  EXPECT_NE(log.find("POST /transcribe 415"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  // The log never carries what was said.
  EXPECT_EQ(log.find("hello"), std::string::npos) << log;
}

}  // namespace
}  // namespace quendle::server
