// ReadDirectoryChangesW with overlapped I/O: the thread waits on the read's event and on a stop
// event that the destructor sets.
#include <windows.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "toolkit/settings_watch.h"

namespace quendle::toolkit {
namespace {

std::string LastErrorText(const char* call) {
  DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = std::string(call) + ": " + (text ? text : "error " + std::to_string(code));
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

std::string ToUtf8(const wchar_t* text, int length) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

constexpr DWORD kFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

class DirectoryChangesWatch final : public FolderWatch {
 public:
  DirectoryChangesWatch(HANDLE folder, HANDLE readDone, HANDLE stop, Handler onChange)
      : folder_(folder), readDone_(readDone), stop_(stop), onChange_(std::move(onChange)) {}

  ~DirectoryChangesWatch() override {
    if (thread_.joinable()) {
      SetEvent(stop_);
      thread_.join();
    }
    CloseHandle(folder_);
    CloseHandle(readDone_);
    CloseHandle(stop_);
  }

  // The first read is issued here, before the caller goes on: changes made right after
  // WatchFolder returns are then already recorded for the thread.
  bool Start() {
    if (!IssueRead()) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

 private:
  bool IssueRead() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = readDone_;
    return ReadDirectoryChangesW(folder_, buffer_.data(),
                                 static_cast<DWORD>(buffer_.size() * sizeof(DWORD)), FALSE, kFilter,
                                 nullptr, &overlapped_, nullptr) != 0;
  }

  void Run() {
    while (true) {
      HANDLE waits[2] = {readDone_, stop_};
      DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      DWORD got = 0;
      if (which != WAIT_OBJECT_0) {
        CancelIoEx(folder_, &overlapped_);
        GetOverlappedResult(folder_, &overlapped_, &got, TRUE);  // the buffer must stay ours
        return;
      }
      if (!GetOverlappedResult(folder_, &overlapped_, &got, FALSE)) return;
      // got == 0: the buffer overflowed and those changes are lost, but the watch goes on.
      const auto* base = reinterpret_cast<const BYTE*>(buffer_.data());
      for (DWORD at = 0; got != 0;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + at);
        bool removed =
            info->Action == FILE_ACTION_REMOVED || info->Action == FILE_ACTION_RENAMED_OLD_NAME;
        onChange_(ToUtf8(info->FileName, static_cast<int>(info->FileNameLength / sizeof(WCHAR))),
                  removed);
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
      if (!IssueRead()) return;
    }
  }

  HANDLE folder_;
  HANDLE readDone_;
  HANDLE stop_;
  Handler onChange_;
  std::vector<DWORD> buffer_ = std::vector<DWORD>(16 * 1024);  // DWORD-aligned, as required
  OVERLAPPED overlapped_{};
  std::thread thread_;
};

}  // namespace

base::Result<std::unique_ptr<FolderWatch>> WatchFolder(const std::filesystem::path& folder,
                                                       FolderWatch::Handler onChange) {
  HANDLE handle = CreateFileW(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return base::Fail(LastErrorText("CreateFileW"));
  HANDLE readDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (readDone == nullptr || stop == nullptr) {
    std::string cause = LastErrorText("CreateEventW");
    if (readDone) CloseHandle(readDone);
    if (stop) CloseHandle(stop);
    CloseHandle(handle);
    return base::Fail(cause);
  }
  auto watch = std::make_unique<DirectoryChangesWatch>(handle, readDone, stop, std::move(onChange));
  if (!watch->Start()) return base::Fail(LastErrorText("ReadDirectoryChangesW"));
  return watch;
}

}  // namespace quendle::toolkit
