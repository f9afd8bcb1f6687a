// With no audio server at all (CTest points PULSE_SERVER at a socket that does not exist), the
// ALSA host API exists without devices. Everything fails cleanly, with its own words, at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/microphone/devices.h"
#include "app/microphone/echo.h"
#include "app/microphone/microphone.h"
#include "app/microphone/portaudio.h"

namespace quendle::microphone {
namespace {

using namespace std::chrono_literals;

class NoServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Initialize().has_value()); }
  static void TearDownTestSuite() { Terminate(); }

  void SetUp() override {
    auto apis = HostApis();
    ASSERT_TRUE(apis.has_value()) << apis.error().Message();
    alsa_ = FindHostApi(*apis, kHostApiType);
    ASSERT_NE(alsa_, nullptr);
    if (!alsa_->Devices.empty()) GTEST_SKIP() << "this machine has sound hardware";
  }
  std::shared_ptr<HostApiInfo> alsa_;
};

TEST_F(NoServer, DiscoveryFindsAnEmptyHostApiAndSeedsNothing) {
  EXPECT_EQ(alsa_->DefaultInputDevice, nullptr);
  EXPECT_EQ(alsa_->DefaultOutputDevice, nullptr);
  bool seeded = false;
  EXPECT_TRUE(CollectInputDevices(*alsa_, [&](const std::string&) { seeded = true; }).empty());
  EXPECT_FALSE(seeded);
}

TEST_F(NoServer, RecordWavFailsAtOnceWithoutTakingTheSignal) {
  base::StopSignal signal;
  signal.Arm();
  auto wav = RecordWav(signal);
  ASSERT_FALSE(wav.has_value());
  EXPECT_EQ(wav.error().Message(), "no default input device");
  signal.Release();
  auto send = std::async(std::launch::async, [&] { signal.Send(); });
  EXPECT_EQ(send.wait_for(5s), std::future_status::ready);
}

TEST_F(NoServer, EchoRefusesWithoutAnInputDevice) {
  ::testing::internal::CaptureStdout();
  auto status = StartEcho(nullptr, alsa_->DefaultOutputDevice.get(), 4s);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Message(), "no input device selected");
  EXPECT_EQ(printed, "Starting echo with delay 333.333333ms\n");
}

}  // namespace
}  // namespace quendle::microphone
