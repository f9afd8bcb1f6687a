#include "toolkit/app.h"

namespace quendle::toolkit {

App::App(std::string appId) : App(appId, SettingsStore::PathFor(appId)) {}

App::App(std::string appId, std::filesystem::path file)
    : appId_(std::move(appId)), store_(std::make_unique<SettingsStore>(std::move(file))) {}

}  // namespace quendle::toolkit
