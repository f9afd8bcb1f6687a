// The whole road of a push-to-talk message with real parts: the program's objects assembled as
// the entry point does (X11 hook, PortAudio on the PulseAudio null sink, the window), the local
// transcription service as a child process, a target window in front, xdotool holding the
// binding and festival speaking into the microphone. One case runs the program itself, the
// real executable, the same way.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/controller.h"
#include "app/microphone/portaudio.h"
#include "app/state.h"
#include "app/ui.h"
#include "app/widget_footer.h"
#include "app/widget_main.h"
#include "toolkit/app.h"

extern char** environ;

namespace quendle::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How a child process starts besides its arguments: extra environment entries, a working
// folder, and files for its standard output and error ("" keeps the test's own).
struct SpawnOptions {
  std::vector<std::string> env;
  std::string dir, out, err;
};

class Child {
 public:
  explicit Child(std::vector<std::string> argv, const SpawnOptions& options = {}) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env(options.env);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);  // first entry wins
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
    const int mode = O_WRONLY | O_CREAT | O_TRUNC;
    if (!options.out.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, options.out.c_str(), mode, 0644);
    }
    if (!options.err.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), mode, 0644);
    }
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { Stop(); }
  void Stop() { Signal(SIGTERM); }
  // Sends `signal` and returns the exit status once the child has ended (-1: it did not exit).
  int Signal(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for `done`, keeping the GUI thread's events flowing.
template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void Pause(std::chrono::milliseconds d) {
  WaitFor([] { return false; }, d);
}

int FreePort() {
  for (int port = 20000 + getpid() % 20000;; ++port) {
    std::string probe = "curl -s -o /dev/null http://127.0.0.1:" + std::to_string(port);
    if (Shell(probe + " 2>/dev/null") != 0) return port;
  }
}

// The program, assembled once for the whole binary, as the entry point assembles it.
struct Program {
  fs::path dir;
  int port = 0;
  std::unique_ptr<Child> service;
  std::unique_ptr<toolkit::App> app;
  std::unique_ptr<State> state;
  std::unique_ptr<Controller> controller;
  std::unique_ptr<UI> ui;

  void StartService() {
    service = std::make_unique<Child>(std::vector<std::string>{
        QUENDLE_TRANSCRIBE, "--port", std::to_string(port)});
    const std::string health = "curl -sf http://127.0.0.1:" + std::to_string(port) + "/health";
    WaitFor([&] { return Shell(health + " >/dev/null 2>&1") == 0; }, 60s);
  }
};

Program* program = nullptr;

class PushToTalk : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("QUENDLE_SINK") == nullptr) return;
    static int argc = 1;
    static char name[] = "push_to_talk_e2e_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    program = new Program;
    program->dir = fs::temp_directory_path() / ("quendle-e2e-" + std::to_string(getpid()));
    fs::create_directories(program->dir);
    program->port = FreePort();
    program->StartService();
    std::ofstream(program->dir / "preferences.json")
        << R"({"TranscriptionURL":"http://127.0.0.1:)" << program->port << "\"}\n";
    microphone::Initialize();
    program->app =
        std::make_unique<toolkit::App>(toolkit::kAppID, program->dir / "preferences.json");
    program->state = State::NewState(*program->app);
    program->controller = Controller::NewController(*program->state);
    program->ui = UI::NewUI(*program->state, *program->controller);
    program->controller->SetUI(program->ui.get());
    program->state->SetReady(true);
    program->controller->Start();
    program->ui->Show();
    Pause(500ms);  // the hook is installed on its own thread
    Shell("echo 'hello world' | text2wave -o " + (program->dir / "hello.wav").string());
  }

  // The program's own objects live on until the process ends, as in the real program; only the
  // service, a child process, is stopped.
  static void TearDownTestSuite() {
    if (program != nullptr) program->service->Stop();
  }

  void SetUp() override {
    if (program == nullptr) GTEST_SKIP() << "needs DISPLAY and QUENDLE_SINK (with-desktop.sh, with-audio.sh)";
  }

  // Opens a target window with `title`, in front; what it receives goes to a file.
  void OpenTarget(const std::string& title) {
    typed_ = program->dir / ("typed-" + std::to_string(++targets_) + ".txt");
    target_ = std::make_unique<Child>(std::vector<std::string>{QUENDLE_TYPING_TARGET, title,
                                                               typed_.string()});
    // xdotool takes a regular expression: escape the parentheses of "(TM)".
    const std::string pattern = std::regex_replace(title, std::regex(R"([()])"), R"(\$&)");
    const std::string search = "xdotool search --name '^" + pattern + "$'";
    ASSERT_TRUE(WaitFor([&] { return Shell(search + " >/dev/null 2>&1") == 0; }, 10s));
    // Activated until it holds the focus, also against a window that took it as it appeared.
    const std::string activate =
        search + " | head -n 1 | xargs -I{} xdotool windowactivate --sync {} >/dev/null 2>&1";
    ASSERT_TRUE(WaitFor(
        [&] {
          Shell(activate);
          Pause(200ms);
          return IsActive(title);
        },
        10s))
        << "the active window is not \"" << title << "\"";
  }

  // Whether the window with the keyboard focus has this title.
  static bool IsActive(const std::string& title) {
    return Shell("test \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" = '" + title +
                 "'") == 0;
  }

  std::string Typed() { return ReadFile(typed_); }

  // Holds `keys` (xdotool names), speaks into the microphone while they are down if the
  // recording started, releases them, and waits until the program is ready again.
  bool Talk(const std::string& keys, bool expectRecording = true) {
    return TalkTo(
        keys, [] { return program->state->Recording(); },
        [] { return program->state->Ready() && !program->state->Recording(); },
        expectRecording);
  }

  // The same for any program: `started` tells that its recording runs, `finished` that it is
  // over.
  template <class Started, class Finished>
  bool TalkTo(const std::string& keys, Started started, Finished finished,
              bool expectRecording = true) {
    Shell("xdotool keydown " + keys);
    if (WaitFor(started, 5s) != expectRecording) {
      Shell("xdotool keyup " + keys);
      return false;
    }
    Pause(300ms);
    Shell("paplay -d \"$QUENDLE_SINK\" " + (program->dir / "hello.wav").string());
    Pause(150ms);
    std::istringstream names(keys);
    std::vector<std::string> each{std::istream_iterator<std::string>(names), {}};
    std::string reversed;
    for (auto it = each.rbegin(); it != each.rend(); ++it) reversed += *it + " ";
    Shell("xdotool keyup " + reversed);
    return WaitFor(finished, 90s);
  }

  std::unique_ptr<Child> target_;
  fs::path typed_;
  static inline int targets_ = 0;
};

