// Descriptions of PortAudio's host APIs and devices, read once at start-up. One DeviceInfo
// object exists per device; host API lists, defaults and the capture map share it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace quendle::microphone {

struct HostApiInfo;

struct DeviceInfo {
  int Index = 0;
  std::string Name;
  int MaxInputChannels = 0;
  int MaxOutputChannels = 0;
  base::Duration DefaultLowInputLatency{0};
  base::Duration DefaultLowOutputLatency{0};
  base::Duration DefaultHighInputLatency{0};
  base::Duration DefaultHighOutputLatency{0};
  double DefaultSampleRate = 0;
  HostApiInfo* HostApi = nullptr;  // owned by whoever holds the host API description
};

struct HostApiInfo {
  int Type = 0;  // PortAudio's PaHostApiTypeId
  std::string Name;
  std::shared_ptr<DeviceInfo> DefaultInputDevice;   // null when PortAudio reports none
  std::shared_ptr<DeviceInfo> DefaultOutputDevice;  // null when PortAudio reports none
  std::vector<std::shared_ptr<DeviceInfo>> Devices;
};

using HostApiList = std::vector<std::shared_ptr<HostApiInfo>>;
using DeviceMap = std::unordered_map<std::string, std::shared_ptr<DeviceInfo>>;

// The host API the program works with: MME on Windows, ALSA elsewhere (MME exists only in
// PortAudio builds for Windows).
#ifdef _WIN32
inline constexpr int kHostApiType = 2;  // paMME
inline constexpr const char* kHostApiName = "MME";
#else
inline constexpr int kHostApiType = 8;  // paALSA
inline constexpr const char* kHostApiName = "ALSA";
#endif

// Reads every host API and device from PortAudio (initialised), in PortAudio's index order.
base::Result<HostApiList> HostApis();

// Where discovery reads its host APIs from: HostApis unless a test has put a scripted list
// source here. Used on the main thread at start-up only.
using HostApiSource = std::function<base::Result<HostApiList>()>;
HostApiSource& HostApiSourceInUse();

// The first host API of the given type, or null.
std::shared_ptr<HostApiInfo> FindHostApi(const HostApiList& apis, int type);

// The capture devices of `api` keyed by name; a later device with the same name replaces an
// earlier one. `seedDefault` is called with the name of each capture device that carries the
// host API's default input device's name; the caller decides whether to store it.
DeviceMap CollectInputDevices(const HostApiInfo& api,
                              const std::function<void(const std::string&)>& seedDefault);

}  // namespace quendle::microphone
