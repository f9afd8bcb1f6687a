// A controller on a real State and preferences store in a temporary folder, with the scripted
// desktop of the keyboard seam and a recording window view.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/controller.h"
#include "app/controller_probe.h"
#include "app/state.h"
#include "toolkit/app.h"

namespace quendle::app::testing {

// Records what the controller asks of the window, in order.
class RecordingView : public WindowView {
 public:
  void SetBindingLabel(const std::string& text) override { Add("label:" + text); }
  void SetBindingButtonText(const std::string& text) override { Add("button:" + text); }
  void EnableBindingButton() override { Add("enable"); }
  void SetFooterText(const std::string& text) override { Add("footer:" + text); }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Waits up to `limit` for `done` to hold; returns whether it did.
template <class Pred>
bool Eventually(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The console of a whole recording whose transcription is `text`, as a regular expression.
inline std::string TranscribedConsole(const std::string& text) {
  return "Recording...\nRecording duration: [0-9.]+(ms|s)\n"
         "Transcription duration: [0-9.]+(ns|µs|ms|s)\n"
         "Transcription: " + text + "\nRecording finished\n";
}

class ControllerFixture : public ::testing::Test {
 protected:
  // Starts with the given preferences file content ("" for no file).
  void Open(const std::string& preferences) {
    // A case of a table is named "Name/0": keep the folder one level deep.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = std::filesystem::temp_directory_path() /
           ("quendle-controller-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (!preferences.empty()) {
      std::FILE* f = std::fopen((dir_ / "preferences.json").c_str(), "w");
      std::fputs(preferences.c_str(), f);
      std::fclose(f);
    }
    app_ = std::make_unique<toolkit::App>(toolkit::kAppID, dir_ / "preferences.json");
    state_ = State::NewState(*app_);
    state_->SetReady(true);
    controller_ = std::make_unique<Controller>(*state_);
    controller_->SetUI(&view_);
  }

  void TearDown() override {
    controller_.reset();
    state_.reset();
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Runs one recording on this thread, as the input handler starts it, with the console
  // captured into out_ and err_.
  void RunRecording() {
    state_->SetReady(false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    controller_->Record();
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(state_->Ready()) << "Ready must be set again at the end";
  }

  std::string out_, err_;
  std::filesystem::path dir_;
  std::unique_ptr<toolkit::App> app_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Controller> controller_;
  RecordingView view_;
};

}  // namespace quendle::app::testing
