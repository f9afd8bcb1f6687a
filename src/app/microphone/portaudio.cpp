#include "app/microphone/portaudio.h"

#include <portaudio.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#if defined(QUENDLE_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif
#if defined(QUENDLE_HAVE_JACK)
#include <jack/jack.h>
#endif

namespace quendle::microphone {
namespace {

#if defined(QUENDLE_HAVE_ALSA)
// ALSA reports every device it cannot open while PortAudio probes them; those lines are not
// the user's business, and PortAudio still hands the failures back as error codes.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

#if defined(QUENDLE_HAVE_JACK)
void QuietJack(const char*) {}
#endif

void QuietenAudioLibraries() {
#if defined(QUENDLE_HAVE_ALSA)
  snd_lib_error_set_handler(QuietAlsa);
#endif
#if defined(QUENDLE_HAVE_JACK)
  jack_set_error_function(QuietJack);
  jack_set_info_function(QuietJack);
#endif
#if !defined(_WIN32)
  // PortAudio's JACK probe would otherwise try to start a JACK server; an existing one is
  // still used. Only set when the user has not chosen.
  setenv("JACK_NO_START_SERVER", "1", 0);
#endif
}

}  // namespace

base::Error FromPaError(int code) {
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
      return base::Error(host->errorText);
    }
  }
  return base::Error(Pa_GetErrorText(code));
}

base::Status Initialize() {
  QuietenAudioLibraries();
  if (PaError err = Pa_Initialize(); err != paNoError) return base::Fail(FromPaError(err));
  return {};
}

void Terminate() { Pa_Terminate(); }

}  // namespace quendle::microphone
