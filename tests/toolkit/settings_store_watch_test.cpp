#include <gtest/gtest.h>

#include "settings_test_files.h"
#include "toolkit/settings_store.h"
#include "toolkit/settings_store_probe.h"

namespace quendle::toolkit {
namespace {

using namespace testing_files;

TEST(SettingsStoreWatch, OutsideEditsAreReadBackButNotTheStoresOwnWrites) {
  using Edit = void (*)(const std::filesystem::path&, const std::string&);
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {{"in place", WriteInPlace}, {"by rename", ReplaceByRename}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto file = folder.Path() / "preferences.json";
    SettingsStore store(file);
    store.Set("Keep", std::string("mine"));
    store.Set("OnlyLoL", false);  // coalesced: a second write of the store's own
    ASSERT_TRUE(WaitFor([&] { return SettingsStoreProbe::WriteCount(store) == 2; }));
    LetQuietTimePass();

    c.edit(file, R"({"New":[1,2],"OnlyLoL":true})");
    ASSERT_TRUE(WaitFor([&] { return store.Get("OnlyLoL") == Value(true); }));
    EXPECT_EQ(store.Get("New"), Value(std::vector<double>{1, 2}));
    EXPECT_EQ(store.Get("Keep"), Value(std::string("mine")));  // keys not in the file stay
    // The events of the store's two writes came before the edit's and were not read back.
    EXPECT_EQ(SettingsStoreProbe::Reloads(store), 1);

    // A removal is not read back; the next edit is, and again only replaces its own keys.
    std::filesystem::remove(file);
    c.edit(file, R"({"OnlyLoL":false})");
    ASSERT_TRUE(WaitFor([&] { return store.Get("OnlyLoL") == Value(false); }));
    EXPECT_EQ(store.Get("New"), Value(std::vector<double>{1, 2}));
    EXPECT_EQ(SettingsStoreProbe::Reloads(store), 2);
    EXPECT_EQ(SettingsStoreProbe::WriteCount(store), 2);  // reading back writes nothing

    store.WriteNow();  // the store's next write carries the outside values back
    EXPECT_EQ(ReadText(file), R"({"Keep":"mine","New":[1,2],"OnlyLoL":false})" "\n");
  }
}

TEST(SettingsStoreWatch, BrokenOutsideEditIsLoggedAndMemoryKept) {
  TempFolder folder;
  const auto file = folder.Path() / "preferences.json";
  SettingsStore store(file);
  store.Set("Keep", std::string("mine"));
  LetQuietTimePass();

  testing::internal::CaptureStderr();
  WriteInPlace(file, "{\"Keep\":");
  bool failed = WaitFor([&] { return SettingsStoreProbe::FailedReloads(store) == 1; });
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(store.Get("Keep"), Value(std::string("mine")));
  EXPECT_EQ(SettingsStoreProbe::Reloads(store), 0);
  EXPECT_NE(err.find("failed to reload preferences from " + file.string() + ": "),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("; it is kept as " + file.string() + ".bad before the settings are next saved"),
            std::string::npos)
      << err;

  // The next write keeps the broken edit aside instead of writing over it.
  LetQuietTimePass();
  store.Set("OnlyLoL", true);
  EXPECT_EQ(ReadText(file.string() + ".bad"), "{\"Keep\":");
  EXPECT_EQ(ReadText(file), "{\"Keep\":\"mine\",\"OnlyLoL\":true}\n");
}

}  // namespace
}  // namespace quendle::toolkit