// The binding's own key reaches the focused window too, possibly repeated while held; after it
// comes exactly Enter, the text, Enter.
const std::regex kHelloWorldTyped("^8*\nhello world\n$");

// What one push-to-talk of "hello world" prints on standard output.
const std::regex kHelloWorldProgress(
    "Recording...\nRecording duration: [0-9.]+(ms|s)\nTranscription duration: [^\n]+\n"
    "Transcription: hello world\nRecording finished\n");

// What a target window received after the binding's own key, which reaches it too (the hook
// only observes), possibly repeated while held.
std::string AfterTheBindingKeys(const std::string& typed) {
  const size_t first = typed.find_first_not_of('8');
  return first == std::string::npos ? "" : typed.substr(first);
}

// The transcript the footer shows, which the program also typed. Tests whose subject is not the
// recogniser's accuracy compare the typing with it rather than with the words spoken.
std::string FooterTranscript() {
  const std::string prefix = "Last Transcription: ";
  const std::string text = program->ui->footer()->Text();
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  const std::string transcript = text.starts_with(prefix) ? text.substr(prefix.size()) : "";
  EXPECT_NE(transcript.find("hello"), std::string::npos) << "heard: " << transcript;
  return transcript;
}

TEST_F(PushToTalk, HoldSpeakReleaseTypesTheTranscription) {
  OpenTarget("Chat target");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Talk("8"));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(WaitFor([&] { return std::regex_match(Typed(), kHelloWorldTyped); }, 5s))
      << "typed: [" << Typed() << "]";
  EXPECT_EQ(program->ui->footer()->Text(), "Last Transcription: hello world");
  EXPECT_TRUE(std::regex_search(out, kHelloWorldProgress)) << out;
}

