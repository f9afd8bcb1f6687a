// The controller's device discovery and echo test on a real State, with host APIs fed from a
// script instead of PortAudio.
#include <gtest/gtest.h>

#include "app/microphone/devices.h"
#include "app/microphone/echo.h"
#include "controller_fixture.h"

namespace quendle::app {
namespace {

using microphone::DeviceInfo;
using microphone::HostApiInfo;
using microphone::HostApiList;

std::shared_ptr<DeviceInfo> addDevice(HostApiInfo& api, std::string name, int inputs) {
  auto d = std::make_shared<DeviceInfo>();
  d->Index = static_cast<int>(api.Devices.size());
  d->Name = std::move(name);
  d->MaxInputChannels = inputs;
  d->MaxOutputChannels = 2;
  d->DefaultSampleRate = 44100;
  d->HostApi = &api;
  api.Devices.push_back(d);
  return d;
}

class ControllerDevices : public testing::ControllerFixture {
 protected:
  void TearDown() override {
    microphone::HostApiSourceInUse() = microphone::HostApis;
    ControllerFixture::TearDown();
  }
  void Feed(base::Result<HostApiList> apis) {
    microphone::HostApiSourceInUse() = [apis] { return apis; };
  }
  // Two host APIs of other types come first; ours holds a microphone, an output-only device,
  // and two devices named "USB Mic" of which the later counts.
  HostApiList Apis(bool withDefault) {
    auto other = std::make_shared<HostApiInfo>();
    other->Type = microphone::kHostApiType == 2 ? 13 : 2;
    addDevice(*other, "Elsewhere", 2);
    auto oss = std::make_shared<HostApiInfo>();
    oss->Type = 7;
    ours_ = std::make_shared<HostApiInfo>();
    ours_->Type = microphone::kHostApiType;
    addDevice(*ours_, "USB Mic", 1);
    auto mic = addDevice(*ours_, "Built-in", 2);
    auto speakers = addDevice(*ours_, "Speakers", 0);
    laterUsb_ = addDevice(*ours_, "USB Mic", 2);
    if (withDefault) ours_->DefaultInputDevice = mic;
    ours_->DefaultOutputDevice = speakers;
    return {other, oss, ours_, std::make_shared<HostApiInfo>(*ours_)};
  }
  std::shared_ptr<HostApiInfo> ours_;
  std::shared_ptr<DeviceInfo> laterUsb_;
};

TEST_F(ControllerDevices, PicksTheHostApiMapsCaptureDevicesAndSeedsTheDefault) {
  Open("");
  Feed(Apis(true));
  ASSERT_TRUE(controller_->loadInputDevices().has_value());
  EXPECT_EQ(controller_->HostAPI(), ours_);
  ASSERT_EQ(state_->Devices().size(), 2u);
  EXPECT_EQ(state_->Devices().at("USB Mic"), laterUsb_);
  EXPECT_TRUE(state_->Devices().contains("Built-in"));
  EXPECT_EQ(state_->SelectedDeviceName(), "Built-in");
  EXPECT_EQ(state_->CurrentDevice(), ours_->DefaultInputDevice);
  auto stored = app_->Preferences().Get(kSelectedDeviceNameKey);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(std::get<std::string>(*stored), "Built-in");
}

TEST_F(ControllerDevices, KeepsAStoredNameEvenOfAMissingDevice) {
  Open(R"({"SelectedDeviceName":"Unplugged"})");
  Feed(Apis(true));
  ASSERT_TRUE(controller_->loadInputDevices().has_value());
  EXPECT_EQ(state_->SelectedDeviceName(), "Unplugged");
  EXPECT_EQ(state_->CurrentDevice(), nullptr);
}

TEST_F(ControllerDevices, SeedsNothingWithoutADefaultInputDevice) {
  Open("");
  Feed(Apis(false));
  ASSERT_TRUE(controller_->loadInputDevices().has_value());
  EXPECT_EQ(state_->SelectedDeviceName(), "");
  EXPECT_FALSE(app_->Preferences().Get(kSelectedDeviceNameKey).has_value());
}

TEST_F(ControllerDevices, FailuresNameTheCauseAndLeaveTheStateAlone) {
  Open("");
  auto kept = std::make_shared<DeviceInfo>();
  state_->SetDevices({{"kept", kept}});

  const base::Error paError("Host error.");
  Feed(base::Fail(paError));
  auto failed = controller_->loadInputDevices();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "failed to get host APIs: Host error.");
  EXPECT_TRUE(failed.error().Is(paError));

