// How the State reads its three settings and writes them back.
#include <fstream>
#include <set>
#include <sstream>

#include "app/keyboard/syscalls_fake.h"
#include "controller_fixture.h"

namespace quendle::app::testing {
namespace {

class StateTest : public ControllerFixture {
 protected:
  std::set<uint32_t> Binding() {
    std::set<uint32_t> keys;
    state_->WithRecordBind([&](const RecordBindSet& bind) {
      for (const auto& [k, held] : bind) {
        EXPECT_TRUE(held) << "a binding read from the settings starts held";
        keys.insert(k);
      }
    });
    return keys;
  }
  std::string FileText() {
    std::ifstream in(dir_ / "preferences.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

struct ReadCase {
  const char* file;
  std::set<uint32_t> binding;
  bool onlyLoL;
  const char* device;
};

class StateReads : public StateTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StateReads, EachKeyByItsRules) {
  ::testing::internal::CaptureStderr();  // a broken file is reported; not the subject here
  Open(GetParam().file);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Binding(), GetParam().binding);
  EXPECT_EQ(state_->OnlyLoL(), GetParam().onlyLoL);
  EXPECT_EQ(state_->SelectedDeviceName(), GetParam().device);
  EXPECT_FALSE(state_->Recording());
  EXPECT_FALSE(state_->RecordingBind());
}

const ReadCase kReads[] = {
    {"", {56}, false, ""},
    {R"({"RecordBind":[162,56],"OnlyLoL":true,"SelectedDeviceName":"Mic"})", {162, 56}, true,
     "Mic"},
    {R"({"RecordBind":[]})", {56}, false, ""},
    {R"({"RecordBind":[56.9]})", {56}, false, ""},
    {R"({"RecordBind":[-1]})", {0xFFFFFFFFu}, false, ""},  // the low 32 bits, unsigned
    {R"({"RecordBind":[56,56,57]})", {56, 57}, false, ""},
    {R"({"RecordBind":56})", {56}, false, ""},
    {R"({"RecordBind":"162"})", {56}, false, ""},
    {R"({"RecordBind":["162"]})", {56}, false, ""},
    {R"({"RecordBind":[true]})", {56}, false, ""},
    {R"({"RecordBind":[162,"x"]})", {56}, false, ""},  // mixed: the default
    {R"({"RecordBind":[1e300]})", {56}, false, ""},
    {R"({"OnlyLoL":"true"})", {56}, false, ""},
    {R"({"OnlyLoL":1})", {56}, false, ""},
    {R"({"SelectedDeviceName":5})", {56}, false, ""},
    {R"([1,2,3])", {56}, false, ""},
    {R"({"RecordBind":[162,56], broken)", {56}, false, ""},
};

INSTANTIATE_TEST_SUITE_P(State, StateReads, ::testing::ValuesIn(kReads));

TEST_F(StateTest, SettingsRoundTripThroughTheFile) {
  Open("");
  keyboard::fake::Reset();
  auto bind = std::make_shared<RecordBindSet>(RecordBindSet{{162, false}, {56, false}});
  state_->SaveRecordBind(bind);
  // The binding is that very set, not a copy: a later change of the caller's set shows in it.
  (*bind)[57] = true;
  EXPECT_TRUE(state_->WithRecordBind([](const RecordBindSet& b) { return b.contains(57); }));
  bind->erase(57);
  state_->SaveOnlyLoL(true);
  state_->SaveSelectedDeviceName("Mic <1> & co");
  app_->Preferences().WriteNow();

  const std::string text = FileText();
  EXPECT_TRUE(text == "{\"OnlyLoL\":true,\"RecordBind\":[162,56],"
                      "\"SelectedDeviceName\":\"Mic \\u003c1\\u003e \\u0026 co\"}\n" ||
              text == "{\"OnlyLoL\":true,\"RecordBind\":[56,162],"
                      "\"SelectedDeviceName\":\"Mic \\u003c1\\u003e \\u0026 co\"}\n")
      << text;

  // A new run reads back the same State.
  state_.reset();
  controller_.reset();
  app_ = std::make_unique<toolkit::App>(toolkit::kAppID, dir_ / "preferences.json");
  state_ = State::NewState(*app_);
  EXPECT_EQ(Binding(), (std::set<uint32_t>{162, 56}));
  EXPECT_TRUE(state_->OnlyLoL());
  EXPECT_EQ(state_->SelectedDeviceName(), "Mic <1> & co");
}

TEST_F(StateTest, BindingTextJoinsKeyNames) {
  Open(R"({"RecordBind":[162,56]})");
  keyboard::fake::Reset();
  keyboard::fake::SetKeyText(56, u"8", 1);
  const std::string text = state_->RecordingBingString();
  EXPECT_TRUE(text == "LCTRL + 8" || text == "8 + LCTRL") << text;
  state_->WithRecordBind([](RecordBindSet& bind) { bind.clear(); });
  EXPECT_EQ(state_->RecordingBingString(), "");
}

TEST_F(StateTest, WindowTitleAndTranscriptionURL) {
  Open("");
  EXPECT_EQ(state_->WindowTitle(), "Quendle (alpha-0.0.1)");
  EXPECT_EQ(state_->TranscriptionURL(), "http://127.0.0.1:7870");
  app_->Preferences().Set(kTranscriptionURLKey, std::string("https://stt.example"));
  EXPECT_EQ(state_->TranscriptionURL(), "https://stt.example");
}

struct ServiceCase {
  const char* file;
  api::client::TranscriptionAPI api;
  const char* model;
  const char* language;
  const char* caFile;
};

class StateServiceOptions : public StateTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(StateServiceOptions, ReadByTheRulesOfTheOtherKeys) {
  Open(GetParam().file);
  const api::client::ServiceOptions options = state_->TranscriptionOptions();
  EXPECT_EQ(options.API, GetParam().api);
  EXPECT_EQ(options.Model, GetParam().model);
  EXPECT_EQ(options.Language, GetParam().language);
  EXPECT_EQ(options.CAFile, GetParam().caFile);
  EXPECT_EQ(options.APIKey, "") << "the key never comes from the settings";
}

using api::client::TranscriptionAPI;
const ServiceCase kServiceReads[] = {
    {"", TranscriptionAPI::Quendle, "whisper-1", "", ""},
    {R"({"TranscriptionAPI":"openai","TranscriptionModel":"whisper-large-v3",)"
     R"("TranscriptionLanguage":"de","TranscriptionCAFile":"/etc/ca.pem"})",
     TranscriptionAPI::OpenAI, "whisper-large-v3", "de", "/etc/ca.pem"},
    {R"({"TranscriptionAPI":"OpenAI"})", TranscriptionAPI::OpenAI, "whisper-1", "", ""},
    {R"({"TranscriptionAPI":"quendle"})", TranscriptionAPI::Quendle, "whisper-1", "", ""},
    {R"({"TranscriptionAPI":"whisper"})", TranscriptionAPI::Quendle, "whisper-1", "", ""},
    // A value of the wrong kind takes the default.
    {R"({"TranscriptionAPI":true,"TranscriptionModel":5,"TranscriptionLanguage":["en"],)"
     R"("TranscriptionCAFile":{}})",
     TranscriptionAPI::Quendle, "whisper-1", "", ""},
    {R"({"TranscriptionModel":""})", TranscriptionAPI::Quendle, "whisper-1", "", ""},
};

INSTANTIATE_TEST_SUITE_P(State, StateServiceOptions, ::testing::ValuesIn(kServiceReads));

}  // namespace
}  // namespace quendle::app::testing
