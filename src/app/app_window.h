// The application's window, made by the window library so that the core needs no widgets.
#pragma once

#include <QWidget>

#include <memory>

namespace quendle::app {

class State;

// A new, hidden top-level window titled with the State's WindowTitle ("Quendle (version)").
// The caller owns it; NewUI calls it once and the UI keeps it.
std::unique_ptr<QWidget> GetAppWindow(const State& state);

}  // namespace quendle::app
