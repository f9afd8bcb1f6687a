#include "app/controller.h"

#include <thread>

#include "api/client/client.h"
#include "app/microphone/microphone.h"
#include "app/microphone/portaudio.h"
#include "app/microphone/wav_encoder.h"
#include "base/console.h"

namespace quendle::app {

Controller::Controller(State& state)
    : APIClient(std::make_unique<api::client::Client>(state.TranscriptionURL())),
      appState(state),
      recordTask_([this] { Record(); }),
      recordWav_([](base::StopSignal& recording, microphone::WavTarget& into) {
        return microphone::RecordWav(recording, into);
      }),
      captureSet_(std::make_shared<RecordBindSet>()) {}

Controller::~Controller() = default;

std::unique_ptr<Controller> Controller::NewController(State& appState) {
  auto controller = std::make_unique<Controller>(appState);
  // PortAudio counts its initialisations: this one succeeds whenever the entry point's did, and
  // it is the one whose failure ends the program.
  if (base::Status status = microphone::Initialize(); !status) {
    base::Fatal("failed to initialize portaudio: " + status.error().Message());
  }
  if (base::Status status = controller->loadInputDevices(); !status) {
    base::Fatal("failed to load input devices: " + status.error().Message());
  }
  return controller;
}

void Controller::Start() {
  std::thread([this] {
    keyboard::RegisterCallback([this](const std::string& refused) {
      if (WindowView* ui = UI()) ui->SetFooterText(refused);
    });
  }).detach();
  std::thread([this] { HandleInput(); }).detach();
}

void Controller::SetOnlyLoL(bool checked) { appState.SaveOnlyLoL(checked); }

void Controller::RecordBind() { appState.SetRecordingBind(true); }

}  // namespace quendle::app
