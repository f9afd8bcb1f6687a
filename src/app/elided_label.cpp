#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace quendle::app {
namespace {

constexpr int kPreferredCharacters = 24;

}  // namespace

QSize ElidedLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * kPreferredCharacters));
  return hint;
}

QSize ElidedLabel::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  hint.setWidth(std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026"))));
  return hint;
}

QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

}  // namespace quendle::app
