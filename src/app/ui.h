// The window: the settings content (Main) above a separator and the status footer. UI is also
// the controller's view of the window: each change the controller makes from its own threads is
// queued to the GUI thread in the order made and applied to the widgets shown at that moment.
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "app/controller.h"

class QWidget;

namespace quendle::app {

class State;
class Main;
class Footer;
class EventTask;

class UI : public WindowView {
 public:
  // Makes the window (hidden, content not built yet), the Main widget and the footer, whose
  // clearing task starts here.
  static std::unique_ptr<UI> NewUI(State& state, Controller& ctrl);
  // Ends the event task, then deletes the window and its widgets (tests; the program's UI lives
  // until the process ends).
  ~UI() override;

  // Builds the content, centres the window on its screen and shows it.
  void Show();
  // Show, then runs the event loop until the window is closed or the loop is told to quit.
  void Start();

  void SetBindingLabel(const std::string& text) override;
  void SetBindingButtonText(const std::string& text) override;
  void EnableBindingButton() override;
  void SetFooterText(const std::string& text) override;

  // The window and its parts, for the program's lifetime. The UI owns the window; the window
  // owns the Main widget and the footer. Use them on the GUI thread only.
  QWidget* window() const { return window_.get(); }
  Controller& ctrl() const { return ctrl_; }
  State& state() const { return state_; }
  Main* main() const { return main_; }
  Footer* footer() const { return footer_; }

 private:
  UI(State& state, Controller& ctrl, std::unique_ptr<QWidget> window,
     std::unique_ptr<EventTask> events);

  std::unique_ptr<QWidget> window_;
  Controller& ctrl_;
  State& state_;
  Main* const main_;
  Footer* const footer_;
  // Declared last so that it ends first: its queued actions use the widgets.
  std::unique_ptr<EventTask> events_;
};

// Sets the application's icon from the image file at `path`, recognised by its content. A file
// that is missing or cannot be read is passed over in silence; bytes that are no image give one
// log line with the image reader's error. Returns whether the icon was set.
bool SetAppIcon(const QString& path);

}  // namespace quendle::app
