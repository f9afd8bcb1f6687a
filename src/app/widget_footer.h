// The status line at the bottom of the window. It paints its text in opaque white, right
// aligned and vertically centred, over the theme's window colour, and empties itself once no
// new text has come for more than one clearing period (5 s).
#pragma once

#include <QFont>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quendle::app {

class Footer : public QWidget {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    // The monotonic clock that stamps each text and judges its age.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // How long the clearing task sleeps between wake-ups, and the age a text must exceed
    // before a wake-up clears it.
    std::chrono::nanoseconds period = std::chrono::seconds(5);
    // Tests that drive ClearIfStale by hand turn the clearing task off.
    bool runClearingTask = true;
  };

  // Makes the footer and starts its clearing task.
  static Footer* NewFooter(QWidget* parent = nullptr);
  static Footer* NewFooter(Options options, QWidget* parent = nullptr);
  // Stops and joins the clearing task. The program's footer lives until the process ends.
  ~Footer() override;

  // Stores the text and the time under one lock, then asks the GUI thread to repaint.
  // Callable from any thread.
  void SetText(const std::string& text);
  std::string Text() const;

  // One wake-up of the clearing task: empties the text when strictly more than one period has
  // passed since the last SetText, or when there has been none. The age test and the clearing
  // happen under the same lock, so a text that arrives during a wake-up is never wiped by it.
  void ClearIfStale();
  // Ends the clearing task and waits for it (tests).
  void StopClearing();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Footer(Options options, QWidget* parent);
  void RunClearing();
  void RequestRepaint();

  const Options options_;
  // The theme's text size when the footer was made; later theme changes keep it.
  const QFont textFont_;

  mutable std::mutex textLock_;
  std::string text_;                             // guarded by textLock_
  std::optional<Clock::time_point> lastUpdated_;  // guarded by textLock_; none before SetText

  std::mutex stopLock_;
  std::condition_variable stopChanged_;
  bool stop_ = false;  // guarded by stopLock_
  std::thread clearing_;
};

}  // namespace quendle::app
