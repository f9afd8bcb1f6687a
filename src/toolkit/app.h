// The application object of the core: the application identifier and its preferences store.
// The window toolkit's own application object is made beside it by the entry point.
#pragma once

#include <memory>
#include <string>

#include "toolkit/settings_store.h"

namespace quendle::toolkit {

inline constexpr const char* kAppID = "app.quendle.desktop";

class App {
 public:
  // Opens the preferences store of `appId` at its usual place.
  explicit App(std::string appId);
  // Opens the store kept in `file` (tests).
  App(std::string appId, std::filesystem::path file);

  const std::string& UniqueID() const { return appId_; }
  SettingsStore& Preferences() { return *store_; }

 private:
  std::string appId_;
  std::unique_ptr<SettingsStore> store_;
};

}  // namespace quendle::toolkit
