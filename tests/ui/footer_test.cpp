// The status footer: when a text is cleared (with a scripted clock), the clearing task itself,
// its size, and what it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widget_footer.h"
#include "qt_wait.h"

namespace quendle::app {
namespace {

using namespace std::chrono_literals;
using Clock = Footer::Clock;
using testing::ProcessEventsUntil;

// A clock that stands still until the test moves it; times are offsets from an origin.
struct ScriptedClock {
  Clock::time_point origin = Clock::now();
  std::atomic<int64_t> offsetNs{0};
  void Set(std::chrono::nanoseconds offset) { offsetNs = offset.count(); }
  Clock::time_point Now() const { return origin + std::chrono::nanoseconds(offsetNs.load()); }
};

std::unique_ptr<Footer> ScriptedFooter(ScriptedClock& clock) {
  Footer::Options options;
  options.now = [&clock] { return clock.Now(); };
  options.runClearingTask = false;
  return std::unique_ptr<Footer>(Footer::NewFooter(options));
}

// One step of a script: set a text, or wake the clearing task and expect a text afterwards.
struct Step {
  std::chrono::nanoseconds at;
  std::optional<std::string> set;      // SetText(*set) at `at`
  std::optional<std::string> afterWake;  // else: wake at `at`, expect this text
};

struct ClearingCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const ClearingCase& c, std::ostream* os) { *os << c.name; }

class FooterClearing : public ::testing::TestWithParam<ClearingCase> {};

TEST_P(FooterClearing, ClearsOnlyAfterMoreThanFiveSeconds) {
  ScriptedClock clock;
  auto footer = ScriptedFooter(clock);
  for (const Step& step : GetParam().steps) {
    clock.Set(step.at);
    if (step.set) {
      footer->SetText(*step.set);
    } else {
      footer->ClearIfStale();
      EXPECT_EQ(footer->Text(), *step.afterWake) << "after the wake-up at " << step.at.count() << " ns";
    }
  }
}

const std::chrono::nanoseconds kOneNs{1};

INSTANTIATE_TEST_SUITE_P(
    Cases, FooterClearing,
    ::testing::Values(
        ClearingCase{"ExactlyFiveSecondsIsNotEnough",
                     {{0s, "Last Transcription: hi", {}},
                      {5s, {}, "Last Transcription: hi"},
                      {5s + kOneNs, {}, ""}}},
        // Set 4.9 s before a wake-up: still shown then, cleared at the next one (9.9 s on).
        ClearingCase{"SetJustBeforeAWakeUpLivesTwoPeriods",
                     {{100ms, "hello", {}}, {5s, {}, "hello"}, {10s, {}, ""}}},
        ClearingCase{"ANewTextRestartsTheCount",
                     {{0s, "first", {}},
                      {3s, "second", {}},
                      {5500ms, {}, "second"},
                      {8s, {}, "second"},
                      {8s + kOneNs, {}, ""}}},
        // A clearing stamps the time too; a text set later is judged from its own time.
        ClearingCase{"ClearingAgainEveryPeriodUntilNewText",
                     {{0s, "a", {}},
                      {6s, {}, ""},
                      {7s, "b", {}},
                      {11s, {}, "b"},
                      {12s + kOneNs, {}, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Footer, ClearingTaskEmptiesTheTextAfterItsPeriod) {
  Footer::Options options;
  options.period = 100ms;
  std::unique_ptr<Footer> footer(Footer::NewFooter(options));
  auto set = Clock::now();
  footer->SetText("Last Transcription: hello");
  ASSERT_TRUE(ProcessEventsUntil([&] { return footer->Text().empty(); }));
  EXPECT_GT(Clock::now() - set, 100ms);
  footer->StopClearing();  // returns promptly although the task sleeps between wake-ups
}

TEST(Footer, SizeIsTwoHundredByThirtyWhateverTheText) {
  std::unique_ptr<Footer> footer(Footer::NewFooter({.runClearingTask = false}));
  for (const char* text : {"", "Last Transcription: a very long text that is wider than the footer by far"}) {
    footer->SetText(text);
    EXPECT_EQ(footer->sizeHint(), QSize(200, 30)) << text;
    EXPECT_EQ(footer->minimumSizeHint(), QSize(200, 30)) << text;
    EXPECT_EQ(footer->minimumSize(), QSize(200, 30)) << text;
  }
}

// What the footer paints, at 200 x 30 on a mid-grey window colour.
class FooterPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    footer.reset(Footer::NewFooter({.runClearingTask = false}));
    footer->resize(200, 30);
    SetWindowColour(QColor(90, 90, 90));
  }
  void SetWindowColour(QColor colour) {
    QPalette palette = footer->palette();
    palette.setColor(QPalette::Window, colour);
    footer->setPalette(palette);
  }
  QImage Paint(const std::string& text) {
    footer->SetText(text);
    return footer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The box around the pixels that differ from the window colour, or an empty one.
  static QRect Ink(const QImage& image, QColor background) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }
  static bool HasWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == qRgb(255, 255, 255)) return true;
      }
    }
    return false;
  }
  std::unique_ptr<Footer> footer;
};

