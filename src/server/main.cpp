// quendle-transcribe: the local transcription service that Quendle uploads its recordings to.
// Exit status: 0 after a clean shutdown (Ctrl+C, Ctrl+Break or closing the console on Windows;
// SIGINT, SIGTERM or SIGHUP elsewhere), 1 when start-up or serving fails, 2 for bad flags.
#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "server/options.h"
#include "server/platform.h"
#include "server/recogniser_pool.h"
#include "server/recogniser_vocabulary.h"
#include "server/service.h"
#include "toolkit/console_interrupt.h"

namespace {

using namespace quendle;

int Serve(const server::Options& options) {
  int workers = options.workers;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());

  server::Vocabulary vocabulary;
  if (!options.vocabulary_file.empty()) {
    auto read = server::ReadVocabularyFile(options.vocabulary_file);
    if (!read) {
      base::LogLine(read.error().Message());
      return 1;
    }
    vocabulary = *std::move(read);
  }
  base::LogLine("loading " + std::to_string(workers) + " recogniser(s) from " + options.model_dir);
  auto pool = server::RecogniserPool::Load(options.model_dir, workers, {}, vocabulary);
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

  // The interrupt handler runs on a watcher thread of its own; Stop is safe from there, and a
  // request that comes before Run has started makes Run return at once.
  server::Service& running = **service;
  toolkit::OnConsoleInterrupt([&running] {
    base::LogLine("interrupted, shutting down");
    running.Stop();
  });
  auto served = running.Run();
  toolkit::OnConsoleInterrupt({});  // `running` ends with this function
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
  server::UseUtf8Console();
  auto options = server::ParseOptions(server::Utf8Arguments(argc, argv));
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
