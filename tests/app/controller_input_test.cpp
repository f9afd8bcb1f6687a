// The push-to-talk input handler driven event by event, with a scripted recording in place of
// the real capture so that every state of the handler can be held and observed.
#include <atomic>
#include <condition_variable>
#include <set>
#include <sstream>

#include "app/keyboard/syscalls_fake.h"
#include "controller_fixture.h"

namespace quendle::app::testing {
namespace {

using keyboard::Input;

// Stands in for Record: takes the stop signal like a capture, or ends at once like a recording
// whose capture failed to open; after the stop it can be held in the finishing phase.
class ScriptedRecording {
 public:
  enum class Mode { Capture, FailToOpen };

  explicit ScriptedRecording(State& state) : state_(state) {}

  void Run() {
    ++started;
    ++running;
    if (mode == Mode::Capture) {
      auto receiver = state_.RecordingChan().Listen();
      receiver.Wait();
      ++stopped;
      std::unique_lock<std::mutex> hold(gateLock_);
      gateChanged_.wait(hold, [&] { return gateOpen_; });
    }
    state_.RecordingChan().Release();
    --running;
    state_.SetReady(true);  // last, as the real recording does
  }

  void HoldFinishing(bool hold) {
    std::lock_guard<std::mutex> lock(gateLock_);
    gateOpen_ = !hold;
    gateChanged_.notify_all();
  }

  Mode mode = Mode::Capture;
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<int> running{0};

 private:
  State& state_;
  std::mutex gateLock_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = true;
};

class InputHandler : public ControllerFixture {
 protected:
  void Open(const std::string& preferences) {
    ControllerFixture::Open(preferences);
    recording_ = std::make_unique<ScriptedRecording>(*state_);
    ControllerProbe::SetRecordTask(*controller_, [r = recording_.get()] { r->Run(); });
    keyboard::fake::Reset();
    keyboard::fake::SetKeyText(56, u"8", 1);
    keyboard::fake::SetForegroundWindow(7, u"Some Other Window");
  }

  void TearDown() override {
    if (recording_) {
      recording_->HoldFinishing(false);
      if (state_->Recording()) controller_->StopRecording();
      EXPECT_TRUE(Eventually([&] { return recording_->running == 0 && state_->Ready(); }));
    }
    ControllerFixture::TearDown();
  }

  void Down(uint32_t k) { controller_->HandleEvent(Input{k, 256}); }
  void Up(uint32_t k) { controller_->HandleEvent(Input{k, 257}); }

  // Runs a script of steps separated by blanks:
  //   +K / -K   key K down / up
  //   idle, rec, fin, early   the handler's state now (waits for an asynchronous Ready)
  //   hold / go               hold the next recording in its finishing phase / let it end
  //   game / other            the window in front is the game's / another one
  //   onlylol                 the option is on
  //   bind                    a binding capture begins (the window's Change binding)
  //   starts=N stops=N        recordings started / stop signals taken so far
  void Run(const std::string& script) {
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
      SCOPED_TRACE("step " + step + " of: " + script);
      if (step[0] == '+') {
        Down(static_cast<uint32_t>(std::stoul(step.substr(1))));
      } else if (step[0] == '-') {
        Up(static_cast<uint32_t>(std::stoul(step.substr(1))));
      } else if (step == "idle" || step == "early") {
        ASSERT_TRUE(Eventually([&] { return state_->Ready(); }));
        EXPECT_EQ(state_->Recording(), step == "early");
      } else if (step == "rec") {
        EXPECT_TRUE(state_->Recording());
        EXPECT_FALSE(state_->Ready());
      } else if (step == "fin") {
        EXPECT_FALSE(state_->Recording());
        EXPECT_FALSE(state_->Ready());
      } else if (step == "hold" || step == "go") {
        recording_->HoldFinishing(step == "hold");
      } else if (step == "game") {
        keyboard::fake::SetForegroundWindow(8, u"League of Legends (TM) Client");
      } else if (step == "other") {
        keyboard::fake::SetForegroundWindow(9, u"League of Legends (TM) Client ");
      } else if (step == "onlylol") {
        state_->SaveOnlyLoL(true);
      } else if (step == "failopen") {
        recording_->mode = ScriptedRecording::Mode::FailToOpen;
      } else if (step == "capture") {
        recording_->mode = ScriptedRecording::Mode::Capture;
      } else if (step == "bind") {
        controller_->RecordBind();
      } else if (step.rfind("starts=", 0) == 0) {
        int want = std::stoi(step.substr(7));
        EXPECT_TRUE(Eventually([&] { return recording_->started == want; }))
            << "started " << recording_->started;
      } else if (step.rfind("stops=", 0) == 0) {
        int want = std::stoi(step.substr(6));
        EXPECT_TRUE(Eventually([&] { return recording_->stopped == want; }))
            << "stopped " << recording_->stopped;
      } else {
        FAIL() << "unknown step " << step;
      }
    }
  }

  std::set<uint32_t> BindingKeys() {
    std::set<uint32_t> keys;
    state_->WithRecordBind([&](const RecordBindSet& bind) {
      for (const auto& [k, held] : bind) keys.insert(k);
    });
    return keys;
  }