TEST_F(FooterPaint, EmptyOrBlankTextPaintsOnlyTheWindowColour) {
  for (const char* text : {"", " "}) {
    QImage image = Paint(text);
    ASSERT_EQ(image.size(), QSize(200, 30));
    EXPECT_TRUE(Ink(image, QColor(90, 90, 90)).isEmpty()) << "'" << text << "'";
  }
}

TEST_F(FooterPaint, ShortTextIsWhiteAtTheRightEdgeAndVerticallyCentred) {
  QImage image = Paint("Last Transcription: ok");
  QRect ink = Ink(image, QColor(90, 90, 90));
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(HasWhite(image)) << "the text is opaque white";
  EXPECT_GE(ink.right(), 195) << "ends at the right edge";
  EXPECT_GT(ink.left(), 20) << "a short text does not start at the left";
  EXPECT_NEAR(ink.center().y(), 15, 3) << "vertically centred";
}

TEST_F(FooterPaint, LongTextKeepsItsEndAtTheRightAndRunsPastTheLeft) {
  const std::string middle = std::string(120, 'W');
  QImage endsX = Paint("Last Transcription: " + middle + "x");
  QImage endsY = Paint("Last Transcription: " + middle + "y");
  QImage startsOther = Paint("Other start here: " + middle + "x");
  QRect ink = Ink(endsX, QColor(90, 90, 90));
  EXPECT_LE(ink.left(), 1);
  EXPECT_GE(ink.right(), 195);
  // The end shows (another last letter changes the picture); the beginning lies beyond the
  // left edge (another beginning changes nothing).
  EXPECT_NE(endsX, endsY);
  EXPECT_EQ(endsX, startsOther);
}

TEST_F(FooterPaint, WhiteOnALightThemeAndTheNewWindowColourAfterAChange) {
  SetWindowColour(QColor(245, 245, 245));
  QImage light = Paint("text");
  EXPECT_EQ(light.pixelColor(0, 0), QColor(245, 245, 245));
  EXPECT_TRUE(HasWhite(light));
  SetWindowColour(QColor(20, 40, 160));
  EXPECT_EQ(Paint("text").pixelColor(0, 0), QColor(20, 40, 160));
}

TEST_F(FooterPaint, TextSizeIsTheOneReadWhenTheFooterWasMade) {
  int before = Ink(Paint("M"), QColor(90, 90, 90)).height();
  QFont original = QApplication::font();
  QFont big = original;
  big.setPointSizeF(original.pointSizeF() * 2);
  QApplication::setFont(big);
  int after = Ink(Paint("M"), QColor(90, 90, 90)).height();
  std::unique_ptr<Footer> newer(Footer::NewFooter({.runClearingTask = false}));
  QApplication::setFont(original);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
  // A footer made under the bigger font does draw bigger: the measure above can see a change.
  newer->resize(200, 30);
  newer->setPalette(footer->palette());
  newer->SetText("M");
  QImage image = newer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(Ink(image, QColor(90, 90, 90)).height(), before);
}

}  // namespace
}  // namespace quendle::app
