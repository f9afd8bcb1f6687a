#include "toolkit/settings_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "settings_test_files.h"
#include "toolkit/settings_store_probe.h"

namespace quendle::toolkit {
namespace {

using namespace std::chrono_literals;
using namespace testing_files;

std::string PreferencesIn(const TempFolder& folder) {
  return (folder.Path() / "preferences.json").string();
}

TEST(SettingsStore, WritesTheFileAndReadsEveryKindBack) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  {
    SettingsStore store(file);
    store.Set("OnlyLoL", true);
    store.Set("RecordBind", std::vector<int64_t>{162, 56});
    store.Set("SelectedDeviceName", std::string("Mic <1> & co"));
    store.WriteNow();
    EXPECT_EQ(ReadText(file),
              "{\"OnlyLoL\":true,\"RecordBind\":[162,56],"
              "\"SelectedDeviceName\":\"Mic \\u003c1\\u003e \\u0026 co\"}\n");
  }

  struct Case {
    const char* key;
    Value set;
    Value readBack;
  };
  const Case cases[] = {
      {"bool", false, false},
      {"int", int64_t{56}, 56.0},
      {"double", 0.25, 0.25},
      {"text", std::string("Mic <1> & \"co\" é"), std::string("Mic <1> & \"co\" é")},
      {"bools", std::vector<bool>{true, false}, std::vector<bool>{true, false}},
      {"ints", std::vector<int64_t>{162, 56}, std::vector<double>{162, 56}},
      {"doubles", std::vector<double>{56.9}, std::vector<double>{56.9}},
      {"texts", std::vector<std::string>{"<a>", ""}, std::vector<std::string>{"<a>", ""}},
      {"empty", EmptyList{}, EmptyList{}},
      {"raw", RawJson{R"({"x":[1,"y"]})"}, RawJson{R"({"x":[1,"y"]})"}},
  };
  {
    SettingsStore store(file);
    for (const Case& c : cases) store.Set(c.key, c.set);
    store.WriteNow();
  }
  SettingsStore reread(file);
  for (const Case& c : cases) EXPECT_EQ(reread.Get(c.key), c.readBack) << c.key;
  EXPECT_EQ(reread.Get("OnlyLoL"), Value(true));  // keys of the first run are kept
  EXPECT_EQ(reread.Get("missing"), std::nullopt);
}

TEST(SettingsStore, KeysItCannotTypeAreWrittenBackVerbatim) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  WriteInPlace(file, R"({"OnlyLoL":false,"Other":{"list":[1,"x",null]},"mixed":[56,"a"]})");
  SettingsStore store(file);
  EXPECT_EQ(store.Get("Other"), Value(RawJson{R"({"list":[1,"x",null]})"}));
  store.Set("OnlyLoL", true);
  EXPECT_EQ(ReadText(file),
            R"({"OnlyLoL":true,"Other":{"list":[1,"x",null]},"mixed":[56,"a"]})" "\n");
}

TEST(SettingsStore, CreatesMissingFoldersAndWritesAnEmptyStoreAsEmptyObject) {
  TempFolder folder;
  const auto file = folder.Path() / "quendle" / "app.test" / "preferences.json";
  SettingsStore store(file);
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing is written before it is asked for
  store.WriteNow();
  EXPECT_EQ(ReadText(file), "{}\n");
}

TEST(SettingsStore, BareFileNameLivesInTheWorkingFolder) {
  TempFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  {
    SettingsStore store("preferences.json");
    store.Set("OnlyLoL", true);
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(ReadText(folder.Path() / "preferences.json"), "{\"OnlyLoL\":true}\n");
}

TEST(SettingsStore, PathIsUnderTheRoamingFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/roaming", 1);
  EXPECT_EQ(SettingsStore::PathFor("app.quendle.desktop"),
            std::filesystem::path("/tmp/roaming/quendle/app.quendle.desktop/preferences.json"));
  if (old) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// A file the store cannot read may still hold a user's settings (a binding, a URL): it stays
// untouched until the first write, which moves it aside as the load error line said.
TEST(SettingsStore, UnreadableFileIsKeptAsideBeforeTheFirstWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::uintmax_t size;  // when non-zero, a file of this many zero bytes instead of text
    const char* reason;
    bool older_bad;  // a .bad file from an earlier run exists already
  };
  const std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  const std::string big = "{\"RecordBind\":[162,56],\"Pad\":\"" + std::string(2u << 20, 'x') + "\"}";
  const Case cases[] = {
      {"empty", "", 0, "parse error", false},
      {"broken", "{\"OnlyLoL\":tr", 0, "parse error", false},
      {"array", "[56]", 0, "array", false},
      {"number", "56", 0, "number", true},
      {"5,000 levels deep", deep, 0, "deep", false},
      {"valid but 2 MiB", big, 0, "larger than", true},
      {"50 MiB of zero bytes", "", 50u << 20, "larger than", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string file = PreferencesIn(folder);
    if (c.size != 0) {
      WriteInPlace(file, "");
      std::filesystem::resize_file(file, c.size);
    } else {
      WriteInPlace(file, c.text);
    }
    if (c.older_bad) WriteInPlace(file + ".bad", "older");
    const std::string aside = file + (c.older_bad ? ".bad.1" : ".bad");
    auto before = std::filesystem::last_write_time(file);

    testing::internal::CaptureStderr();
    auto store = std::make_unique<SettingsStore>(file);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(
        err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to load preferences from )" +
                        file + ": [^\n]*" + c.reason + "[^\n]*; it is kept as " + aside +
                        " before the settings are next saved\n")))
        << err;

    EXPECT_EQ(store->Get("OnlyLoL"), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(file), c.size != 0 ? c.size : c.text.size());
    EXPECT_EQ(std::filesystem::last_write_time(file), before);

    testing::internal::CaptureStderr();
    store->Set("OnlyLoL", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadText(file), "{\"OnlyLoL\":true}\n");
    EXPECT_EQ(std::filesystem::file_size(aside), c.size != 0 ? c.size : c.text.size());
    if (c.size == 0) {
      EXPECT_EQ(ReadText(aside), c.text);
    }
    if (c.older_bad) {
      EXPECT_EQ(ReadText(file + ".bad"), "older");
    }
  }
}

