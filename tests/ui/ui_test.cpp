// The whole window: title and layout, the Change binding button's two faces through a binding
// capture made by the controller from injected key events, and the application icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/elided_label.h"
#include "app/keyboard/listener.h"
#include "app/keyboard/syscalls.h"
#include "app/ui.h"
#include "app/widget_footer.h"
#include "app/widget_main.h"
#include "qt_wait.h"
#include "ui_fixture.h"

namespace quendle::app::testing {
namespace {

using keyboard::Input;

constexpr uint32_t kLeftCtrl = 162;
constexpr uint32_t kKey8 = 56;
constexpr uintptr_t kDown = 256;
constexpr uintptr_t kUp = 257;

class Window : public UiFixture {
 protected:
  void Make(const std::string& preferences) {
    Open(preferences);
    ui = UI::NewUI(*state, *ctrl);
    ctrl->SetUI(ui.get());
  }
  void TearDown() override {
    if (ctrl) ctrl->SetUI(nullptr);
    ui.reset();
    UiFixture::TearDown();
  }
  std::unique_ptr<UI> ui;
};

TEST_F(Window, IsTitledAndLaidOutWithTheFooterAtTheBottom) {
  Make("{}");
  EXPECT_EQ(ui->window()->windowTitle(), "Quendle (alpha-0.0.1)");
  EXPECT_FALSE(ui->window()->isVisible());
  EXPECT_EQ(ui->main()->keyBindingEntry(), nullptr) << "the content is built by Show, not before";

  ui->Show();
  ASSERT_TRUE(ui->window()->isVisible());
  ASSERT_NE(ui->main()->keyBindingEntry(), nullptr);
  QFrame* separator = ui->window()->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(separator, nullptr);
  EXPECT_EQ(separator->frameShape(), QFrame::HLine);
  EXPECT_LT(ui->main()->geometry().bottom(), separator->geometry().top());
  EXPECT_LT(separator->geometry().bottom(), ui->footer()->geometry().top());
  EXPECT_GE(ui->footer()->height(), 30);
  EXPECT_EQ(ui->footer()->Text(), "") << "empty right after start";

  // The content's own size, not a fixed one, and resizable; centred on the screen.
  EXPECT_EQ(ui->window()->size(), ui->window()->sizeHint().expandedTo(ui->window()->minimumSizeHint()));
  EXPECT_NE(ui->window()->maximumSize(), ui->window()->minimumSize());
  QPoint screenCentre = ui->window()->screen()->availableGeometry().center();
  EXPECT_LE((ui->window()->geometry().center() - screenCentre).manhattanLength(), 2)
      << "client area at " << ui->window()->geometry().x() << "," << ui->window()->geometry().y();
}

// A binding of thousands of keys (a hand-edited or hostile settings file) is cut short on
// screen: the window keeps about the size it has with a usual binding, Change binding stays in
// view, and the label still holds the whole binding.
TEST_F(Window, LongBindingIsElidedAndTheWindowKeepsItsSize) {
  Make(R"({"RecordBind":[162,56]})");
  ui->Show();
  const int usual = ui->window()->width();
  TearDown();

  std::string keys;
  for (int code = 1; code <= 10'000; ++code) keys += (code > 1 ? "," : "") + std::to_string(code);
  Make(R"({"RecordBind":[)" + keys + "]}");
  ui->Show();
  EXPECT_LE(ui->window()->width(), usual + usual / 2) << "usual width " << usual;
  const QPushButton* button = ui->main()->setKeyBindingBtn();
  EXPECT_LE(button->mapTo(ui->window(), QPoint(button->width(), 0)).x(), ui->window()->width());
  EXPECT_EQ(ui->main()->keyBindingEntry()->text().count(" + "), 9'999);
  auto* label = dynamic_cast<ElidedLabel*>(ui->main()->keyBindingEntry());
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026))) << label->ShownText().toStdString();
}

TEST_F(Window, ChangeBindingShowsBothFacesThroughACapture) {
  Make(R"({"RecordBind":[56]})");
  ui->Show();
  QPushButton* button = ui->main()->setKeyBindingBtn();
  QLabel* label = ui->main()->keyBindingEntry();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), "Change binding");

  button->click();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->text(), "Press any keys...");
  EXPECT_TRUE(state->RecordingBind());

  ctrl->HandleEvent(Input{kLeftCtrl, kDown});
  ASSERT_TRUE(ProcessEventsUntil([&] { return button->text() == "Change binding"; }));
  QString ctrlOnly = label->text();
  EXPECT_FALSE(ctrlOnly.isEmpty());
  EXPECT_FALSE(ctrlOnly.contains(" + "));
  EXPECT_FALSE(button->isEnabled()) << "stays disabled until the capture ends";

  ctrl->HandleEvent(Input{kKey8, kDown});
  ASSERT_TRUE(ProcessEventsUntil([&] { return label->text().contains(" + "); }));
  EXPECT_TRUE(label->text().contains(ctrlOnly));

  ctrl->HandleEvent(Input{kKey8, kUp});
  ASSERT_TRUE(ProcessEventsUntil([&] { return button->isEnabled(); }));
  EXPECT_EQ(button->text(), "Change binding");
  EXPECT_FALSE(state->RecordingBind());
  EXPECT_EQ(label->text().toStdString(), state->RecordingBingString());
}

