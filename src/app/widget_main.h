// The settings content of the window: the input device select with the Test button, the
// push-to-talk binding with the Change binding button, and the Only League of Legends option.
// Every control reads its initial state from the State and hands changes to the Controller at
// once; the widget keeps no settings of its own.
//
// The whole content is rebuilt on each Refresh (and after a palette, style or theme change), so
// the controls' accessors below return other widgets after every rebuild. They are read and
// replaced only on the GUI thread; other threads reach them by queueing work there (see UI).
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

  // The controls shown now; null before the first build. GUI thread only.
  QLabel* keyBindingEntry() const { return keyBindingEntry_; }
  QPushButton* setKeyBindingBtn() const { return setKeyBindingBtn_; }
  QCheckBox* optOnlyLoL() const { return optOnlyLoL_; }
  QComboBox* deviceSelect() const { return deviceSelect_; }
  QPushButton* testBtn() const { return testBtn_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class MainProbe;  // tests: replace the echo test

  QWidget* createContent();

  State& appState;
  Controller& ctrl;
  // What the Test button runs on the event task: the controller's echo test.
  std::function<base::Status()> echoTest_;
  EventTask& events_;
  QStackedLayout* container_;
  QPointer<QWidget> content_;
  QPointer<QLabel> keyBindingEntry_;
  QPointer<QPushButton> setKeyBindingBtn_;
  QPointer<QCheckBox> optOnlyLoL_;
  QPointer<QComboBox> deviceSelect_;
  QPointer<QPushButton> testBtn_;
  bool rebuilding_ = false;
  bool refreshQueued_ = false;
};

}  // namespace quendle::app
