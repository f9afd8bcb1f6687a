#include "toolkit/settings_store.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/console.h"
#include "base/path_text.h"
#include "toolkit/roaming_folder.h"
#include "toolkit/settings_file.h"
#include "toolkit/settings_json.h"
#include "toolkit/settings_store_probe.h"
#include "toolkit/settings_watch.h"

namespace quendle::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

// Changes that follow a write this closely are gathered into one later write, and events that
// follow it this closely are taken to be the echo of the store's own write.
constexpr auto kQuietTime = std::chrono::milliseconds(100);

}  // namespace

struct SettingsStore::Impl {
  explicit Impl(std::filesystem::path f) : file(std::move(f)) {}

  const std::filesystem::path file;

  std::mutex mutex;              // guards every member below; held for the whole of a file write
  std::condition_variable wake;  // the delayed writer: a write became due, or the store ends
  SettingsMap values;
  bool pending = false;  // a coalesced write is due at kQuietTime after lastWriteEnd
  std::optional<Clock::time_point> lastWriteEnd;
  std::optional<FileStamp> ownStamp;  // the file as the store's last write left it
  bool stopping = false;
  int writeCount = 0;
  std::vector<SettingsStoreProbe::WriteSpan> firstWrites;
  int reloads = 0;
  int failedReloads = 0;
  // The file on disk could not be read: it is moved aside before the next write replaces it,
  // to the name the load error line announced (or the next free one).
  std::optional<std::filesystem::path> keepAs;

  std::thread delayedWriter;
  std::unique_ptr<FolderWatch> watch;

  // Caller holds `mutex`.
  void WriteLocked() {
    std::string text = EncodeSettings(values);
    auto start = Clock::now();
    base::Status status = KeepUnreadableFileLocked();
    if (status) status = ReplaceSettingsFile(file, text);
    auto end = Clock::now();
    lastWriteEnd = end;
    ++writeCount;
    if (firstWrites.size() < SettingsStoreProbe::kKeptWrites) firstWrites.push_back({start, end});
    if (!status) {
      ownStamp.reset();
      base::LogLine(
          base::Error::Wrap("failed to save preferences to " + base::PathText(file), status.error())
              .Message());
      return;
    }
    ownStamp = StampOf(file);
  }

  // Remembers that the file could not be read, and says where it will be kept.
  std::string NoteUnreadableLocked() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "";
    if (!keepAs) keepAs = FreeAsideName(file);
    if (!keepAs) return "; it is kept as it is, and no settings are saved until it is moved";
    return "; it is kept as " + base::PathText(*keepAs) + " before the settings are next saved";
  }

  // Caller holds `mutex`. Moves an unreadable file aside so a write never destroys it.
  base::Status KeepUnreadableFileLocked() {
    if (!keepAs) return {};
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      keepAs.reset();  // gone already: nothing left to keep
      return {};
    }
    const auto free = FreeAsideName(file);
    if (!free) return base::Fail("no free name to keep the unreadable file under");
    if (auto moved = MoveFileAside(file, *free); !moved) return moved;
    if (*free != *keepAs) {
      base::LogLine("kept the unreadable preferences file " + base::PathText(file) + " as " +
                    base::PathText(*free));
    }
    keepAs.reset();
    return {};
  }

  bool InQuietTimeLocked(Clock::time_point now) const {
    return lastWriteEnd && now - *lastWriteEnd < kQuietTime;
  }

  void RunDelayedWriter() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stopping || pending; });
      if (stopping) return;
      Clock::time_point due = *lastWriteEnd + kQuietTime;
      // Woken early when the store ends or WriteNow has taken the pending changes over.
      if (wake.wait_until(lock, due, [&] { return stopping || !pending; })) continue;
      pending = false;
      WriteLocked();
    }
  }

  void OnFolderChange(const std::string& name, bool removed) {
    if (removed || name != base::PathText(file.filename())) return;
    std::lock_guard hold(mutex);
    // A write holds the mutex, so "the store is writing" shows here as a write that just ended.
    if (InQuietTimeLocked(Clock::now())) return;
    if (ownStamp && StampOf(file) == ownStamp) return;
    auto loaded = Load();
    if (!loaded) {
      ++failedReloads;
      base::LogLine(
          base::Error::Wrap("failed to reload preferences from " + base::PathText(file), loaded.error())
              .Message() +
          NoteUnreadableLocked());
      return;  // memory keeps what it had
    }
    keepAs.reset();  // a good file again: the next write may replace it
    for (auto& [key, value] : *loaded) values.insert_or_assign(key, std::move(value));
    ++reloads;
  }

  // The file's values; an empty map when there is no file.
  base::Result<SettingsMap> Load() const {
    auto text = ReadSettingsFile(file);
    if (!text) return std::unexpected(text.error());
    if (!*text) return SettingsMap{};
    return DecodeSettings(**text);
  }
};