TEST(SettingsStore, OnlyARealChangeWrites) {
  struct Case {
    const char* name;
    Value first;
    Value second;
    bool changes;
  };
  const Case cases[] = {
      {"same flag", true, true, false},
      {"other flag", true, false, true},
      {"same text", std::string("Mic"), std::string("Mic"), false},
      {"same list", std::vector<int64_t>{162, 56}, std::vector<int64_t>{162, 56}, false},
      {"list reordered", std::vector<int64_t>{162, 56}, std::vector<int64_t>{56, 162}, true},
      {"list longer", std::vector<int64_t>{56}, std::vector<int64_t>{56, 56}, true},
      {"list of other kind", std::vector<double>{56}, std::vector<int64_t>{56}, true},
      {"integer for double", 56.0, int64_t{56}, true},
      {"same empty list", EmptyList{}, EmptyList{}, false},
      {"same raw", RawJson{"{}"}, RawJson{"{}"}, false},
  };
  TempFolder folder;
  SettingsStore store(PreferencesIn(folder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetQuietTimePass();
    store.Set(c.name, c.first);
    LetQuietTimePass();
    int before = SettingsStoreProbe::WriteCount(store);
    store.Set(c.name, c.second);
    EXPECT_EQ(SettingsStoreProbe::WriteCount(store), before + (c.changes ? 1 : 0));
    EXPECT_EQ(store.Get(c.name), c.second);
  }
}

TEST(SettingsStore, QuickChangesGiveOneWriteNowAndOneMoreAfterTheQuietTime) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  SettingsStore store(file);

  store.Set("OnlyLoL", true);
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 1);  // Set returned after its write
  EXPECT_EQ(ReadText(file), "{\"OnlyLoL\":true}\n");
  store.Set("OnlyLoL", false);
  store.Set("OnlyLoL", true);
  store.Set("OnlyLoL", false);
  store.Set("SelectedDeviceName", std::string("Mic"));
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 1);
  EXPECT_EQ(store.Get("OnlyLoL"), Value(false));  // memory has the change already

  ASSERT_TRUE(WaitFor([&] { return SettingsStoreProbe::WriteCount(store) == 2; }));
  auto writes = SettingsStoreProbe::FirstWrites(store);
  EXPECT_GE(writes[1].start - writes[0].end, 100ms);
  EXPECT_EQ(ReadText(file), "{\"OnlyLoL\":false,\"SelectedDeviceName\":\"Mic\"}\n");

  LetQuietTimePass();
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 2);  // one coalesced write, not one each
}

TEST(SettingsStore, WriteNowTakesOverAPendingWrite) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  SettingsStore store(file);
  store.Set("OnlyLoL", true);
  store.Set("OnlyLoL", false);  // pending
  store.WriteNow();
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 2);
  EXPECT_EQ(ReadText(file), "{\"OnlyLoL\":false}\n");
  LetQuietTimePass();
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 2);

  store.WriteNow();  // also when nothing changed
  EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 3);
}

TEST(SettingsStore, FailedWriteIsLoggedKeepsTheValueAndIsRetried) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  std::filesystem::create_directory(file);  // neither readable nor replaceable as a file

  testing::internal::CaptureStderr();
  SettingsStore store(file);
  store.Set("OnlyLoL", true);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_search(err, std::regex("failed to load preferences from " + file)))
      << err;
  EXPECT_TRUE(std::regex_search(err, std::regex("failed to save preferences to " + file + ": ")))
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_EQ(store.Get("OnlyLoL"), Value(true));

  std::filesystem::remove(file);
  LetQuietTimePass();
  store.Set("SelectedDeviceName", std::string("Mic"));
  EXPECT_EQ(ReadText(file), "{\"OnlyLoL\":true,\"SelectedDeviceName\":\"Mic\"}\n");
}

TEST(SettingsStore, ManyThreadsSetAndGet) {
  TempFolder folder;
  const std::string file = PreferencesIn(folder);
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  {
    SettingsStore store(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&store, t] {
        const std::string key = "key" + std::to_string(t);
        for (int i = 1; i <= kRounds; ++i) {
          store.Set(key, int64_t{i});
          EXPECT_EQ(store.Get(key), Value(int64_t{i}));
          store.Get("key0");
        }
      });
    }
    for (auto& thread : threads) thread.join();
    store.WriteNow();
  }
  SettingsStore reread(file);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(reread.Get("key" + std::to_string(t)), Value(double{kRounds}));
  }
}

}  // namespace
}  // namespace quendle::toolkit
