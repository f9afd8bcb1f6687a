// The push-to-talk input handler: binding capture, held flags, start and stop of recordings.
#include <algorithm>
#include <thread>

#include "app/controller.h"
#include "app/keyboard/syscalls.h"
#include "app/keyboard/utf16.h"

namespace quendle::app {
namespace {

using keyboard::syscalls::WM_KEYDOWN;
using keyboard::syscalls::WM_KEYUP;

// Sets the held flag of binding key `k`; true when `k` is in the binding and every key of the
// binding now has that flag.
bool MarkHeld(State& state, uint32_t k, bool held) {
  return state.WithRecordBind([&](RecordBindSet& bind) {
    auto key = bind.find(k);
    if (key == bind.end()) return false;
    key->second = held;
    return std::all_of(bind.begin(), bind.end(),
                       [&](const auto& other) { return other.second == held; });
  });
}

}  // namespace

void Controller::HandleInput() {
  for (;;) HandleEvent(keyboard::InputChan().Receive());
}

void Controller::HandleEvent(const keyboard::Input& event) {
  const uint32_t k = event.VkCode;
  const uintptr_t m = event.State;
  WindowView* ui = UI();

  if (appState.RecordingBind()) {
    if (m == WM_KEYDOWN) {
      // The capture set becomes the binding at its first key and grows key by key; from then
      // on it is the binding, so it changes under the binding's lock.
      appState.WithRecordBind([&](RecordBindSet&) { (*captureSet_)[k] = false; });
      appState.SaveRecordBind(captureSet_);
      if (ui != nullptr) {
        ui->SetBindingLabel(appState.RecordingBingString());
        ui->SetBindingButtonText(kChangeBindingText);
      }
      return;
    }
    // A key-up before any captured key (the release of a key that was down when the capture
    // began, or of the key that pressed the button) leaves the capture on.
    if (m == WM_KEYUP && !captureSet_->empty()) {
      appState.SetRecordingBind(false);
      if (ui != nullptr) ui->EnableBindingButton();
      captureSet_ = std::make_shared<RecordBindSet>();
    }
  }

  if (m == WM_KEYDOWN) {
    if (appState.Recording() || !appState.Ready()) return;
    if (!MarkHeld(appState, k, true)) return;
    // The title is read whether or not the option is on.
    const std::string title = getActiveWindow();
    if (title == kGameWindowTitle || !appState.OnlyLoL()) StartRecording();
    return;
  }

  if (m == WM_KEYUP) {
    if (!appState.Recording()) return;
    if (MarkHeld(appState, k, false)) StopRecording();
  }
}

void Controller::StartRecording() {
  appState.SetReady(false);
  appState.SetRecording(true);
  // The round is opened before the task starts, so a stop that comes before the capture has
  // opened waits for it instead of being lost.
  appState.RecordingChan().Arm();
  std::thread([task = recordTask_] { task(); }).detach();
}

void Controller::StopRecording() {
  appState.SetRecording(false);
  appState.RecordingChan().Send();
}

std::string getActiveWindow() {
  namespace sys = keyboard::syscalls;
  sys::HWND window = sys::GetForegroundWindow();
  if (window == 0) return {};
  int32_t n = sys::GetWindowTextLengthW(window);
  if (n <= 0) return {};
  std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
  sys::GetWindowTextW(window, buffer.data(), n + 1);
  buffer.resize(buffer.find(u'\0'));
  return keyboard::Utf16ToUtf8(buffer);
}

}  // namespace quendle::app