  HostApiList others = Apis(true);
  others.erase(others.begin() + 2, others.end());
  Feed(others);
  failed = controller_->loadInputDevices();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(),
            std::string("no ") + microphone::kHostApiName + " host API found");

  EXPECT_EQ(controller_->HostAPI(), nullptr);
  ASSERT_EQ(state_->Devices().size(), 1u);
  EXPECT_EQ(state_->Devices().at("kept"), kept);
}

TEST_F(ControllerDevices, SetCurrentDeviceStoresTheName) {
  Open("");
  controller_->SetCurrentDevice("USB Mic");
  EXPECT_EQ(state_->SelectedDeviceName(), "USB Mic");
  auto stored = app_->Preferences().Get(kSelectedDeviceNameKey);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(std::get<std::string>(*stored), "USB Mic");
}

TEST_F(ControllerDevices, EchoWithAnUnknownDeviceFailsBeforeAnyStreamOpens) {
  Open(R"({"SelectedDeviceName":"Unplugged"})");
  Feed(Apis(true));
  ASSERT_TRUE(controller_->loadInputDevices().has_value());
  ::testing::internal::CaptureStdout();
  auto echoed = controller_->StartEcho();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(echoed.has_value());
  EXPECT_EQ(echoed.error().Message(), "failed to start echo: no input device selected");
  EXPECT_EQ(printed, "Starting echo\nStarting echo with delay 333.333333ms\n");
  EXPECT_EQ(view_.Calls(),
            std::vector<std::string>{"footer:failed to start echo: no input device selected"});
}

// A stream that opens but does not start ends the test at once with PortAudio's reason, on
// the console and in the footer, instead of four silent seconds reported as a success.
TEST_F(ControllerDevices, EchoWhoseStreamDoesNotStartFailsAndSaysSo) {
  struct NotStarting final : microphone::EchoStream {
    explicit NotStarting(bool& closed) : closed(closed) {}
    ~NotStarting() override { closed = true; }
    base::Status Start() override { return base::Fail("Device unavailable"); }
    bool Active() override { return false; }
    void Stop() override {}
    bool& closed;
  };
  Open("");
  Feed(Apis(true));
  ASSERT_TRUE(controller_->loadInputDevices().has_value());
  bool closed = false;
  const microphone::EchoStreamOpener real = microphone::EchoStreamSource();
  microphone::EchoStreamSource() = [&](const DeviceInfo& in, const DeviceInfo* out, double,
                                       microphone::echo&) {
    EXPECT_EQ(in.Name, "Built-in");
    EXPECT_EQ(out, ours_->DefaultOutputDevice.get());
    return base::Result<std::unique_ptr<microphone::EchoStream>>(
        std::make_unique<NotStarting>(closed));
  };
  ::testing::internal::CaptureStdout();
  auto echoed = controller_->StartEcho();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  microphone::EchoStreamSource() = real;
  ASSERT_FALSE(echoed.has_value());
  const std::string message = "failed to start echo: failed to start stream: Device unavailable";
  EXPECT_EQ(echoed.error().Message(), message);
  EXPECT_EQ(printed, "Starting echo\nStarting echo with delay 333.333333ms\n");
  EXPECT_EQ(view_.Calls(), std::vector<std::string>{"footer:" + message});
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace quendle::app
