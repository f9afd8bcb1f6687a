// PortAudio's process-wide set-up, and its error codes as the program's error values.
#pragma once

#include "base/error.h"

namespace quendle::microphone {

// Initialises PortAudio. Each successful call must be matched by one Terminate. On Linux it
// also keeps ALSA's and JACK's own diagnostics (printed while devices are probed) off the
// console, so that the program's log lines stand out.
base::Status Initialize();
void Terminate();

// The error for a PortAudio error code: PortAudio's own text, or the host's text for
// paUnanticipatedHostError.
base::Error FromPaError(int code);

}  // namespace quendle::microphone