// The executable itself, started as a user starts it, with `settings` (JSON members besides
// the service's URL) in a settings file of its own: its window, one push-to-talk of "hello
// world", and status 0 on Ctrl+C. Returns what it printed on standard output and error. The
// assembled program above stands aside meanwhile (it ignores keys while not Ready).
struct Printed {
  std::string out, err;
};
Printed RunTheProgramOnce(PushToTalk& test, const std::string& name, const std::string& settings) {
  struct StandAside {
    StandAside() { program->state->SetReady(false); }
    ~StandAside() { program->state->SetReady(true); }
  } standAside;
  const fs::path home = program->dir / name;
  const fs::path config = home / "config/quendle/app.quendle.desktop";
  fs::create_directories(config);
  std::ofstream(config / "preferences.json")
      << R"({)" << settings << R"("TranscriptionURL":"http://127.0.0.1:)" << program->port
      << "\"}\n";
  const fs::path out = home / "out", err = home / "err";
  Child quendle({QUENDLE_PROGRAM},
                {{"XDG_CONFIG_HOME=" + (home / "config").string()}, QUENDLE_SOURCE_DIR,
                 out.string(), err.string()});
  EXPECT_TRUE(quendle.Running());
  const std::string window = "xdotool search --onlyvisible --pid " +
                             std::to_string(quendle.Pid()) +
                             " --name '^Quendle \\(alpha-0\\.0\\.1\\)$'";
  EXPECT_TRUE(WaitFor([&] { return Shell(window + " >/dev/null 2>&1") == 0; }, 30s))
      << ReadFile(err);
  // The window manager gives the new window the focus; the target takes it after that.
  WaitFor([] { return PushToTalk::IsActive("Quendle (alpha-0.0.1)"); }, 5s);

  test.OpenTarget("Chat target");
  auto lines = [&](const std::string& line) {
    std::istringstream text(ReadFile(out));
    int n = 0;
    for (std::string l; std::getline(text, l);) n += l == line;
    return n;
  };
  // The program installs its key hook on a thread of its own while the window opens, so on a
  // busy machine the first press can come before the hook is in place. A press that started
  // nothing, even two seconds after its release, is made again; a recording that started but
  // did not finish is a failure.
  bool talked = false;
  for (int attempt = 0; attempt < 3 && !talked; ++attempt) {
    talked = test.TalkTo(
        "8", [&] { return lines("Recording...") == 1; },
        [&] { return lines("Recording finished") == 1; });
    if (!talked) Pause(2000ms);
    if (!talked && lines("Recording...") > 0) break;
  }
  EXPECT_TRUE(talked) << ReadFile(out) << ReadFile(err);
  EXPECT_TRUE(WaitFor([&] { return std::regex_match(test.Typed(), kHelloWorldTyped); }, 5s))
      << "typed: [" << test.Typed() << "]";
  EXPECT_EQ(quendle.Signal(SIGINT), 0);
  return {ReadFile(out), ReadFile(err)};
}

TEST_F(PushToTalk, TheProgramItselfTypesTheTranscription) {
  const Printed printed = RunTheProgramOnce(*this, "real", "");
  EXPECT_TRUE(std::regex_match(printed.out, kHelloWorldProgress)) << printed.out;
  EXPECT_EQ(printed.err, "");
}

