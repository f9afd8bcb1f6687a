// The one record that the parts of the program share: fixed application data, the capture
// devices, the recordings' stop signal, the flags of the input handler, the recordings and the
// window, and the three user settings, which the Save operations change in memory first and in
// the preferences store second. Every field is reached through an accessor that says how it
// may be used across threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/client/service_options.h"
#include "base/stop_signal.h"
#include "base/version.h"
#include "toolkit/app.h"

namespace quendle::microphone {
struct DeviceInfo;
}

namespace quendle::app {

// The push-to-talk binding: virtual-key code -> held flag. Its iteration order is not fixed.
using RecordBindSet = std::unordered_map<uint32_t, bool>;

inline constexpr const char* kRecordBindKey = "RecordBind";
inline constexpr const char* kOnlyLoLKey = "OnlyLoL";
inline constexpr const char* kSelectedDeviceNameKey = "SelectedDeviceName";
inline constexpr const char* kTranscriptionURLKey = "TranscriptionURL";
inline constexpr const char* kDefaultTranscriptionURL = "http://127.0.0.1:7870";
// Which API the service speaks ("quendle" or "openai"), the model and language sent in the
// OpenAI form, and a CA file to trust instead of the system's roots. The API key itself is
// never a setting: it lives in the system's credential store.
inline constexpr const char* kTranscriptionAPISetting = "TranscriptionAPI";
inline constexpr const char* kTranscriptionModelSetting = "TranscriptionModel";
inline constexpr const char* kTranscriptionLanguageSetting = "TranscriptionLanguage";
inline constexpr const char* kTranscriptionCAFileSetting = "TranscriptionCAFile";

class State {
 public:
  using DeviceMap = std::unordered_map<std::string, std::shared_ptr<microphone::DeviceInfo>>;

  // Reads the settings of `f` into a new State, with Ready clear. Never fails.
  static std::unique_ptr<State> NewState(toolkit::App& f);

  // Fixed application data.
  const std::string& AppVersion() const { return appVersion_; }
  const std::string& AppName() const { return appName_; }
  const std::string& AppID() const { return appID_; }
  toolkit::App& GuiApp() const { return guiApp_; }

  // Capture devices by name. Set once at start-up, before the window exists and before any
  // other thread reads them; read-only afterwards, so readers take no lock.
  const DeviceMap& Devices() const { return devices_; }
  void SetDevices(DeviceMap devices) { devices_ = std::move(devices); }

  // The one stop signal of the recordings (it synchronises itself).
  base::StopSignal& RecordingChan() { return recordingChan_; }

  // The flags of the input handler and the recordings. Each is one atomic flag; no operation
  // changes two of them together.
  bool Recording() const { return recording_.load(); }
  void SetRecording(bool on) { recording_.store(on); }
  bool Ready() const { return ready_.load(); }
  void SetReady(bool on) { ready_.store(on); }
  bool RecordingBind() const { return recordingBind_.load(); }
  void SetRecordingBind(bool on) { recordingBind_.store(on); }
  // Changed through SaveOnlyLoL only.
  bool OnlyLoL() const { return onlyLoL_.load(); }

  // Runs `use` on the binding (RecordBind) under the binding's lock and returns its result.
  // The input handler changes the set only this way; any other thread reads it this way too.
  // `use` must not call back into the State's binding operations.
  template <typename Use>
  decltype(auto) WithRecordBind(Use&& use) {
    std::lock_guard<std::mutex> hold(recordBindLock_);
    return std::forward<Use>(use)(*recordBind_);
  }

  // Makes `recordBind` the binding (that very set, not a copy) and stores its keys. Takes the
  // binding's lock for the swap only, so the file write never holds up a reader.
  void SaveRecordBind(std::shared_ptr<RecordBindSet> recordBind);
  void SaveOnlyLoL(bool onlyLoL);
  void SaveSelectedDeviceName(const std::string& name);

  std::string SelectedDeviceName() const;
  // The binding's key names joined by " + ", in the set's iteration order.
  std::string RecordingBingString() const;
  std::vector<std::string> DevicesName() const;
  std::shared_ptr<microphone::DeviceInfo> CurrentDevice() const;
  // The base URL of the transcription service ("TranscriptionURL", else the local service).
  std::string TranscriptionURL() const;
  // What the client sends besides the URL, from the settings; without the API key.
  api::client::ServiceOptions TranscriptionOptions() const;

  // "AppName (AppVersion)": the title of the window, which the window library makes.
  std::string WindowTitle() const;

 private:
  explicit State(toolkit::App& f);

  const std::string appVersion_ = base::kVersionText;
  const std::string appName_ = "Quendle";
  const std::string appID_;
  toolkit::App& guiApp_;
  DeviceMap devices_;
  base::StopSignal recordingChan_;
  std::atomic<bool> recording_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> recordingBind_{false};
  std::atomic<bool> onlyLoL_{false};
  // The binding. Replaced and changed only by the input handler, under recordBindLock_.
  std::shared_ptr<RecordBindSet> recordBind_;
  mutable std::mutex recordBindLock_;

  mutable std::mutex selectedDeviceLock_;
  std::string selectedDeviceName_;
};

// How the settings are read: the rules for each key, given what the store holds.
std::vector<int64_t> ReadIntList(const toolkit::SettingsStore& store, const std::string& key,
                                 const std::vector<int64_t>& fallback);
bool ReadBool(const toolkit::SettingsStore& store, const std::string& key);
std::string ReadString(const toolkit::SettingsStore& store, const std::string& key);

}  // namespace quendle::app