  std::unique_ptr<ScriptedRecording> recording_;
};

struct Scenario {
  const char* name;
  const char* preferences;  // "" for the defaults: the one key 56
  const char* script;
};

class InputHandlerScenario : public InputHandler,
                             public ::testing::WithParamInterface<Scenario> {};

TEST_P(InputHandlerScenario, Runs) {
  Open(GetParam().preferences);
  Run(GetParam().script);
}

// 162 is Left Ctrl, 56 the 8 key, 13 Enter, 231 the packet key of typed characters.
const Scenario kScenarios[] = {
    {"DefaultBindingStartsAndStops", "", "+56 rec starts=1 -56 stops=1 idle"},
    {"KeysOutsideTheBindingChangeNothing", "", "+57 -57 +13 -13 idle starts=0 +56 rec -57 rec"},
    {"ExactTitleRequiredWhenTheOptionIsOn", "",
     "onlylol other +56 idle starts=0 -56 idle game +56 rec starts=1 -56 idle"},
    // Keys of the binding stay marked held after they go up outside a recording.
    {"HeldFlagsSurviveAFailedTitleTest", R"({"RecordBind":[162,56]})",
     "onlylol +162 -162 +56 -56 +162 -162 idle starts=0 "
     "game +56 rec starts=1 -56 rec -162 stops=1 idle"},
    // Read from the settings every key counts as held: one key completes the combination, and
    // the recording ends only when both have gone up while it runs.
    {"BindingReadFromSettingsStartsAsHeld", R"({"RecordBind":[162,56]})",
     "+162 rec starts=1 -162 rec -56 stops=1 idle"},
    {"AfterARecordingEveryKeyIsUp", R"({"RecordBind":[162,56]})",
     "+162 rec -162 -56 idle "                     // now every flag is up
     "+162 -162 idle +56 rec starts=2 -56 rec "    // Left Ctrl stays marked held
     "+162 rec -162 stops=2 idle"},
    {"RepeatsWhileFinishingChangeNothingThenStartTheNext", "",
     "hold +56 rec -56 fin +56 +56 -56 +13 -13 +231 fin starts=1 +56 fin go idle "
     "+56 rec starts=2 -56 idle"},
    {"RepeatsWhileRecordingChangeNothing", "", "+56 +56 +56 rec starts=1 -56 stops=1 idle"},
    // A recording whose capture never opened ends by itself; the release of the combination
    // must not wait for a receiver, and must not stop the next recording.
    {"RecordingThatEndsEarly", "",
     "failopen +56 early +56 early starts=1 -56 idle stops=0 "
     "capture +56 rec starts=2 stops=0 -56 stops=1 idle"},
};

INSTANTIATE_TEST_SUITE_P(Handler, InputHandlerScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputHandler, BindingCaptureGrowsKeyByKeyAndEndsAtTheFirstKeyUp) {
  Open("");
  Run("bind +162");
  EXPECT_EQ(BindingKeys(), (std::set<uint32_t>{162}));
  EXPECT_TRUE(state_->RecordingBind());
  Run("+56");
  EXPECT_EQ(BindingKeys(), (std::set<uint32_t>{162, 56}));
  Run("-56");
  EXPECT_FALSE(state_->RecordingBind());

  const auto calls = view_.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "label:LCTRL");
  EXPECT_EQ(calls[1], "button:Change binding");
  EXPECT_TRUE(calls[2] == "label:LCTRL + 8" || calls[2] == "label:8 + LCTRL") << calls[2];
  EXPECT_EQ(calls[3], "button:Change binding");
  EXPECT_EQ(calls[4], "enable");

  // Stored, and the new keys start up: both must go down to start a recording.
  auto stored = ReadIntList(app_->Preferences(), kRecordBindKey, {});
  EXPECT_EQ(std::set<int64_t>(stored.begin(), stored.end()), (std::set<int64_t>{162, 56}));
  Run("+56 idle starts=0 +162 rec starts=1 -162 -56 idle");
}

TEST_F(InputHandler, KeyDownBeforeTheCaptureIsNotPartOfIt) {
  Open("");
  // Left Shift was down when the button was clicked: its release comes first and is ignored.
  Run("bind -160");
  EXPECT_TRUE(state_->RecordingBind());
  EXPECT_TRUE(view_.Calls().empty());
  Run("+56 -160");
  EXPECT_FALSE(state_->RecordingBind());
  EXPECT_EQ(BindingKeys(), (std::set<uint32_t>{56}));
  EXPECT_EQ(view_.Calls().back(), "enable");
}

TEST_F(InputHandler, CaptureDuringARecordingReplacesTheBindingAndItsKeyUpEndsTheRecording) {
  Open("");
  Run("+56 rec bind +162 rec");
  EXPECT_EQ(BindingKeys(), (std::set<uint32_t>{162}));
  // The 8 key is no longer part of the binding; the key-up that ends the capture belongs to the
  // new binding and so also ends the recording.
  Run("-56 rec -162 stops=1 idle");
  EXPECT_FALSE(state_->RecordingBind());
}

TEST_F(InputHandler, StopWaitsForACaptureThatIsStillOpening) {
  Open("");
  // The stop arrives before the recording task has even started listening: the handler waits
  // for it rather than losing the signal.
  std::atomic<bool> listening{false};
  ControllerProbe::SetRecordTask(*controller_, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto receiver = state_->RecordingChan().Listen();
    listening = true;
    receiver.Wait();
    state_->SetReady(true);
  });
  Down(56);
  Up(56);  // returns only once the late capture took the signal
  EXPECT_TRUE(listening);
  EXPECT_TRUE(Eventually([&] { return state_->Ready(); }));
  recording_.reset();  // nothing of the scripted recording ran
}

}  // namespace
}  // namespace quendle::app::testing
