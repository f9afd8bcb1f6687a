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

bool AllHeld(const RecordBindSet& set, bool held) {
  return std::all_of(set.begin(), set.end(), [&](const auto& key) { return key.second == held; });
}

}  // namespace

void Controller::HandleInput() {
  for (;;) HandleEvent(keyboard::InputChan().Receive());
}

void Controller::HandleEvent(const keyboard::Input& event) {
  const uint32_t k = event.VkCode;
  const uintptr_t m = event.State;
  WindowView* ui = UI();

  if (appState.RecordingBind.load()) {
    if (m == WM_KEYDOWN) {
      // The capture set becomes the binding at its first key and grows key by key.
      {
        std::lock_guard<std::mutex> hold(appState.RecordBindLock);
        (*captureSet_)[k] = false;
      }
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
      appState.RecordingBind = false;
      if (ui != nullptr) ui->EnableBindingButton();
      captureSet_ = std::make_shared<RecordBindSet>();
    }
  }

  if (m == WM_KEYDOWN) {
    if (appState.Recording.load() || !appState.Ready.load()) return;
    bool complete;
    {
      std::lock_guard<std::mutex> hold(appState.RecordBindLock);
      RecordBindSet& bind = *appState.RecordBind;
      auto key = bind.find(k);
      if (key == bind.end()) return;
      key->second = true;
      complete = AllHeld(bind, true);
    }
    if (!complete) return;
    // The title is read whether or not the option is on.
    const std::string title = getActiveWindow();
    if (title == kGameWindowTitle || !appState.OnlyLoL.load()) StartRecording();
    return;
  }

  if (m == WM_KEYUP) {
    if (!appState.Recording.load()) return;
    bool released;
    {
      std::lock_guard<std::mutex> hold(appState.RecordBindLock);
      RecordBindSet& bind = *appState.RecordBind;
      auto key = bind.find(k);
      if (key == bind.end()) return;
      key->second = false;
      released = AllHeld(bind, false);
    }
    if (released) StopRecording();
  }
}

void Controller::StartRecording() {
  appState.Ready = false;
  appState.Recording = true;
  // The round is opened before the task starts, so a stop that comes before the capture has
  // opened waits for it instead of being lost.
  appState.RecordingChan.Arm();
  std::thread([task = recordTask] { task(); }).detach();
}

void Controller::StopRecording() {
  appState.Recording = false;
  appState.RecordingChan.Send();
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
