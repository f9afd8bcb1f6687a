// What tests change in a Main widget beyond its public interface: the echo test that its Test
// button runs.
#pragma once

#include <functional>
#include <utility>

#include "app/widget_main.h"

namespace quendle::app {

class MainProbe {
 public:
  // A click of Test runs the one set at the moment of the click. GUI thread only.
  static void SetEchoTest(Main& main, std::function<base::Status()> echoTest) {
    main.echoTest_ = std::move(echoTest);
  }
};

}  // namespace quendle::app
