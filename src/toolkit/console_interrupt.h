// The console's interrupt and termination requests (Ctrl+C, Ctrl+Break, closing the console;
// on POSIX SIGINT, SIGTERM and SIGHUP). The handler runs on a thread of its own, never inside a
// signal handler, so it may do ordinary work such as asking the event loop to quit.
#pragma once

#include <functional>

namespace quendle::toolkit {

// Installs `handler` for the rest of the process; a later call replaces it. The handler is
// called once per request.
void OnConsoleInterrupt(std::function<void()> handler);

}  // namespace quendle::toolkit
