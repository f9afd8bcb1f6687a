// The entry point: builds the core and the window in a fixed order on the main thread, runs the
// window's event loop, and on its end writes the settings once more and ends the process.
#include <QApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

#include "app/controller.h"
#include "app/microphone/portaudio.h"
#include "app/state.h"
#include "app/ui.h"
#include "cmd/app/api_key.h"
#include "toolkit/app.h"
#include "toolkit/console_interrupt.h"

using namespace quendle;

int main(int argc, char** argv) {
  // --set-api-key and --clear-api-key do their one job and end; nothing else starts.
  if (std::optional<int> status = cmd::RunKeyCommand(argc, argv)) return *status;

  // Its result is not looked at: the controller's own initialisation decides. This also keeps
  // the audio libraries' device-probing chatter off the console.
  (void)microphone::Initialize();

  // Apart from the key options above the program takes no arguments of its own; Qt still gets
  // its standard ones.
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName("Quendle");
  QGuiApplication::setDesktopFileName(toolkit::kAppID);
  // Ctrl+C, SIGTERM and SIGHUP end the event loop the way closing the window does. The handler
  // runs on a watcher thread, so the quit is queued to the GUI thread; one that comes before the
  // loop runs takes effect as soon as it starts.
  toolkit::OnConsoleInterrupt([] {
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });

  toolkit::App guiApp(toolkit::kAppID);
  app::SetAppIcon(QStringLiteral("logo.png"));

  std::unique_ptr<app::State> appState = app::State::NewState(guiApp);
  // Ends the process with its log line and status 1 when PortAudio or the devices fail.
  std::unique_ptr<app::Controller> appController =
      app::Controller::NewController(*appState, cmd::TranscriptionKeyForStart(*appState));
  std::unique_ptr<app::UI> appUI = app::UI::NewUI(*appState, *appController);
  appController->SetUI(appUI.get());
  appState->SetReady(true);
  appController->Start();
  appUI->Start();

  guiApp.Preferences().WriteNow();
  microphone::Terminate();

  // The hook, the input handler, a running recording, the footer's clearing task and the event
  // task are neither stopped nor joined: they end with the process. Running destructors now
  // (the window, the store, the State, Qt's globals) would race those threads, so the process
  // ends here without them, after flushing what it printed. (std::_Exit rather than
  // quick_exit, which mingw-w64's C runtime lacks; no at_quick_exit handler is registered.)
  std::fflush(nullptr);
  std::_Exit(0);
}
