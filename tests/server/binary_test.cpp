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
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "speech.h"
#include "wav_builder.h"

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

// The port from the log line that names it once the model is loaded (a busy machine may take
// a while to load it); 0 when none came.
int WaitForPort(const std::filesystem::path& err) {
  const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
  std::smatch match;
  for (int i = 0; i < 1200; ++i) {
    const std::string log = ReadFile(err);
    if (std::regex_search(log, match, listening)) return std::stoi(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// Waits up to `limit` for `text` to show in the file; returns whether it did.
bool WaitForText(const std::filesystem::path& file, const std::string& text,
                 std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (ReadFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// About `seconds` of speech at 16 kHz: one spoken sentence over and over.
std::string LongSpeech(int seconds) {
  const std::string clip = testing::SpeakWav("the quick brown fox jumps over the lazy dog",
                                             "-r 16000 -b 16 -c 1");
  const size_t data = clip.find("data") + 8;
  std::string pcm;
  while (pcm.size() < static_cast<size_t>(seconds) * 32000) pcm += clip.substr(data);
  return testing::Wav({}, pcm.substr(0, static_cast<size_t>(seconds) * 32000));
}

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

  const int port = WaitForPort(err);
  ASSERT_GT(port, 0) << ReadFile(err);
  std::string log;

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

// A decode that nobody waits for stops: the client left, or the service was told to stop. The
// service does not decode on for the length of the audio (about real time).
TEST(Binary, DecodeStopsWhenTheClientLeavesAndOnSigterm) {
  TempDir dir;
  const std::string wav = LongSpeech(55);
  const auto err = dir.Path() / "err";
  Child child({"--port", "0", "--workers", "1"}, dir.Path() / "out", err);
  ASSERT_TRUE(child.Started());
  const int port = WaitForPort(err);
  ASSERT_GT(port, 0) << ReadFile(err);

  // The client sends the upload and hangs up at once.
  {
    const std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n\r\n" +
        wav + "\r\n--b--\r\n";
    const int sock = testing::ConnectLoopback(port);
    const std::string request =
        "POST /transcribe HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b"
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t at = 0; at < request.size();) {
      const ssize_t n = ::send(sock, request.data() + at, request.size() - at, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
    ::close(sock);
  }
  EXPECT_TRUE(WaitForText(err, "POST /transcribe 503", std::chrono::seconds(20)))
      << ReadFile(err);

  // The decoder it left behind serves the next request as if nothing had happened.
  {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(300, 0);
    auto res = client.Post("/transcribe", {{"audio", testing::SpeakWav("hello world"),
                                            "audio.wav", "audio/wav"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(nlohmann::json::parse(res->body)["text"], "hello world") << res->body;
  }

  // A client that waits, and a SIGTERM in the middle of its decode.
  auto answer = std::async(std::launch::async, [&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(300, 0);
    return client.Post("/transcribe", {{"audio", wav, "audio.wav", "audio/wav"}});
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the upload is in and decoding
  const auto signalled = std::chrono::steady_clock::now();
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_LT(took, std::chrono::seconds(10)) << "the decode ran on after SIGTERM";
  auto res = answer.get();
  if (res) {
    EXPECT_EQ(res->status, 503) << res->body;
  }
  EXPECT_NE(ReadFile(err).find("stopped"), std::string::npos) << ReadFile(err);
}

}  // namespace
}  // namespace quendle::server
