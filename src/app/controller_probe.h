// What tests change in a Controller beyond its public interface: what a recording task runs,
// and how a recording captures. Set them before Start and before any recording.
#pragma once

#include <functional>
#include <utility>

#include "app/controller.h"

namespace quendle::app {

class ControllerProbe {
 public:
  static void SetRecordTask(Controller& controller, std::function<void()> task) {
    controller.recordTask_ = std::move(task);
  }
  static void SetRecordWav(Controller& controller, Controller::RecordWavFunc recordWav) {
    controller.recordWav_ = std::move(recordWav);
  }
};

}  // namespace quendle::app
