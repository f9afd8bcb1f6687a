#include "app/microphone/devices.h"

#include <portaudio.h>

#include "app/microphone/portaudio.h"

namespace quendle::microphone {
namespace {

base::Duration FromSeconds(double seconds) {
  return base::Duration(static_cast<int64_t>(seconds * 1e9));
}

}  // namespace

base::Result<HostApiList> HostApis() {
  const PaHostApiIndex apiCount = Pa_GetHostApiCount();
  if (apiCount < 0) return base::Fail(FromPaError(apiCount));
  const PaDeviceIndex deviceCount = Pa_GetDeviceCount();
  if (deviceCount < 0) return base::Fail(FromPaError(deviceCount));

  HostApiList apis;
  for (PaHostApiIndex a = 0; a < apiCount; ++a) {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(a);
    auto api = std::make_shared<HostApiInfo>();
    if (info != nullptr) {
      api->Type = info->type;
      api->Name = info->name != nullptr ? info->name : "";
    }
    apis.push_back(std::move(api));
  }

  std::vector<std::shared_ptr<DeviceInfo>> devices(deviceCount);
  for (PaDeviceIndex d = 0; d < deviceCount; ++d) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
    if (info == nullptr) continue;
    auto device = std::make_shared<DeviceInfo>();
    device->Index = d;
    device->Name = info->name != nullptr ? info->name : "";
    device->MaxInputChannels = info->maxInputChannels;
    device->MaxOutputChannels = info->maxOutputChannels;
    device->DefaultLowInputLatency = FromSeconds(info->defaultLowInputLatency);
    device->DefaultLowOutputLatency = FromSeconds(info->defaultLowOutputLatency);
    device->DefaultHighInputLatency = FromSeconds(info->defaultHighInputLatency);
    device->DefaultHighOutputLatency = FromSeconds(info->defaultHighOutputLatency);
    device->DefaultSampleRate = info->defaultSampleRate;
    if (info->hostApi >= 0 && info->hostApi < apiCount) device->HostApi = apis[info->hostApi].get();
    devices[d] = std::move(device);
  }

  auto deviceAt = [&](PaDeviceIndex d) -> std::shared_ptr<DeviceInfo> {
    if (d < 0 || d >= deviceCount) return nullptr;
    return devices[d];
  };
  for (PaHostApiIndex a = 0; a < apiCount; ++a) {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(a);
    if (info == nullptr) continue;
    HostApiInfo& api = *apis[a];
    api.DefaultInputDevice = deviceAt(info->defaultInputDevice);
    api.DefaultOutputDevice = deviceAt(info->defaultOutputDevice);
    for (int j = 0; j < info->deviceCount; ++j) {
      const PaDeviceIndex d = Pa_HostApiDeviceIndexToDeviceIndex(a, j);
      if (d < 0) return base::Fail(FromPaError(d));
      if (auto device = deviceAt(d)) api.Devices.push_back(std::move(device));
    }
  }
  return apis;
}

HostApiSource& HostApiSourceInUse() {
  static HostApiSource source = HostApis;
  return source;
}

std::shared_ptr<HostApiInfo> FindHostApi(const HostApiList& apis, int type) {
  for (const auto& api : apis) {
    if (api != nullptr && api->Type == type) return api;
  }
  return nullptr;
}

DeviceMap CollectInputDevices(const HostApiInfo& api,
                              const std::function<void(const std::string&)>& seedDefault) {
  DeviceMap devices;
  for (const auto& device : api.Devices) {
    if (device->MaxInputChannels <= 0) continue;
    devices[device->Name] = device;
    if (api.DefaultInputDevice != nullptr && device->Name == api.DefaultInputDevice->Name) {
      seedDefault(device->Name);
    }
  }
  return devices;
}

}  // namespace quendle::microphone
