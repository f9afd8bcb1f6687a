// The one record that the parts of the program share: fixed application data, the capture
// devices, the recordings' stop signal, the flags of the input handler, the recordings and the
// window, and the three user settings, which the Save operations change in memory first and in
// the preferences store second.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/client/service_options.h"
#include "base/stop_signal.h"
#include "toolkit/app.h"

class QWidget;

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
  // Reads the settings of `f` into a new State, with Ready clear. Never fails.
  static std::unique_ptr<State> NewState(toolkit::App& f);

  const std::string AppVersion = "alpha-0.0.1";
  const std::string AppName = "Quendle";
  const std::string AppID;
  toolkit::App* const GuiApp;
  // Capture devices by name; written once at start-up before the window exists.
  std::unordered_map<std::string, std::shared_ptr<microphone::DeviceInfo>> Devices;
  base::StopSignal RecordingChan;
  std::atomic<bool> Recording{false};
  std::atomic<bool> Ready{false};
  std::atomic<bool> RecordingBind{false};
  std::atomic<bool> OnlyLoL{false};
  // The binding. Changed only by the input handler, which holds RecordBindLock while it does;
  // any other thread that reads it holds RecordBindLock too.
  std::shared_ptr<RecordBindSet> RecordBind;
  mutable std::mutex RecordBindLock;

  // Makes `recordBind` the binding (that very set, not a copy) and stores its keys. Takes
  // RecordBindLock for the swap only, so the file write never holds up a reader.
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

  // A new top-level window titled "Quendle (alpha-0.0.1)". Built by the window library.
  QWidget* GetAppWindow() const;
  std::string WindowTitle() const;

 private:
  explicit State(toolkit::App& f);

  mutable std::mutex selectedDeviceLock_;
  std::string selectedDeviceName_;
};

// How the settings are read: the rules for each key, given what the store holds.
std::vector<int64_t> ReadIntList(const toolkit::SettingsStore& store, const std::string& key,
                                 const std::vector<int64_t>& fallback);
bool ReadBool(const toolkit::SettingsStore& store, const std::string& key);
std::string ReadString(const toolkit::SettingsStore& store, const std::string& key);

}  // namespace quendle::app
