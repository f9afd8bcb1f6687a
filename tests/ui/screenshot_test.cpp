// The window on a real X display, saved as a picture for people to look at (an artifact in the
// build folder, not a comparison).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "app/ui.h"
#include "app/widget_footer.h"
#include "qt_wait.h"
#include "ui_fixture.h"

namespace quendle::app::testing {
namespace {

class Screenshot : public UiFixture {};

TEST_F(Screenshot, WindowIsDrawnOnTheDisplay) {
  Open(R"({"OnlyLoL":true,"RecordBind":[162,56],"SelectedDeviceName":"Mic B"})");
  auto ui = UI::NewUI(*state, *ctrl);
  ui->Show();
  ui->SetFooterText("Last Transcription: hello world");
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return ui->window()->windowHandle() && ui->window()->windowHandle()->isExposed();
  }));
  // Let the window manager and the first paint settle.
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(500));

  QRect frame = ui->window()->frameGeometry();
  QPixmap shot = ui->window()->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), frame.size());
  QString file = QStringLiteral(QUENDLE_SCREENSHOT_DIR "/quendle_window.png");
  ASSERT_TRUE(shot.save(file, "PNG")) << file.toStdString();
  std::printf("window picture: %s\n", file.toUtf8().constData());
  // The grab shows what the display holds: more than one colour, so the window was drawn.
  QImage image = shot.toImage();
  QRgb first = image.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; ++y) {
    for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
  }
  EXPECT_TRUE(varied);
}

}  // namespace
}  // namespace quendle::app::testing
