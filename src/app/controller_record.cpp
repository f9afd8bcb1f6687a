// One push-to-talk recording: capture, upload, footer, typing.
#include <exception>

#include "api/client/client.h"
#include "app/controller.h"
#include "app/keyboard/mimic.h"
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
    auto audio = recordWav_(appState.RecordingChan());
    if (!audio) base::LogLine(audio.error().Message());
    const auto recordDuration =
        std::chrono::duration_cast<base::Duration>(base::Clock::now() - start);
    base::PrintLine("Recording duration:", base::FormatDuration(recordDuration));
    // Too short to hold speech; and a capture that failed has no WAV to send however long it
    // took to fail.
    if (recordDuration < kMinimumRecording || !audio) return;

    const auto sent = base::Clock::now();
    std::string str;
    if (auto text = GetTranscription(**audio)) {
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
  auto response = APIClient->Transcribe(source);
  if (!response) return base::Wrapped("failed to transcribe audio", response.error());
  if (WindowView* ui = UI()) ui->SetFooterText("Last Transcription: " + response->Text);
  return response->Text;
}

}  // namespace quendle::app
