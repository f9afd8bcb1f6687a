// A real quendle-transcribe service in this process, on a free loopback port, with one
// recogniser pool shared by every test of the binary (loading a model takes about a second).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "server/platform.h"
#include "server/recogniser.h"
#include "server/recogniser_pool.h"
#include "server/service.h"
#include "speech.h"

namespace quendle::server::testing {

inline RecogniserPool& SharedPool() {
  static std::unique_ptr<RecogniserPool> pool = [] {
    auto loaded = RecogniserPool::Load(DefaultModelDir(), 2);
    if (!loaded) throw std::runtime_error(loaded.error().Message());
    return std::move(*loaded);
  }();
  return *pool;
}

class RunningService {
 public:
  explicit RunningService(ServiceConfig config = {}) {
    auto service = Service::Create(config, SharedPool());
    if (!service) throw std::runtime_error(service.error().Message());
    service_ = std::move(*service);
    auto port = service_->Bind("127.0.0.1", 0);
    if (!port) throw std::runtime_error(port.error().Message());
    port_ = *port;
    thread_ = std::thread([this] { (void)service_->Run(); });
  }
  ~RunningService() {
    service_->Stop();
    thread_.join();
  }
  int Port() const { return port_; }

  // A client with room for slow decodes on a busy machine.
  std::unique_ptr<httplib::Client> Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(300, 0);
    client->set_write_timeout(60, 0);
    return client;
  }

 private:
  std::unique_ptr<Service> service_;
  int port_ = 0;
  std::thread thread_;
};

// One running service and the spoken "hello world" (44100 Hz 24-bit mono, like the program's
// own WAV) for a whole suite of cases.
class ServiceWithSpeech : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new RunningService();
    hello_world_ = new std::string(SpeakWav("hello world"));
  }
  static void TearDownTestSuite() {
    delete service_;
    delete hello_world_;
  }
  static inline RunningService* service_ = nullptr;
  static inline std::string* hello_world_ = nullptr;
};

inline httplib::Result PostAudio(httplib::Client& client, const std::string& wav,
                                 const std::string& part = "audio") {
  httplib::MultipartFormDataItems items = {{part, wav, "audio.wav", "application/octet-stream"}};
  return client.Post("/transcribe", items);
}

}  // namespace quendle::server::testing
