// Start-up ends the process with one log line and exit status 1 when the devices cannot be
// discovered; no window is made.
#include "app/microphone/devices.h"
#include "controller_fixture.h"

namespace quendle::app::testing {
namespace {

class StartupFailure : public ControllerFixture {
 protected:
  // The store and the settings watch run threads of their own: re-run the binary for the death.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupFailure, NoHostApiOfTheRequiredKindEndsTheProcess) {
  Open("");
  microphone::HostApiSourceInUse() = [] { return microphone::HostApiList{}; };
  EXPECT_EXIT(Controller::NewController(*state_), ::testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} failed to load input devices: "
              "no ALSA host API found\n$");
}

TEST_F(StartupFailure, PortAudioErrorWhileListingEndsTheProcess) {
  Open("");
  microphone::HostApiSourceInUse() = [] {
    return base::Result<microphone::HostApiList>(base::Fail("Invalid device"));
  };
  EXPECT_EXIT(Controller::NewController(*state_), ::testing::ExitedWithCode(1),
              "failed to load input devices: failed to get host APIs: Invalid device\n$");
}

}  // namespace
}  // namespace quendle::app::testing
