#include "app/controller.h"

#include <thread>

#include "api/client/client.h"
#include "app/microphone/microphone.h"
#include "app/microphone/portaudio.h"
#include "base/console.h"

namespace quendle::app {
namespace {

// The client for the settings' service; `key` goes with the OpenAI form only.
std::unique_ptr<api::client::Client> TranscriptionClient(const State& state, std::string key) {
  api::client::ServiceOptions options = state.TranscriptionOptions();
  if (options.API == api::client::TranscriptionAPI::OpenAI) options.APIKey = std::move(key);
  return std::make_unique<api::client::Client>(state.TranscriptionURL(), std::move(options));
}

}  // namespace

Controller::Controller(State& state, std::string transcriptionKey)
    : APIClient(TranscriptionClient(state, std::move(transcriptionKey))),
      appState(state),
      recordTask_([this] { Record(); }),
      recordWav_([](base::StopSignal& recording) { return microphone::RecordWav(recording); }),
      captureSet_(std::make_shared<RecordBindSet>()) {}

Controller::~Controller() = default;

std::unique_ptr<Controller> Controller::NewController(State& appState,
                                                     std::string transcriptionKey) {
  auto controller = std::make_unique<Controller>(appState, std::move(transcriptionKey));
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