SettingsStore::SettingsStore(std::filesystem::path file)
    : impl_(std::make_unique<Impl>(std::move(file))) {
  const std::filesystem::path& path = impl_->file;
  const std::filesystem::path folder = FolderOf(path);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    base::LogLine("failed to create preferences folder " + base::PathText(folder) + ": " + ec.message());
  }

  // A bad file leaves the store empty; the next write moves it aside before replacing it.
  if (auto loaded = impl_->Load()) {
    impl_->values = std::move(*loaded);
  } else {
    base::LogLine(
        base::Error::Wrap("failed to load preferences from " + base::PathText(path), loaded.error())
            .Message() +
        impl_->NoteUnreadableLocked());
  }

  impl_->delayedWriter = std::thread([impl = impl_.get()] { impl->RunDelayedWriter(); });
  auto watch = WatchFolder(folder, [impl = impl_.get()](const std::string& name, bool removed) {
    impl->OnFolderChange(name, removed);
  });
  if (watch) {
    impl_->watch = std::move(*watch);
  } else {
    base::LogLine(
        base::Error::Wrap("failed to watch preferences folder " + base::PathText(folder), watch.error())
            .Message());
  }
}

SettingsStore::~SettingsStore() {
  impl_->watch.reset();  // no reload runs after this
  {
    std::lock_guard hold(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->delayedWriter.join();
}

std::filesystem::path SettingsStore::PathFor(std::string_view appId) {
  return RoamingFolder() / "quendle" / std::filesystem::path(appId) / "preferences.json";
}

std::optional<Value> SettingsStore::Get(std::string_view key) const {
  std::lock_guard hold(impl_->mutex);
  auto it = impl_->values.find(key);
  if (it == impl_->values.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::Set(std::string_view key, Value value) {
  std::lock_guard hold(impl_->mutex);
  auto it = impl_->values.find(key);
  if (it != impl_->values.end() && it->second == value) return;
  impl_->values.insert_or_assign(std::string(key), std::move(value));
  if (impl_->pending) return;  // the coming write carries this change too
  if (impl_->InQuietTimeLocked(Clock::now())) {
    impl_->pending = true;
    impl_->wake.notify_all();
    return;
  }
  impl_->WriteLocked();
}

void SettingsStore::WriteNow() {
  std::lock_guard hold(impl_->mutex);
  impl_->pending = false;  // this write carries whatever was waiting
  impl_->WriteLocked();
  impl_->wake.notify_all();
}

const std::filesystem::path& SettingsStore::File() const { return impl_->file; }

int SettingsStoreProbe::WriteCount(const SettingsStore& store) {
  std::lock_guard hold(store.impl_->mutex);
  return store.impl_->writeCount;
}

std::vector<SettingsStoreProbe::WriteSpan> SettingsStoreProbe::FirstWrites(
    const SettingsStore& store) {
  std::lock_guard hold(store.impl_->mutex);
  return store.impl_->firstWrites;
}

int SettingsStoreProbe::Reloads(const SettingsStore& store) {
  std::lock_guard hold(store.impl_->mutex);
  return store.impl_->reloads;
}

int SettingsStoreProbe::FailedReloads(const SettingsStore& store) {
  std::lock_guard hold(store.impl_->mutex);
  return store.impl_->failedReloads;
}

}  // namespace quendle::toolkit
