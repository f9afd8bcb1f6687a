#include "app/app_window.h"

#include <QString>

#include "app/state.h"

namespace quendle::app {

std::unique_ptr<QWidget> GetAppWindow(const State& state) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QString::fromStdString(state.WindowTitle()));
  return window;
}

}  // namespace quendle::app
