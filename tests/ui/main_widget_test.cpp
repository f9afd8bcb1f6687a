// The settings content: its rows, how it shows and stores the stored settings again, the
// handlers, and the rebuild after a palette change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/widget_main_probe.h"
#include "qt_wait.h"
#include "ui_fixture.h"

namespace quendle::app::testing {
namespace {

const char* kSettings =
    R"({"OnlyLoL":true,"RecordBind":[56],"SelectedDeviceName":"Mic B"})";

class MainWidget : public UiFixture {
 protected:
  void Build(const std::string& preferences, const std::vector<std::string>& devices = {"Mic A", "Mic B", "Mic C"}) {
    Open(preferences, devices);
    events = std::make_unique<EventTask>();
    main = std::make_unique<Main>(*state, *ctrl, *events);
  }
  void TearDown() override {
    events.reset();  // runs what is queued, while the controller still exists
    main.reset();
    UiFixture::TearDown();
  }
  QStringList Texts() const {
    QStringList texts;
    for (auto* label : main->findChildren<QLabel*>()) texts << label->text();
    for (auto* button : main->findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
  }
  std::unique_ptr<EventTask> events;
  std::unique_ptr<Main> main;
};

TEST_F(MainWidget, ShowsTheFourRowsInOrderWithTheirTexts) {
  Build(kSettings);
  main->Refresh();
  main->resize(500, 200);
  main->show();
  QApplication::processEvents();

  QStringList texts = Texts();
  for (const char* text : {"Select Input Device:", "Test", "Push to Talk binding:", "Change binding",
                           "Only League of Legends"}) {
    EXPECT_TRUE(texts.contains(text)) << text;
  }
  EXPECT_EQ(main->deviceSelect()->placeholderText(), "(Select one)");
  EXPECT_EQ(main->deviceSelect()->count(), 3);
  EXPECT_TRUE(main->keyBindingEntry()->font().bold());
  EXPECT_EQ(main->keyBindingEntry()->text().toStdString(), state->RecordingBingString());

  // Row order from the top, the Test button right of the select, Change binding at the right.
  auto top = [&](QWidget* w) { return w->mapTo(main.get(), QPoint(0, 0)).y(); };
  auto left = [&](QWidget* w) { return w->mapTo(main.get(), QPoint(0, 0)).x(); };
  QLabel* caption = nullptr;
  for (auto* label : main->findChildren<QLabel*>()) {
    if (label->text() == "Select Input Device:") caption = label;
  }
  ASSERT_NE(caption, nullptr);
  EXPECT_LT(top(caption), top(main->deviceSelect()));
  EXPECT_LT(top(main->deviceSelect()), top(main->keyBindingEntry()));
  EXPECT_LT(top(main->keyBindingEntry()), top(main->optOnlyLoL()));
  EXPECT_GE(left(main->testBtn()), left(main->deviceSelect()) + main->deviceSelect()->width());
  EXPECT_EQ(main->deviceSelect()->width(), main->deviceSelect()->sizeHint().width());
  int rightEdge = left(main->setKeyBindingBtn()) + main->setKeyBindingBtn()->width();
  EXPECT_GT(rightEdge, 500 - 30) << "Change binding sits at the row's right edge";
}

// The stored device: selected and stored again when it is one of the options, else the
// placeholder and nothing stored. The store is given another value after the State has read
// it, so that a store of the same name again can be seen.
struct StoredDeviceCase {
  const char* name;
  const char* stored;
  bool expectSelected;
  const char* expectStored;
};
void PrintTo(const StoredDeviceCase& c, std::ostream* os) { *os << c.name; }

class StoredDevice : public MainWidget, public ::testing::WithParamInterface<StoredDeviceCase> {};

TEST_P(StoredDevice, IsSelectedAndStoredAgainOnlyWhenItIsAnOption) {
  const StoredDeviceCase& c = GetParam();
  Build(std::string(R"({"SelectedDeviceName":")") + c.stored + R"("})");
  Store().Set(kSelectedDeviceNameKey, std::string("sentinel"));
  main->Refresh();
  Drain(*events);
  if (c.expectSelected) {
    EXPECT_EQ(main->deviceSelect()->currentText().toStdString(), c.stored);
  } else {
    EXPECT_EQ(main->deviceSelect()->currentIndex(), -1);
  }
  EXPECT_EQ(StoredText(kSelectedDeviceNameKey), c.expectStored);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredDevice,
                         ::testing::Values(StoredDeviceCase{"Known", "Mic B", true, "Mic B"},
                                           StoredDeviceCase{"Unknown", "Gone Mic", false, "sentinel"},
                                           StoredDeviceCase{"Empty", "", false, "sentinel"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OptionCase {
  const char* name;
  const char* settings;
  bool expectChecked;
  // The store's value after the build. Before it, the store is set to the opposite of what the
  // State read, so "true" means: stored on again (option on) or left alone (option off).
  bool expectStored;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class StoredOption : public MainWidget, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(StoredOption, OnIsShownAndStoredAgainOffStoresNothing) {
  const OptionCase& c = GetParam();
  Build(c.settings);
  Store().Set(kOnlyLoLKey, !state->OnlyLoL());
  main->Refresh();
  Drain(*events);
  EXPECT_EQ(main->optOnlyLoL()->isChecked(), c.expectChecked);
  EXPECT_EQ(StoredFlag(kOnlyLoLKey), c.expectStored);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredOption,
                         ::testing::Values(OptionCase{"On", R"({"OnlyLoL":true})", true, true},
                                           OptionCase{"Off", R"({"OnlyLoL":false})", false, true},
                                           OptionCase{"Missing", "{}", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWidget, ChoicesAreStoredAtOnce) {
  Build("{}");
  main->Refresh();
  main->deviceSelect()->setCurrentIndex(main->deviceSelect()->findText("Mic C"));
  main->optOnlyLoL()->click();
  Drain(*events);
  EXPECT_EQ(state->SelectedDeviceName(), "Mic C");
  EXPECT_EQ(StoredText(kSelectedDeviceNameKey), "Mic C");
  EXPECT_TRUE(state->OnlyLoL());
  main->optOnlyLoL()->click();
  Drain(*events);
  EXPECT_EQ(StoredFlag(kOnlyLoLKey), false);
}

TEST_F(MainWidget, NoDevicesShowsThePlaceholderOnly) {
  Build(kSettings, {});
  main->Refresh();
  Drain(*events);
  EXPECT_EQ(main->deviceSelect()->count(), 0);
  EXPECT_EQ(main->deviceSelect()->currentIndex(), -1);
  EXPECT_EQ(StoredText(kSelectedDeviceNameKey), "Mic B");
}

TEST_F(MainWidget, AnEmptyBindingShowsAnEmptyBoldLabel) {
  Build("{}");
  state->WithRecordBind([](RecordBindSet& bind) { bind.clear(); });
  main->Refresh();
  EXPECT_EQ(main->keyBindingEntry()->text(), "");
  EXPECT_TRUE(main->keyBindingEntry()->font().bold());
}

// Two taps of Test: two echo tests, one after the other, while the GUI thread goes on; an echo
// test's error is one line on standard output.
TEST_F(MainWidget, TwoTestTapsRunTwoEchoTestsInTurn) {
  Build("{}");
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::string> log;  // guarded by lock
  int running = 0, mostAtOnce = 0;
  MainProbe::SetEchoTest(*main, [&]() -> base::Status {
    std::unique_lock<std::mutex> hold(lock);
    int n = static_cast<int>(log.size()) / 2 + 1;
    log.push_back("start " + std::to_string(n));
    mostAtOnce = std::max(mostAtOnce, ++running);
    // The first echo test holds the task until the test has tapped twice (bounded wait).
    changed.wait_for(hold, std::chrono::seconds(10), [&] { return release; });
    --running;
    log.push_back("end " + std::to_string(n));
    if (n == 2) return base::Fail("failed to start echo: no device");
    return {};
  });
  main->Refresh();
  ::testing::internal::CaptureStdout();
  main->testBtn()->click();
  main->testBtn()->click();  // returns although the first echo test is still running
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_LE(log.size(), 1u);
    release = true;
  }
  changed.notify_all();
  Drain(*events);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2"}));
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(out, "failed to start echo: no device\n");
}

TEST_F(MainWidget, APaletteChangeRebuildsTheContentAndStoresAgain) {
  Build(kSettings);
  main->Refresh();
  main->show();
  Drain(*events);
  QPointer<QLabel> before = main->keyBindingEntry();
  Store().Set(kSelectedDeviceNameKey, std::string("sentinel"));

  QPalette original = QApplication::palette();
  QPalette changed = original;
  changed.setColor(QPalette::Window, QColor(10, 80, 30));
  QApplication::setPalette(changed);
  bool rebuilt = ProcessEventsUntil([&] { return main->keyBindingEntry() != before; });
  QApplication::setPalette(original);
  ASSERT_TRUE(rebuilt);
  Drain(*events);
  EXPECT_EQ(StoredText(kSelectedDeviceNameKey), "Mic B");
  EXPECT_EQ(main->deviceSelect()->currentText(), "Mic B");
  EXPECT_TRUE(ProcessEventsUntil([&] { return before.isNull(); })) << "the old content is deleted";
}

}  // namespace
}  // namespace quendle::app::testing
