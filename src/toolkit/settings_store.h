// The per-application preferences store: a map from key to a typed value, kept in one JSON file.
//
// File form: one compact JSON object with the keys in ascending order and a line feed; texts
// escape <, > and & as \u003c, \u003e, \u0026. Numbers come back as doubles; an array takes the
// kind of its first element; an empty array is an EmptyList; anything the store cannot type
// (objects, null, nested or mixed arrays) is kept verbatim as RawJson so that no key is lost.
//
// Writes: Set writes the whole store when the value really changes, replacing the file
// atomically (temporary file in the same folder, then rename), and returns after the write. A
// change made while a write runs or within 100 ms after one ended is carried by one more write,
// 100 ms after the end of that write. The folder is watched: an outside change (not a removal,
// not the store's own write) is read back into memory, keys in the file replacing those in
// memory. A file that cannot be read or holds no JSON object gives one error line on standard
// error and an empty store; the file is left alone until the next write, which first moves it
// aside to "<file>.bad" (or .bad.1, .bad.2 ... when that exists) as the error line says, so a
// user's settings are never lost to a file the store could not read. A failed write (a full
// disk) is logged and leaves the old file intact; the next write tries again.
//
// Thread-safe: every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quendle::toolkit {

struct EmptyList {
  bool operator==(const EmptyList&) const = default;
};
struct RawJson {
  std::string text;  // the value's compact JSON
  bool operator==(const RawJson&) const = default;
};

using Value = std::variant<bool, int64_t, double, std::string, std::vector<bool>,
                           std::vector<int64_t>, std::vector<double>, std::vector<std::string>,
                           EmptyList, RawJson>;

class SettingsStore {
 public:
  // Reads `file` once (missing folders are created). Never fails; see above.
  explicit SettingsStore(std::filesystem::path file);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // <roaming folder>/quendle/<appId>/preferences.json; the roaming folder is %APPDATA% on
  // Windows and $XDG_CONFIG_HOME (default ~/.config) elsewhere.
  static std::filesystem::path PathFor(std::string_view appId);

  std::optional<Value> Get(std::string_view key) const;
  void Set(std::string_view key, Value value);
  // Writes the file now, changed or not (the event loop has ended). An empty store writes {}.
  void WriteNow();

  const std::filesystem::path& File() const;

 private:
  friend class SettingsStoreProbe;  // tests: counts the store's own writes and reloads
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendle::toolkit
