// A one-line label that never makes its window wider than a few words: a longer text (a
// binding of many keys) is drawn cut with an ellipsis at the end, and text() stays whole.
#pragma once

#include <QLabel>

namespace quendle::app {

class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // About as wide as a binding of three keys, or the text's own width when narrower.
  QSize sizeHint() const override;
  // An ellipsis: the layout may squeeze the label that far.
  QSize minimumSizeHint() const override;
  // The text as drawn at the label's current width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quendle::app
