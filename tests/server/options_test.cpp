#include "server/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendle::server {
namespace {

TEST(Options, DefaultsServeLoopbackOnTheClientsDefaultPort) {
  auto o = ParseOptions({});
  ASSERT_TRUE(o.has_value()) << o.error().Message();
  EXPECT_EQ(o->address, "127.0.0.1");
  EXPECT_EQ(o->port, 7870);
  EXPECT_EQ(o->max_upload_bytes, 50u * 1024 * 1024);
  EXPECT_EQ(o->max_audio_seconds, 60.0);
  EXPECT_EQ(o->model_dir, "/usr/share/pocketsphinx/model/en-us");
  EXPECT_EQ(o->workers, 0);
  EXPECT_EQ(o->vocabulary_file, "");
  EXPECT_FALSE(o->UsesTls());
}

TEST(Options, ReadsEveryFlagInBothSpellings) {
  auto o = ParseOptions({"--address", "::1", "--port=8080", "--cert", "c.pem", "--key=k.pem",
                         "--max-upload-mb", "5", "--max-audio-seconds=90", "--model-dir=/m",
                         "--workers", "3", "--vocabulary=game.txt"});
  ASSERT_TRUE(o.has_value()) << o.error().Message();
  EXPECT_EQ(o->address, "::1");
  EXPECT_EQ(o->port, 8080);
  EXPECT_EQ(o->cert_file, "c.pem");
  EXPECT_EQ(o->key_file, "k.pem");
  EXPECT_EQ(o->max_upload_bytes, 5u * 1024 * 1024);
  EXPECT_EQ(o->max_audio_seconds, 90.0);
  EXPECT_EQ(o->model_dir, "/m");
  EXPECT_EQ(o->workers, 3);
  EXPECT_EQ(o->vocabulary_file, "game.txt");
  EXPECT_TRUE(o->UsesTls());
  EXPECT_TRUE(ParseOptions({"--help"})->help);
}

struct Refused {
  std::vector<std::string> args;
  const char* says;
};

TEST(Options, RefusesBadFlagsAndPlainHttpOffLoopback) {
  const Refused cases[] = {
      {{"--address", "0.0.0.0"}, "refusing to listen on 0.0.0.0 without --cert and --key"},
      {{"--address", "192.168.1.5"}, "refusing to listen on 192.168.1.5"},
      {{"--address", "::"}, "refusing to listen on ::"},
      {{"--address", "example.org"}, "refusing to listen on example.org"},
      {{"--cert", "c.pem"}, "--cert and --key must be given together"},
      {{"--key", "k.pem", "--address", "0.0.0.0"}, "--cert and --key must be given together"},
      {{"--port", "70000"}, "invalid value \"70000\" for --port"},
      {{"--port", "80x"}, "invalid value \"80x\" for --port"},
      {{"--workers", "0"}, "invalid value \"0\" for --workers"},
      {{"--max-upload-mb", "-1"}, "invalid value \"-1\" for --max-upload-mb"},
      {{"--max-audio-seconds", "0"}, "invalid value \"0\" for --max-audio-seconds"},
      {{"--port"}, "flag --port needs a value"},
      {{"--verbose"}, "unknown flag --verbose"},
  };
  for (const Refused& c : cases) {
    auto o = ParseOptions(c.args);
    ASSERT_FALSE(o.has_value()) << c.args[0];
    EXPECT_NE(o.error().Message().find(c.says), std::string::npos) << o.error().Message();
  }
}

TEST(Options, ServesOtherAddressesOnlyWithTls) {
  EXPECT_TRUE(ParseOptions({"--address", "0.0.0.0", "--cert", "c", "--key", "k"}).has_value());
  EXPECT_TRUE(ParseOptions({"--address", "127.0.0.2"}).has_value());
  EXPECT_TRUE(ParseOptions({"--address", "localhost"}).has_value());
}

TEST(Options, LoopbackAddresses) {
  for (const char* yes : {"127.0.0.1", "127.255.0.9", "::1", "localhost"}) {
    EXPECT_TRUE(IsLoopbackAddress(yes)) << yes;
  }
  for (const char* no : {"0.0.0.0", "128.0.0.1", "::", "::ffff:10.0.0.1", "10.0.0.1", "", "127"}) {
    EXPECT_FALSE(IsLoopbackAddress(no)) << no;
  }
}

}  // namespace
}  // namespace quendle::server
