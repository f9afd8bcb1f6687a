// The controller's audio operations: device discovery at start-up, the device select, and the
// echo test.
#include <chrono>
#include <memory>
#include <string>

#include "app/controller.h"
#include "app/microphone/devices.h"
#include "app/microphone/echo.h"
#include "base/console.h"

namespace quendle::app {

namespace {
constexpr base::Duration kEchoDuration = std::chrono::seconds(4);
}  // namespace

base::Status Controller::loadInputDevices() {
  auto apis = microphone::HostApiSourceInUse()();
  if (!apis) return base::Wrapped("failed to get host APIs", apis.error());

  auto chosen = microphone::FindHostApi(*apis, microphone::kHostApiType);
  if (chosen == nullptr) {
    return base::Fail(std::string("no ") + microphone::kHostApiName + " host API found");
  }
  hostAPI_ = chosen;
  // The default device becomes the selection only when none is stored yet; once stored, later
  // devices of the pass see it set.
  appState.SetDevices(microphone::CollectInputDevices(*chosen, [this](const std::string& name) {
    if (appState.SelectedDeviceName().empty()) appState.SaveSelectedDeviceName(name);
  }));
  return {};
}

void Controller::SetCurrentDevice(const std::string& deviceName) {
  appState.SaveSelectedDeviceName(deviceName);
}

base::Status Controller::StartEcho() {
  base::PrintLine("Starting echo");
  const std::shared_ptr<microphone::DeviceInfo> current = appState.CurrentDevice();
  const microphone::DeviceInfo* in = current.get();
  const microphone::DeviceInfo* out =
      hostAPI_ != nullptr ? hostAPI_->DefaultOutputDevice.get() : nullptr;
  if (auto echoed = microphone::StartEcho(in, out, kEchoDuration); !echoed) {
    auto failed = base::Wrapped("failed to start echo", echoed.error());
    // The console line alone goes unseen by most users; the window says it too.
    if (WindowView* ui = UI()) ui->SetFooterText(failed.error().Message());
    return failed;
  }
  base::PrintLine("Echo stopped");
  return {};
}

}  // namespace quendle::app
