// A State and a Controller over a settings file of the test's own, with a few named capture
// devices, and helpers to read the store and to wait for the window's event task.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller.h"
#include "app/event_task.h"
#include "app/microphone/devices.h"
#include "app/state.h"
#include "toolkit/app.h"

namespace quendle::app::testing {

class UiFixture : public ::testing::Test {
 protected:
  // Writes `preferences` as the settings file, then makes the State and the Controller.
  void Open(const std::string& preferences,
            const std::vector<std::string>& devices = {"Mic A", "Mic B", "Mic C"}) {
    dir_ = std::filesystem::temp_directory_path() /
           ("quendle-ui-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "preferences.json") << preferences;
    guiApp = std::make_unique<toolkit::App>("app.quendle.test", dir_ / "preferences.json");
    state = State::NewState(*guiApp);
    State::DeviceMap map;
    for (const std::string& name : devices) {
      auto device = std::make_shared<microphone::DeviceInfo>();
      device->Name = name;
      map[name] = device;
    }
    state->SetDevices(std::move(map));
    ctrl = std::make_unique<Controller>(*state);
  }

  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  toolkit::SettingsStore& Store() { return guiApp->Preferences(); }

  std::optional<std::string> StoredText(const char* key) {
    auto value = Store().Get(key);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
  }
  std::optional<bool> StoredFlag(const char* key) {
    auto value = Store().Get(key);
    if (!value || !std::holds_alternative<bool>(*value)) return std::nullopt;
    return std::get<bool>(*value);
  }

  // Returns once everything posted to `events` before this call has run.
  static void Drain(EventTask& events) {
    std::promise<void> done;
    events.Post([&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }

  std::unique_ptr<toolkit::App> guiApp;
  std::unique_ptr<State> state;
  std::unique_ptr<Controller> ctrl;

 private:
  std::filesystem::path dir_;
};

}  // namespace quendle::app::testing
