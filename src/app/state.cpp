#include "app/state.h"

#include <cmath>
#include <limits>
#include <variant>

#include "app/keyboard/layout.h"
#include "base/ascii.h"

namespace quendle::app {
namespace {

const std::vector<int64_t> kDefaultRecordBind = {56};  // the 8 key of the main row

// A double from the file as a whole number, dropping the fraction toward zero. Values that no
// integer can hold make the whole list unreadable.
bool TruncateToInt(double d, int64_t& out) {
  if (!std::isfinite(d)) return false;
  double t = std::trunc(d);
  if (t < -9.2e18 || t > 9.2e18) return false;
  out = static_cast<int64_t>(t);
  return true;
}

}  // namespace

std::vector<int64_t> ReadIntList(const toolkit::SettingsStore& store, const std::string& key,
                                 const std::vector<int64_t>& fallback) {
  std::optional<toolkit::Value> value = store.Get(key);
  if (!value) return fallback;
  if (auto* ints = std::get_if<std::vector<int64_t>>(&*value)) return *ints;
  auto* doubles = std::get_if<std::vector<double>>(&*value);
  if (doubles == nullptr || doubles->empty()) return fallback;
  std::vector<int64_t> out;
  out.reserve(doubles->size());
  for (double d : *doubles) {
    int64_t i;
    if (!TruncateToInt(d, i)) return fallback;
    out.push_back(i);
  }
  return out;
}

bool ReadBool(const toolkit::SettingsStore& store, const std::string& key) {
  std::optional<toolkit::Value> value = store.Get(key);
  if (!value) return false;
  const bool* flag = std::get_if<bool>(&*value);
  return flag != nullptr && *flag;
}

std::string ReadString(const toolkit::SettingsStore& store, const std::string& key) {
  std::optional<toolkit::Value> value = store.Get(key);
  if (!value) return {};
  const std::string* text = std::get_if<std::string>(&*value);
  return text != nullptr ? *text : std::string();
}

State::State(toolkit::App& f) : appID_(f.UniqueID()), guiApp_(f) {}

std::unique_ptr<State> State::NewState(toolkit::App& f) {
  std::unique_ptr<State> state(new State(f));
  const toolkit::SettingsStore& store = f.Preferences();

  // A binding read from the settings counts every key as held until the handler sees it go up
  // during a recording.
  auto bind = std::make_shared<RecordBindSet>();
  for (int64_t code : ReadIntList(store, kRecordBindKey, kDefaultRecordBind)) {
    (*bind)[static_cast<uint32_t>(code)] = true;
  }
  state->recordBind_ = std::move(bind);
  state->onlyLoL_ = ReadBool(store, kOnlyLoLKey);
  state->selectedDeviceName_ = ReadString(store, kSelectedDeviceNameKey);
  return state;
}

void State::SaveRecordBind(std::shared_ptr<RecordBindSet> recordBind) {
  std::vector<int64_t> codes;
  {
    std::lock_guard<std::mutex> hold(recordBindLock_);
    recordBind_ = std::move(recordBind);
    codes.reserve(recordBind_->size());
    for (const auto& [code, held] : *recordBind_) codes.push_back(static_cast<int64_t>(code));
  }
  guiApp_.Preferences().Set(kRecordBindKey, std::move(codes));
}

void State::SaveOnlyLoL(bool onlyLoL) {
  onlyLoL_ = onlyLoL;
  guiApp_.Preferences().Set(kOnlyLoLKey, onlyLoL);
}

void State::SaveSelectedDeviceName(const std::string& name) {
  {
    std::lock_guard<std::mutex> hold(selectedDeviceLock_);
    selectedDeviceName_ = name;
  }
  guiApp_.Preferences().Set(kSelectedDeviceNameKey, name);
}

std::string State::SelectedDeviceName() const {
  std::lock_guard<std::mutex> hold(selectedDeviceLock_);
  return selectedDeviceName_;
}

std::string State::RecordingBingString() const {
  std::vector<uint32_t> codes;
  {
    std::lock_guard<std::mutex> hold(recordBindLock_);
    for (const auto& [code, held] : *recordBind_) codes.push_back(code);
  }
  std::string text;
  for (uint32_t code : codes) {
    if (!text.empty()) text += " + ";
    text += keyboard::VkCodeToSymbol(code);
  }
  return text;
}

std::vector<std::string> State::DevicesName() const {
  std::vector<std::string> names;
  names.reserve(devices_.size());
  for (const auto& [name, device] : devices_) names.push_back(name);
  return names;
}

std::shared_ptr<microphone::DeviceInfo> State::CurrentDevice() const {
  auto it = devices_.find(SelectedDeviceName());
  return it == devices_.end() ? nullptr : it->second;
}

std::string State::TranscriptionURL() const {
  std::string url = ReadString(guiApp_.Preferences(), kTranscriptionURLKey);
  return url.empty() ? kDefaultTranscriptionURL : url;
}

api::client::ServiceOptions State::TranscriptionOptions() const {
  const toolkit::SettingsStore& store = guiApp_.Preferences();
  api::client::ServiceOptions options;
  // Anything but "openai" (any letter case) keeps the local service's own form.
  if (base::EqualsNoCase(ReadString(store, kTranscriptionAPISetting), "openai")) {
    options.API = api::client::TranscriptionAPI::OpenAI;
  }
  if (std::string model = ReadString(store, kTranscriptionModelSetting); !model.empty()) {
    options.Model = std::move(model);
  }
  options.Language = ReadString(store, kTranscriptionLanguageSetting);
  options.CAFile = ReadString(store, kTranscriptionCAFileSetting);
  return options;
}

std::string State::WindowTitle() const { return appName_ + " (" + appVersion_ + ")"; }

}  // namespace quendle::app
