#include <gtest/gtest.h>

#include <vector>

#include "app/microphone/devices.h"

namespace quendle::microphone {
namespace {

std::shared_ptr<DeviceInfo> device(int index, std::string name, int inputs, HostApiInfo& api) {
  auto d = std::make_shared<DeviceInfo>();
  d->Index = index;
  d->Name = std::move(name);
  d->MaxInputChannels = inputs;
  d->MaxOutputChannels = 2;
  d->HostApi = &api;
  return d;
}

TEST(Devices, FindHostApiTakesTheFirstOfTheTypeWhateverComesBefore) {
  HostApiList apis;
  for (int type : {13, 1, 8, 2, 8, 2}) {
    auto api = std::make_shared<HostApiInfo>();
    api->Type = type;
    apis.push_back(api);
  }
  EXPECT_EQ(FindHostApi(apis, 2), apis[3]);
  EXPECT_EQ(FindHostApi(apis, 8), apis[2]);
  EXPECT_EQ(FindHostApi(apis, 3), nullptr);
  EXPECT_EQ(FindHostApi({}, 2), nullptr);
}

TEST(Devices, CollectInputDevicesKeysCaptureDevicesByNameSharingTheObjects) {
  HostApiInfo api;
  api.Type = kHostApiType;
  api.Devices = {device(0, "Mic", 1, api), device(1, "Speakers", 0, api),
                 device(2, "Line", 2, api), device(3, "Mic", 2, api),
                 device(4, "Monitor", -1, api)};
  api.DefaultInputDevice = api.Devices[2];

  std::vector<std::string> seeded;
  DeviceMap map = CollectInputDevices(api, [&](const std::string& n) { seeded.push_back(n); });
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("Mic"), api.Devices[3]);  // the later of the two "Mic"s, the same object
  EXPECT_EQ(map.at("Line"), api.Devices[2]);
  EXPECT_EQ(map.count("Speakers"), 0u);
  EXPECT_EQ(seeded, std::vector<std::string>{"Line"});

  // A default that is not a capture device, or no default: nothing is seeded.
  api.DefaultInputDevice = api.Devices[1];
  seeded.clear();
  CollectInputDevices(api, [&](const std::string& n) { seeded.push_back(n); });
  EXPECT_TRUE(seeded.empty());
  api.DefaultInputDevice = nullptr;
  CollectInputDevices(api, [&](const std::string& n) { seeded.push_back(n); });
  EXPECT_TRUE(seeded.empty());

  HostApiInfo empty;
  EXPECT_TRUE(CollectInputDevices(empty, [&](const std::string&) { FAIL(); }).empty());
}

}  // namespace
}  // namespace quendle::microphone