// A rebuild during a capture shows a fresh, enabled button; the capture then reaches the new
// widgets, not the deleted ones.
TEST_F(Window, ACaptureAppliesToTheWidgetsShownAfterARebuild) {
  Make(R"({"RecordBind":[56]})");
  ui->Show();
  ui->main()->setKeyBindingBtn()->click();
  ui->main()->Refresh();
  QPointer<QPushButton> button = ui->main()->setKeyBindingBtn();
  QPointer<QLabel> label = ui->main()->keyBindingEntry();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), "Change binding");

  ctrl->HandleEvent(Input{kLeftCtrl, kDown});
  ctrl->HandleEvent(Input{kLeftCtrl, kUp});
  ASSERT_TRUE(ProcessEventsUntil([&] { return label->text().toStdString() == state->RecordingBingString(); }));
  EXPECT_FALSE(state->RecordingBind());
  EXPECT_TRUE(button->isEnabled());
}

// Start runs the event loop until the window is closed, and then returns.
TEST_F(Window, StartReturnsOnceTheWindowIsClosed) {
  Make("{}");
  bool failsafe = false;
  QTimer::singleShot(0, ui->window(), [&] { ui->window()->close(); });
  QTimer failsafeTimer;  // stops with the test, so it cannot end a later test's loop
  failsafeTimer.setSingleShot(true);
  QObject::connect(&failsafeTimer, &QTimer::timeout, [&] {
    failsafe = true;
    QCoreApplication::quit();
  });
  failsafeTimer.start(10000);
  ui->Start();
  EXPECT_FALSE(failsafe) << "the loop ended only through the fail-safe";
  EXPECT_FALSE(ui->window()->isVisible());
}

// The controller's footer text reaches the footer from any thread.
TEST_F(Window, FooterTextFromAnotherThread) {
  Make("{}");
  ui->Show();
  std::thread([&] { ui->SetFooterText("Last Transcription: hello"); }).join();
  EXPECT_EQ(ui->footer()->Text(), "Last Transcription: hello");
}

// The icon comes from the file's content, whatever its name; a missing file is silent, bytes
// that are no image give one log line.
struct IconCase {
  const char* name;
  const char* file;  // null: no file
  bool image;        // write a real PNG instead of text
  bool expectSet;
  bool expectLogLine;
};
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class AppIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(AppIcon, IsTakenFromTheFileByContent) {
  const IconCase& c = GetParam();
  auto dir = std::filesystem::temp_directory_path() / ("quendle-icon-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "logo.png";
  std::filesystem::remove(path);
  if (c.file != nullptr && c.image) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  } else if (c.file != nullptr) {
    std::ofstream(path) << c.file;
  }
  QApplication::setWindowIcon(QIcon());
  ::testing::internal::CaptureStderr();
  bool set = SetAppIcon(QString::fromStdString(path.string()));
  std::string err = ::testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(dir);

  EXPECT_EQ(set, c.expectSet);
  EXPECT_EQ(!QApplication::windowIcon().isNull(), c.expectSet);
  if (c.expectLogLine) {
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("failed to load the icon"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppIcon,
                         ::testing::Values(IconCase{"Missing", nullptr, false, false, false},
                                           IconCase{"NotAnImage", "this is not an image", false, false, true},
                                           IconCase{"Png", "png", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendle::app::testing
