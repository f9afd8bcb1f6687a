// Windows: UTF-16 system calls throughout, converted to and from UTF-8 at the edges.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/path_text.h"
#include "server/platform.h"

namespace quendle::server {
namespace {

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// The name in the ANSI code page, or nothing when a character has no place there.
std::optional<std::string> ToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  BOOL lossy = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr,
                                         0, nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, out.data(), size, nullptr,
                        &lossy);
  out.resize(static_cast<size_t>(size) - 1);  // the terminating zero
  return out;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(text, ::LocalFree);
  std::wstring_view message(text != nullptr ? text : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.remove_suffix(1);
  }
  if (message.empty()) return "system error " + std::to_string(code);
  return ToUtf8(message);
}

}  // namespace

std::string DefaultModelDir() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0) return "model";  // relative to the working folder, as a last resort
    if (length < exe.size()) {
      exe.resize(length);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  return base::PathText(std::filesystem::path(exe).parent_path() / L"model");
}

std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  std::unique_ptr<wchar_t*, decltype(&::LocalFree)> args(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), ::LocalFree);
  std::vector<std::string> utf8;
  for (int i = 1; args && i < count; ++i) utf8.push_back(ToUtf8(args.get()[i]));
  return utf8;
}

void UseUtf8Console() { ::SetConsoleOutputCP(CP_UTF8); }

base::Result<std::string> CLibraryPath(const std::filesystem::path& path) {
  if (auto ansi = ToAnsi(path.wstring())) return *std::move(ansi);
  // The short name exists only for files that exist, on volumes that keep 8.3 names.
  const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring shortName(size, L'\0');
    const DWORD length = ::GetShortPathNameW(path.c_str(), shortName.data(), size);
    shortName.resize(length);
    if (length > 0 && length < size) {
      if (auto ansi = ToAnsi(shortName)) return *std::move(ansi);
    }
  }
  return base::Fail(base::PathText(path) +
                    " cannot be opened by the speech recogniser: its name has characters "
                    "outside the system's code page and no short name; move the model to a "
                    "folder with a plain name and pass it with --model-dir");
}

std::string LastSocketErrorText() { return SystemErrorText(static_cast<DWORD>(::WSAGetLastError())); }

void IgnoreBrokenPipes() {}

std::chrono::nanoseconds ThreadCpuTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
  auto ticks = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);  // 100 ns units
}

}  // namespace quendle::server
