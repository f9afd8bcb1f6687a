// quendle-transcribe: the local transcription service that Quendle uploads its recordings to.
// Exit status: 0 after a clean shutdown (SIGINT or SIGTERM), 1 when start-up or serving
// fails, 2 for bad flags.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "server/options.h"
#include "server/recogniser_pool.h"
#include "server/service.h"

namespace {

using namespace quendle;

int Serve(const server::Options& options) {
  int workers = options.workers;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());

  // Block the stop signals before any thread starts, so every thread inherits the mask and
  // only the waiter below takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  base::LogLine("loading " + std::to_string(workers) + " recogniser(s) from " + options.model_dir);
  auto pool = server::RecogniserPool::Load(options.model_dir, workers);
  if (!pool) {
    base::LogLine(pool.error().Message());
    return 1;
  }
  auto service = server::Service::Create(
      {.max_upload_bytes = options.max_upload_bytes,
       .max_audio_seconds = options.max_audio_seconds,
       .cert_file = options.cert_file,
       .key_file = options.key_file},
      **pool);
  if (!service) {
    base::LogLine(service.error().Message());
    return 1;
  }
  auto port = (*service)->Bind(options.address, options.port);
  if (!port) {
    base::LogLine(port.error().Message());
    return 1;
  }
  const bool ipv6 = options.address.find(':') != std::string::npos;
  base::LogLine(std::string("listening on ") + (options.UsesTls() ? "https" : "http") + "://" +
                (ipv6 ? "[" + options.address + "]" : options.address) + ":" +
                std::to_string(*port));

  // Waits for a stop signal; also ends when serving has ended for another reason.
  std::atomic<bool> served_out{false};
  std::thread waiter([&] {
    const timespec poll{0, 200'000'000};
    while (!served_out) {
      int signal = sigtimedwait(&stop_signals, nullptr, &poll);
      if (signal == SIGINT || signal == SIGTERM) {
        base::LogLine(std::string("received ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                      ", shutting down");
        (*service)->Stop();
        return;
      }
    }
  });
  auto served = (*service)->Run();
  served_out = true;
  waiter.join();
  if (!served) {
    base::LogLine(served.error().Message());
    return 1;
  }
  base::LogLine("stopped");
  // Freeing the speech models takes PocketSphinx more than a second; the system takes the
  // memory back at once, so a stop ends here.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = server::ParseOptions(args);
  if (!options) {
    std::cerr << "quendle-transcribe: " << options.error().Message() << "\n"
              << "Run quendle-transcribe --help for the flags.\n";
    return 2;
  }
  if (options->help) {
    std::cout << server::Usage();
    return 0;
  }
  return Serve(*options);
}
