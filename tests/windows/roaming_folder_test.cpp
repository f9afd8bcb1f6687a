// RoamingFolder is %APPDATA%, and the shell's roaming folder when the variable is of no use.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "toolkit/roaming_folder.h"

namespace quendle::toolkit {
namespace {

std::optional<std::wstring> ReadAppData() {
  wchar_t value[32768];
  DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, 32768);
  if (length == 0 || length >= 32768) return std::nullopt;
  return std::wstring(value, length);
}

void WriteAppData(const wchar_t* value) { ::SetEnvironmentVariableW(L"APPDATA", value); }

TEST(RoamingFolder, IsAppDataAndFallsBackToTheShellFolder) {
  const std::optional<std::wstring> original = ReadAppData();
  ASSERT_TRUE(original.has_value()) << "APPDATA is not set in this session";

  EXPECT_EQ(RoamingFolder(), std::filesystem::path(*original));
  EXPECT_TRUE(std::filesystem::is_directory(RoamingFolder()));

  struct Case {
    const char* name;
    const wchar_t* appData;  // nullptr: unset
    std::optional<std::filesystem::path> expected;  // nullopt: the shell's folder
  };
  const Case cases[] = {
      {"another absolute folder", L"D:\\Profiles\\caf\u00e9", std::filesystem::path(L"D:\\Profiles\\caf\u00e9")},
      {"unset", nullptr, std::nullopt},
      {"empty", L"", std::nullopt},
      {"relative", L"Roaming", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAppData(c.appData);
    std::filesystem::path folder = RoamingFolder();
    if (c.expected) {
      EXPECT_EQ(folder, *c.expected);
    } else {
      // The shell's folder is where APPDATA normally points.
      ASSERT_FALSE(folder.empty());
      EXPECT_TRUE(folder.is_absolute());
      EXPECT_TRUE(std::filesystem::equivalent(folder, *original)) << folder.string();
    }
  }
  WriteAppData(original->c_str());
}

}  // namespace
}  // namespace quendle::toolkit
