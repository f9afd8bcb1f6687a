#include "app/keyboard/mimic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/keyboard/syscalls_fake.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;

// One expected record: wScan and dwFlags; every other field must be zero.
struct Rec {
  uint16_t scan;
  uint32_t flags;
};
constexpr Rec kEnterDown{28, 8};
constexpr Rec kEnterUp{28, 10};
constexpr Rec Unit(char16_t u) { return {static_cast<uint16_t>(u), 4}; }

class MimicTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }
};

void ExpectRecords(const std::vector<fake::SentInput>& sent, const std::vector<Rec>& want) {
  ASSERT_EQ(sent.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& s = sent[i];
    EXPECT_EQ(s.cInputs, 1u) << i;
    EXPECT_EQ(s.cbSize, 40) << i;
    EXPECT_EQ(s.input.type, 1u) << i;
    EXPECT_EQ(s.input.ki.wVk, 0u) << i;
    EXPECT_EQ(s.input.ki.wScan, want[i].scan) << i;
    EXPECT_EQ(s.input.ki.dwFlags, want[i].flags) << i;
    EXPECT_EQ(s.input.ki.time, 0u) << i;
    EXPECT_EQ(s.input.ki.dwExtraInfo, 0u) << i;
  }
}

TEST_F(MimicTest, TypesEnterTextEnterAsSingleRecords) {
  const struct {
    const char* name;
    std::string msg;
    std::vector<Rec> between;  // the records between the two Enter presses
  } cases[] = {
      {"empty", "", {}},
      {"two letters", "hi", {Unit(u'h'), Unit(u'i')}},
      {"line feed becomes a blank", "a\nb", {Unit(u'a'), Unit(u' '), Unit(u'b')}},
      {"accents", "\xC3\xA9\xC3\x9F", {Unit(u'\u00E9'), Unit(u'\u00DF')}},
      {"emoji as a surrogate pair", "\xF0\x9F\x98\x80", {Unit(0xD83D), Unit(0xDE00)}},
      {"invalid byte", "a\xFF", {Unit(u'a'), Unit(0xFFFD)}},
  };
  for (const auto& c : cases) {
    fake::Reset();
    const Typed typed = SendMessage(c.msg);
    std::vector<Rec> want{kEnterDown, kEnterUp};
    want.insert(want.end(), c.between.begin(), c.between.end());
    want.push_back(kEnterDown);
    want.push_back(kEnterUp);
    SCOPED_TRACE(c.name);
    ExpectRecords(fake::SentInputs(), want);
    EXPECT_EQ(typed.sent, want.size());
    EXPECT_EQ(typed.refused, 0u);
  }
}

TEST_F(MimicTest, PausesAtLeastTenMsAfterEnterAndPointTwoMsAfterEachUnit) {
  const auto start = std::chrono::steady_clock::now();
  SendMessage("ab\xF0\x9F\x98\x80");
  const auto end = std::chrono::steady_clock::now();
  const auto sent = fake::SentInputs();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_GE(sent[2].at - sent[1].at, 10ms);
  for (size_t i = 2; i < 6; ++i) EXPECT_GE(sent[i + 1].at - sent[i].at, 200us) << i;
  EXPECT_GE(end - sent[7].at, 10ms);
  EXPECT_GE(end - start, 20ms + 4 * 200us);
}

TEST_F(MimicTest, BlockedInputStillTypesToTheEnd) {
  fake::SetSendInputBlocked(true);
  const Typed typed = SendMessage("ok");
  ExpectRecords(fake::SentInputs(), {kEnterDown, kEnterUp, Unit(u'o'), Unit(u'k'), kEnterDown,
                                     kEnterUp});
  EXPECT_EQ(typed.sent, 6u);
  EXPECT_EQ(typed.refused, 6u);
}

TEST_F(MimicTest, PressScanCodeSendsDownThenUp) {
  PressScanCode(57);
  ExpectRecords(fake::SentInputs(), {{57, 8}, {57, 10}});
}

}  // namespace
}  // namespace quendle::keyboard
