// The status text the client reports, from the status lines curl passes on.
#include <gtest/gtest.h>

#include "api/client/http_status.h"

namespace quendle::api::client {
namespace {

TEST(StatusLine, ServersPhraseElseTheStandardOne) {
  struct Case {
    const char* line;
    long code;
    const char* text;
  } cases[] = {
      {"HTTP/1.1 503 Service Unavailable\r\n", 503, "503 Service Unavailable"},
      {"HTTP/1.1 503 Down for maintenance \r\n", 503, "503 Down for maintenance"},
      {"HTTP/2 201 \r\n", 201, "201 Created"},  // HTTP/2 carries no reason phrase
      {"HTTP/2 204\r\n", 204, "204 No Content"},
      {"HTTP/1.0 599\r\n", 599, "599"},  // unknown code, no phrase to add
      {"HTTP/1.1 20x OK\r\n", 0, "0"},
      {"HTTP/1.1 2000 OK\r\n", 0, "0"},
      {"HTTP/1.1\r\n", 0, "0"},
  };
  for (const Case& c : cases) {
    const StatusLine status = ParseStatusLine(c.line);
    EXPECT_EQ(status.Code, c.code) << c.line;
    EXPECT_EQ(status.Text(), c.text) << c.line;
  }
}

}  // namespace
}  // namespace quendle::api::client
