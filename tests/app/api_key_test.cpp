// The API key in a real Secret Service (a private gnome-keyring on a private D-Bus session,
// scripts/with-keyring.sh): stored, read, replaced and removed through the credential store,
// handed to the transcription client only in the OpenAI form, and sent as the bearer token.
#include <httplib.h>

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "api/client/client.h"
#include "cmd/app/api_key.h"
#include "controller_fixture.h"
#include "toolkit/credential_store.h"

namespace quendle::app::testing {
namespace {

constexpr const char* kKey = "sk-keyring-test-7f3a9c";

// What `secret-tool` (libsecret's own client, not QtKeychain) finds for the program's entry.
std::string LookedUpBySecretTool() {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen("secret-tool lookup server app.quendle.desktop user TranscriptionAPIKey 2>/dev/null",
            "r"),
      pclose);
  std::array<char, 256> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

class ApiKeyTest : public ControllerFixture {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "api_key_test";
    static char* argv[] = {name, nullptr};
    qtApp_ = new QCoreApplication(argc, argv);
  }
  void SetUp() override { ASSERT_TRUE(toolkit::DeleteCredential(toolkit::kTranscriptionKeyName)); }
  // The credential store answers through Qt's event loop.
  static QCoreApplication* qtApp_;
};
QCoreApplication* ApiKeyTest::qtApp_ = nullptr;

TEST_F(ApiKeyTest, RoundTripsThroughTheSecretService) {
  const std::string name = toolkit::kTranscriptionKeyName;
  auto missing = toolkit::ReadCredential(name);
  ASSERT_TRUE(missing.has_value()) << missing.error().Message();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(toolkit::WriteCredential(name, "sk-first"));
  ASSERT_TRUE(toolkit::WriteCredential(name, kKey));  // replaces, does not add
  auto read = toolkit::ReadCredential(name);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(read->value_or(""), kKey);
  EXPECT_EQ(LookedUpBySecretTool(), kKey) << "the entry is the Secret Service's own";

  ASSERT_TRUE(toolkit::DeleteCredential(name));
  ASSERT_TRUE(toolkit::DeleteCredential(name)) << "removing a missing entry succeeds";
  auto gone = toolkit::ReadCredential(name);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
  EXPECT_EQ(LookedUpBySecretTool(), "");
}

TEST_F(ApiKeyTest, ReachesTheClientOnlyInTheOpenAIForm) {
  ASSERT_TRUE(toolkit::WriteCredential(toolkit::kTranscriptionKeyName, kKey));
  httplib::Server server;
  std::string authorization = "(no request)";
  server.Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    authorization = req.get_header_value("Authorization");
    res.set_content(R"({"text":"ok"})", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  struct Case {
    std::string api;
    std::string key, authorization;
  };
  for (const Case& c :
       {Case{"quendle", "", ""}, Case{"openai", kKey, std::string("Bearer ") + kKey}}) {
    Open(R"({"TranscriptionAPI":")" + c.api + R"(","TranscriptionURL":")" + url + R"("})");
    // As the entry point makes its controller.
    const std::string key = cmd::TranscriptionKeyForStart(*state_);
    EXPECT_EQ(key, c.key) << c.api;
    const Controller controller(*state_, key);
    const uint8_t wav[] = {'R', 'I', 'F', 'F'};
    auto response = controller.APIClient->Transcribe(api::client::SpanAudioSource(wav));
    ASSERT_TRUE(response.has_value()) << response.error().Message();
    EXPECT_EQ(authorization, c.authorization) << c.api;

    // The key lives in the keyring only: the preferences file never holds it.
    app_->Preferences().WriteNow();
    std::ifstream file(dir_ / "preferences.json");
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    TearDown();
  }
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace quendle::app::testing
