// The State's one tie to the window toolkit, kept apart so the core library needs no widgets.
#include <QString>
#include <QWidget>

#include "app/state.h"

namespace quendle::app {

QWidget* State::GetAppWindow() const {
  auto* window = new QWidget;
  window->setWindowTitle(QString::fromStdString(WindowTitle()));
  return window;
}

}  // namespace quendle::app
