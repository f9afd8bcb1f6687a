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
class WavTarget;
}  // namespace quendle::microphone

namespace quendle::api::client {
class Client;
struct TranscriptionResponse;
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
  // Captures until the stop signal, encoding the WAV into the target as it goes.
  using RecordWavFunc = std::function<base::Status(base::StopSignal&, microphone::WavTarget&)>;

  // Makes the controller, initialises PortAudio and discovers the devices; either failure ends
  // the process with its log line and exit status 1.
  static std::unique_ptr<Controller> NewController(State& appState);
  // A controller without PortAudio and device discovery (tests, benchmarks).
  explicit Controller(State& appState);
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
  // The text of a transcription exchange, shown in the footer; or its error, wrapped as
  // "failed to transcribe audio: ...".
  base::Result<std::string> Transcribed(
      const base::Result<api::client::TranscriptionResponse>& response);

  // Window operations (run on the window's event task).
  base::Status loadInputDevices();
  void SetCurrentDevice(const std::string& deviceName);
  void SetOnlyLoL(bool checked);
  void RecordBind();
  base::Status StartEcho();

  State& appState;
  std::shared_ptr<microphone::HostApiInfo> HostAPI;
  std::unique_ptr<api::client::Client> APIClient;

  // Seams for tests: what a recording task runs (Record by default), and how it captures
  // (microphone::RecordWav by default).
  std::function<void()> recordTask;
  RecordWavFunc recordWav;

 private:
  std::atomic<WindowView*> ui_{nullptr};
  // The handler's capture set (its local recordBind); only the handler task touches it.
  std::shared_ptr<RecordBindSet> captureSet_;
};

// The title of the foreground window, or the empty text when there is none.
std::string getActiveWindow();

}  // namespace quendle::app
