// What tests observe of a SettingsStore beyond its public interface: when the store wrote the
// file itself and how often it read an outside change back.
#pragma once

#include <chrono>
#include <vector>

#include "toolkit/settings_store.h"

namespace quendle::toolkit {

class SettingsStoreProbe {
 public:
  struct WriteSpan {
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
  };
  // How many writes the store attempted, successful or not.
  static int WriteCount(const SettingsStore& store);
  // The first kKeptWrites of them, in order.
  static constexpr size_t kKeptWrites = 16;
  static std::vector<WriteSpan> FirstWrites(const SettingsStore& store);
  // How many outside changes the store read back into memory.
  static int Reloads(const SettingsStore& store);
  // How many outside changes could not be read (and left memory as it was).
  static int FailedReloads(const SettingsStore& store);
};

}  // namespace quendle::toolkit
