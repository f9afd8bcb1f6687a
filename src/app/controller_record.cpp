// One push-to-talk recording: capture (streamed to the service while it runs, when the
// service can take it), upload, footer, typing.
#include <exception>

#include "api/client/client.h"
#include "app/controller.h"
#include "app/keyboard/mimic.h"
#include "app/live_recording.h"
#include "app/streamed_upload.h"
#include "app/microphone/seekable_buffer.h"
#include "base/console.h"
#include "base/duration.h"

namespace quendle::app {
namespace {

constexpr base::Duration kMinimumRecording = std::chrono::milliseconds(500);

std::string Since(base::Clock::time_point start) {
  return base::FormatDuration(
      std::chrono::duration_cast<base::Duration>(base::Clock::now() - start));
}

}  // namespace

void Controller::Record() {
  // Whatever happens below, the stop signal stops waiting for a capture that never opened, and
  // Ready is set again as the very last step, so push-to-talk never stays locked.
  struct Finish {
    State& state;
    ~Finish() {
      state.RecordingChan().Release();
      state.SetReady(true);
    }
  } finish{appState};

  try {
    base::PrintLine("Recording...");
    const auto start = base::Clock::now();
    // The one copy of the recording; a service that streams receives it while it is captured.
    LiveRecording audio;
    StreamedUpload streamed(*APIClient, audio);
    const base::Status captured = recordWav_(appState.RecordingChan(), audio);
    if (!captured) base::LogLine(captured.error().Message());
    const auto recordDuration =
        std::chrono::duration_cast<base::Duration>(base::Clock::now() - start);
    base::PrintLine("Recording duration:", base::FormatDuration(recordDuration));
    // Too short to hold speech; and a capture that failed has no WAV to send however long it
    // took to fail. Either way the streamed request, if any, is cancelled.
    if (recordDuration < kMinimumRecording || !captured) {
      audio.Abandon();
      return;
    }
    audio.End();

    const auto sent = base::Clock::now();
    std::string str;
    auto streamedAnswer = streamed.Answer();
    auto text = streamedAnswer ? Transcribed(*streamedAnswer) : GetTranscription(audio.Finished());
    if (text) {
      str = *text;
    } else {
      base::LogLine(text.error().Message());
    }
    base::PrintLine("Transcription duration:", Since(sent));
    base::PrintLine("Transcription:", str);
    if (const keyboard::Typed typed = keyboard::SendMessage(str); typed.refused > 0) {
      // The system refuses input meant for a window with higher rights than this program's.
      const std::string refused =
          "failed to type the transcription: the system refused " +
          std::to_string(typed.refused) + " of " + std::to_string(typed.sent) +
          " keystrokes (the window in front may run with higher rights)";
      base::LogLine(refused);
      if (WindowView* ui = UI()) ui->SetFooterText(refused);
    }
    base::PrintLine("Recording finished");
  } catch (const std::exception& e) {
    base::LogLine(std::string("recording failed: ") + e.what());
  } catch (...) {
    base::LogLine("recording failed");
  }
}

base::Result<std::string> Controller::GetTranscription(const microphone::SeekableBuffer& audio) {
  api::client::SpanAudioSource source(audio.Bytes());
  return Transcribed(APIClient->Transcribe(source));
}

base::Result<std::string> Controller::Transcribed(
    const base::Result<api::client::TranscriptionResponse>& response) {
  if (!response) return base::Wrapped("failed to transcribe audio", response.error());
  if (WindowView* ui = UI()) ui->SetFooterText("Last Transcription: " + response->Text);
  return response->Text;
}

}  // namespace quendle::app
