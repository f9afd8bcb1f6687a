// The settings content of the window: the input device select with the Test button, the
// push-to-talk binding with the Change binding button, and the Only League of Legends option.
// Every control reads its initial state from the State and hands changes to the Controller at
// once; the widget keeps no settings of its own.
//
// The whole content is rebuilt on each Refresh (and after a palette, style or theme change), so
// the widget references below are replaced by every rebuild. They are read and replaced only on
// the GUI thread; other threads reach them by queueing work there (see UI).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "base/error.h"

class QStackedLayout;

namespace quendle::app {

class State;
class Controller;
class EventTask;

class Main : public QWidget {
 public:
  // The handlers' actions run on `events`, one at a time and in order.
  Main(State& appState, Controller& ctrl, EventTask& events, QWidget* parent = nullptr);

  // Throws the current content away and builds it anew from the State. Building stores the
  // selected device name again, and the option when it is on, through the handlers.
  void Refresh();

  QPointer<QLabel> keyBindingEntry;
  QPointer<QPushButton> setKeyBindingBtn;
  QPointer<QCheckBox> optOnlyLoL;
  QPointer<QComboBox> deviceSelect;
  QPointer<QPushButton> testBtn;

  State& appState;
  Controller& ctrl;
  // What the Test button runs on the event task: the controller's echo test.
  std::function<base::Status()> echoTest;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* createContent();

  EventTask& events_;
  QStackedLayout* container_;
  QPointer<QWidget> content_;
  bool rebuilding_ = false;
  bool refreshQueued_ = false;
};

}  // namespace quendle::app
