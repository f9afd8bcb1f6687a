// Watches one folder on a thread of its own and reports changes to the entries in it. The
// store needs this without an event loop of the window toolkit (the core runs without one),
// so each OS has its own small implementation, chosen by CMake: inotify, ReadDirectoryChangesW.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"

namespace quendle::toolkit {

class FolderWatch {
 public:
  // Runs on the watch's thread, one call at a time. `name` is the entry's name inside the
  // folder (UTF-8); `removed` is true when the entry was deleted or renamed away.
  using Handler = std::function<void(const std::string& name, bool removed)>;

  // Stops the thread; once it returns the handler is not running and is never called again.
  virtual ~FolderWatch() = default;
};

// Starts watching `folder`, which must exist. The handler sees entries written and closed,
// renamed into or out of the folder, and removed entries.
base::Result<std::unique_ptr<FolderWatch>> WatchFolder(const std::filesystem::path& folder,
                                                       FolderWatch::Handler onChange);

}  // namespace quendle::toolkit