// The OpenAI-compatible form against the service's own endpoint, with an API key that the
// program reads from the keyring (scripts/with-keyring.sh gives this run its own): the same
// message, and the key nowhere in what the program printed or wrote.
TEST_F(PushToTalk, TheProgramInTheOpenAIFormWithAKeyInTheKeyring) {
  if (std::getenv("QUENDLE_KEYRING_HOME") == nullptr) GTEST_SKIP() << "needs with-keyring.sh";
  const std::string key = "sk-e2e-" + std::to_string(getpid()) + "-secret";
  ASSERT_EQ(Shell("printf '%s\\n' '" + key + "' | " + QUENDLE_PROGRAM + " --set-api-key >/dev/null"),
            0);
  const Printed printed = RunTheProgramOnce(
      *this, "openai", R"("TranscriptionAPI":"openai","TranscriptionLanguage":"en",)");
  EXPECT_TRUE(std::regex_match(printed.out, kHelloWorldProgress)) << printed.out;
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(printed.out.find(key), std::string::npos);
  EXPECT_NE(Shell("grep -rqF -- '" + key + "' '" + (program->dir / "openai").string() + "' '" +
                  std::getenv("QUENDLE_KEYRING_HOME") + "'"),
            0)
      << "the key is readable on disk";
  Shell(std::string(QUENDLE_PROGRAM) + " --clear-api-key >/dev/null");
}

TEST_F(PushToTalk, OnlyTheGameWindowWhenTheOptionIsOn) {
  program->controller->SetOnlyLoL(true);
  OpenTarget("Some other window");
  EXPECT_TRUE(Talk("8", /*expectRecording=*/false)) << "nothing may start";
  EXPECT_TRUE(std::regex_match(Typed(), std::regex("^8*$"))) << Typed();

  OpenTarget("League of Legends (TM) Client");
  ASSERT_TRUE(Talk("8"));
  const std::string heard = FooterTranscript();
  EXPECT_TRUE(WaitFor([&] { return AfterTheBindingKeys(Typed()) == "\n" + heard + "\n"; }, 5s))
      << "typed: [" << Typed() << "]";
  program->controller->SetOnlyLoL(false);
}

TEST_F(PushToTalk, RebindWithTheChangeBindingButton) {
  OpenTarget("Chat target");
  QPushButton* button = program->ui->main()->setKeyBindingBtn();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return program->state->RecordingBind(); }, 2s));
  EXPECT_EQ(program->ui->main()->setKeyBindingBtn()->text(), "Press any keys...");
  Shell("xdotool keydown Control_L keydown 8 keyup 8 keyup Control_L");
  ASSERT_TRUE(WaitFor([&] { return !program->state->RecordingBind(); }, 5s));
  {
    std::set<uint32_t> keys;
    program->state->WithRecordBind([&](const RecordBindSet& bind) {
      for (const auto& [k, held] : bind) keys.insert(k);
    });
    EXPECT_EQ(keys, (std::set<uint32_t>{162, 56}));
  }
  EXPECT_TRUE(WaitFor([&] { return program->ui->main()->setKeyBindingBtn()->isEnabled(); }, 2s));
  const QString label = program->ui->main()->keyBindingEntry()->text();
  EXPECT_TRUE(label == "LCTRL + 8" || label == "8 + LCTRL") << label.toStdString();

  ASSERT_TRUE(Talk("Control_L 8"));
  const std::string heard = FooterTranscript();
  EXPECT_TRUE(WaitFor([&] { return Typed().ends_with("\n" + heard + "\n"); }, 5s))
      << "typed: [" << Typed() << "]";

  // Back to the 8 key alone for the tests after this one.
  auto eight = std::make_shared<RecordBindSet>(RecordBindSet{{56, false}});
  program->state->SaveRecordBind(eight);
}

TEST_F(PushToTalk, ServiceGoneBeforeTheReleaseTypesEnterTwice) {
  OpenTarget("Chat target");
  Shell("xdotool keydown 8");
  ASSERT_TRUE(WaitFor([] { return program->state->Recording(); }, 5s));
  Shell("paplay -d \"$QUENDLE_SINK\" " + (program->dir / "hello.wav").string());
  program->service->Stop();
  ::testing::internal::CaptureStderr();
  Shell("xdotool keyup 8");
  ASSERT_TRUE(WaitFor([] { return program->state->Ready(); }, 60s));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_search(
      err, std::regex("failed to transcribe audio: failed to do request: Post "
                      "\"http://127.0.0.1:[0-9]+/transcribe\": ")))
      << err;
  EXPECT_TRUE(WaitFor([&] { return std::regex_match(Typed(), std::regex("^8*\n\n$")); }, 5s))
      << "typed: [" << Typed() << "]";
  program->StartService();
}

}  // namespace
}  // namespace quendle::app
