#include "app/widget_footer.h"

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>

#include <utility>

namespace quendle::app {
namespace {

constexpr int kMinWidth = 200;
constexpr int kMinHeight = 30;

}  // namespace

Footer* Footer::NewFooter(QWidget* parent) { return NewFooter(Options{}, parent); }

Footer* Footer::NewFooter(Options options, QWidget* parent) {
  auto* footer = new Footer(std::move(options), parent);
  if (footer->options_.runClearingTask) {
    footer->clearing_ = std::thread([footer] { footer->RunClearing(); });
  }
  return footer;
}

Footer::Footer(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), textFont_(QApplication::font()) {
  // The footer paints every pixel of its area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(kMinWidth, kMinHeight);
}

Footer::~Footer() { StopClearing(); }

void Footer::StopClearing() {
  {
    std::lock_guard<std::mutex> hold(stopLock_);
    stop_ = true;
  }
  stopChanged_.notify_all();
  if (clearing_.joinable()) clearing_.join();
}

void Footer::SetText(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    text_ = text;
    lastUpdated_ = options_.now();
  }
  RequestRepaint();
}

std::string Footer::Text() const {
  std::lock_guard<std::mutex> hold(textLock_);
  return text_;
}

void Footer::ClearIfStale() {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    Clock::time_point now = options_.now();
    if (lastUpdated_ && now - *lastUpdated_ <= options_.period) return;
    text_.clear();
    lastUpdated_ = now;
  }
  RequestRepaint();
}

void Footer::RunClearing() {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(stopLock_);
      if (stopChanged_.wait_for(hold, options_.period, [this] { return stop_; })) return;
    }
    ClearIfStale();
  }
}

void Footer::RequestRepaint() {
  // update() belongs to the GUI thread; the request is queued there from whichever thread
  // changed the text.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QSize Footer::sizeHint() const { return {kMinWidth, kMinHeight}; }
QSize Footer::minimumSizeHint() const { return {kMinWidth, kMinHeight}; }

void Footer::paintEvent(QPaintEvent*) {
  QString text = QString::fromStdString(Text());
  QPainter painter(this);
  // The window colour is read at each paint, so a theme change shows at the next repaint.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setFont(textFont_);
  // Opaque white whatever the theme, as the status line always was.
  painter.setPen(QColor(255, 255, 255, 255));
  // Right aligned and never elided: a text wider than the footer keeps its end at the right
  // edge and runs out past the left one.
  painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   text);
}

}  // namespace quendle::app
