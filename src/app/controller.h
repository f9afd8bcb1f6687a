// The controller: start-up of the key tasks, the push-to-talk input handler, the recording,
// and the operations that the window's handlers call.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/keyboard/listener.h"
#include "app/state.h"
#include "base/error.h"
#include "base/stop_signal.h"

namespace quendle::microphone {
struct HostApiInfo;
class SeekableBuffer;
}  // namespace quendle::microphone

namespace quendle::api::client {
class Client;
}

namespace quendle::app {

// What the controller changes in the window. The Qt UI implements it by queueing each change to
// the GUI thread in order; tests record the calls. Every method may be called from any thread.
class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual void SetBindingLabel(const std::string& text) = 0;   // keyBindingEntry's text
  virtual void SetBindingButtonText(const std::string& text) = 0;  // setKeyBindingBtn's text
  virtual void EnableBindingButton() = 0;
  virtual void SetFooterText(const std::string& text) = 0;     // the footer's SetText
};

inline constexpr const char* kGameWindowTitle = "League of Legends (TM) Client";
inline constexpr const char* kChangeBindingText = "Change binding";
inline constexpr const char* kPressAnyKeysText = "Press any keys...";

class Controller {
 public:
  using RecordWavFunc =
      std::function<base::Result<std::shared_ptr<microphone::SeekableBuffer>>(base::StopSignal&)>;

  // Makes the controller, initialises PortAudio and discovers the devices; either failure ends
  // the process with its log line and exit status 1. `transcriptionKey`, the API key from the
  // credential store, is sent in the OpenAI form only.
  static std::unique_ptr<Controller> NewController(State& appState,
                                                   std::string transcriptionKey = "");
  // A controller without PortAudio and device discovery (tests, benchmarks).
  explicit Controller(State& appState, std::string transcriptionKey = "");
  ~Controller();

  void SetUI(WindowView* ui) { ui_.store(ui); }
  WindowView* UI() const { return ui_.load(); }
  // Starts the hook task and the input handler task, and returns at once.
  void Start();

  // The input handler: takes key events from InputChan one at a time, for ever.
  [[noreturn]] void HandleInput();
  // Applies one key event (the body of HandleInput's loop).
  void HandleEvent(const keyboard::Input& event);
  void StartRecording();
  void StopRecording();

  // One push-to-talk recording: capture, upload, footer, typing; sets Ready as its last step.
  void Record();
  base::Result<std::string> GetTranscription(const microphone::SeekableBuffer& audio);

  // Window operations (run on the window's event task).
  base::Status loadInputDevices();
  void SetCurrentDevice(const std::string& deviceName);
  void SetOnlyLoL(bool checked);
  void RecordBind();
  base::Status StartEcho();

  // The host API that loadInputDevices chose (none before, or when it failed). Written at
  // start-up only, before the other threads start.
  const std::shared_ptr<microphone::HostApiInfo>& HostAPI() const { return hostAPI_; }
  // The transcription client, made with the controller for the whole run.
  const std::unique_ptr<api::client::Client> APIClient;

 private:
  friend class ControllerProbe;  // tests: replace what a recording runs and how it captures

  State& appState;
  std::shared_ptr<microphone::HostApiInfo> hostAPI_;
  // What a recording task runs (Record), and how it captures (microphone::RecordWav). Set
  // before Start; only tests change them.
  std::function<void()> recordTask_;
  RecordWavFunc recordWav_;
  std::atomic<WindowView*> ui_{nullptr};
  // The handler's capture set (its local recordBind); only the handler task touches it.
  std::shared_ptr<RecordBindSet> captureSet_;
};

// The title of the foreground window, or the empty text when there is none.
std::string getActiveWindow();

}  // namespace quendle::app
