#include "app/ui.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/app_window.h"
#include "app/event_task.h"
#include "app/state.h"
#include "app/widget_footer.h"
#include "app/widget_main.h"
#include "base/console.h"

namespace quendle::app {

std::unique_ptr<UI> UI::NewUI(State& state, Controller& ctrl) {
  std::unique_ptr<QWidget> window = GetAppWindow(state);
  auto events = std::make_unique<EventTask>();
  return std::unique_ptr<UI>(new UI(state, ctrl, std::move(window), std::move(events)));
}

UI::UI(State& state, Controller& ctrl, std::unique_ptr<QWidget> window,
       std::unique_ptr<EventTask> events)
    : window_(std::move(window)),
      ctrl_(ctrl),
      state_(state),
      main_(new Main(state, ctrl, *events, window_.get())),
      footer_(Footer::NewFooter(window_.get())),
      events_(std::move(events)) {}

UI::~UI() {
  // The queued handler actions use the controller and the widgets' owner: finish them first.
  events_.reset();
  window_.reset();
}

void UI::Show() {
  // Content at the centre; below it a separator and the footer.
  auto* separator = new QFrame(window_.get());
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  auto* bottom = new QVBoxLayout;
  bottom->addWidget(separator);
  bottom->addWidget(footer_);
  auto* layout = new QVBoxLayout(window_.get());
  layout->addWidget(main_, 1);
  layout->addLayout(bottom);
  main_->Refresh();

  // No fixed size: the window starts at its content's size and can be resized. Polishing first
  // gives the widgets their styled sizes, so the size (and the centring) holds once shown.
  window_->ensurePolished();
  window_->adjustSize();
  // Centred on the screen. The frame is not known before the window is shown, so the client
  // area is what gets centred.
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    window_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window_->size(),
                                            screen->availableGeometry()));
  }
  window_->show();
}

void UI::Start() {
  Show();
  QApplication::exec();
}

// Each change is queued to the GUI thread in the order made; the lambda looks the widget up
// when it runs, so it reaches the one shown then, or nothing if the content has none.
void UI::SetBindingLabel(const std::string& text) {
  QMetaObject::invokeMethod(
      window_.get(),
      [m = main_, text] {
        if (QLabel* label = m->keyBindingEntry()) label->setText(QString::fromStdString(text));
      },
      Qt::QueuedConnection);
}

void UI::SetBindingButtonText(const std::string& text) {
  QMetaObject::invokeMethod(
      window_.get(),
      [m = main_, text] {
        if (QPushButton* button = m->setKeyBindingBtn()) {
          button->setText(QString::fromStdString(text));
        }
      },
      Qt::QueuedConnection);
}

void UI::EnableBindingButton() {
  QMetaObject::invokeMethod(
      window_.get(),
      [m = main_] {
        if (QPushButton* button = m->setKeyBindingBtn()) button->setEnabled(true);
      },
      Qt::QueuedConnection);
}

void UI::SetFooterText(const std::string& text) { footer_->SetText(text); }

bool SetAppIcon(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull()) {
    base::LogLine("failed to load the icon " + path.toStdString() + ": " +
                  reader.errorString().toStdString());
    return false;
  }
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
  return true;
}

}  // namespace quendle::app
