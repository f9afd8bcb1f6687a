// Against a real audio server: run under scripts/with-audio.sh (skipped without PULSE_SERVER).
// PortAudio's ALSA "default" device captures the monitor of the private null sink, so whatever
// a test plays into the sink comes back through the real capture path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <portaudio.h>

#include "app/microphone/devices.h"
#include "app/microphone/echo.h"
#include "app/microphone/microphone.h"
#include "audio_fixture.h"
#include "wav_bytes.h"

namespace quendle::microphone {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveAudioServer()) GTEST_SKIP() << "needs scripts/with-audio.sh (PULSE_SERVER unset)";
    dir_ = std::filesystem::temp_directory_path() /
           ("quendle-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // A sox-made sound file in this test's folder.
  std::string Sound(const std::string& name, const std::vector<std::string>& effect) {
    const std::string path = (dir_ / name).string();
    std::vector<std::string> argv{"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path};
    argv.insert(argv.end(), effect.begin(), effect.end());
    EXPECT_EQ(RunCommand(argv), 0) << "sox failed";
    return path;
  }
  void Play(const std::string& path) { EXPECT_EQ(RunCommand({"paplay", "-d", Sink(), path}), 0); }

  std::filesystem::path dir_;
};

TEST_F(Audio, DiscoveryFindsTheServersDevicesAsSharedObjects) {
  auto apis = HostApis();
  ASSERT_TRUE(apis.has_value()) << apis.error().Message();
  auto alsa = FindHostApi(*apis, kHostApiType);
  ASSERT_NE(alsa, nullptr);
  ASSERT_NE(alsa->DefaultInputDevice, nullptr);
  ASSERT_NE(alsa->DefaultOutputDevice, nullptr);
  std::string seeded;
  DeviceMap map = CollectInputDevices(*alsa, [&](const std::string& n) { seeded = n; });
  ASSERT_TRUE(map.contains("default"));
  EXPECT_EQ(seeded, alsa->DefaultInputDevice->Name);
  EXPECT_EQ(map.at(seeded), alsa->DefaultInputDevice);  // one object, not a copy
  for (const auto& device : alsa->Devices) {
    EXPECT_EQ(device->HostApi, alsa.get());
    EXPECT_EQ(Pa_GetDeviceInfo(device->Index)->name, device->Name);
  }
  EXPECT_GT(alsa->DefaultInputDevice->DefaultHighInputLatency, 0ns);
}

TEST_F(Audio, RecordWavCapturesThePlayedToneWithNothingLostOrRepeated) {
  const std::string tone = Sound("tone.wav", {"synth", "1.0", "sine", "1000", "vol", "0.5"});
  base::StopSignal signal;
  signal.Arm();
  CloseWatch watch;
  auto sender = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(300ms);
    Play(tone);
    std::this_thread::sleep_for(300ms);
    signal.Send();
  });
  const auto called = base::Clock::now();
  auto wav = RecordWav(signal, watch.Opener());
  const auto returned = base::Clock::now();
  sender.get();
  ASSERT_TRUE(wav.has_value()) << wav.error().Message();
  ASSERT_TRUE(watch.WaitClosed(5s));
  std::printf("first block %.1f ms after the call; %.3f s recorded in %.3f s\n",
              std::chrono::duration<double, std::milli>(watch.FirstBlock() - called).count(),
              ((*wav)->Len() - 44) / 132300.0,
              std::chrono::duration<double>(returned - called).count());

  auto file = (*wav)->Bytes();
  ASSERT_GE(file.size(), 44u);
  const uint32_t d = static_cast<uint32_t>(file.size() - 44);
  EXPECT_EQ(d % 1536, 0u);
  EXPECT_GE(d, 132300u);  // at least the tone's second
  ExpectRecordingHeader(file, 36 + d, d);

  // Where the tone is: from the first to the last loud sample.
  const std::vector<double> x = Samples24(file);
  auto loud = [](double v) { return std::abs(v) > 0.25; };
  const auto first = std::find_if(x.begin(), x.end(), loud);
  const auto last = std::find_if(x.rbegin(), x.rend(), loud).base();
  ASSERT_NE(first, x.end()) << "the tone never arrived";
  const size_t begin = first - x.begin() + 200, end = last - x.begin() - 200;
  ASSERT_GT(end, begin + 44100 * 9 / 10) << "less than 0.9 s of tone";
  const std::span<const double> toneSpan(x.data() + begin, end - begin);
  EXPECT_NEAR(ToneAmplitude(toneSpan, 1000, 44100), 0.5, 0.03);
  EXPECT_LT(ToneAmplitude(toneSpan, 1500, 44100), 0.01);

  // A pure sine obeys x[n+1] = 2cos(w) x[n] - x[n-1]. A block lost or repeated breaks the
  // phase (512 frames are 11.6 cycles) and leaves a residual of the tone's own size.
  const double c = 2 * std::cos(2 * M_PI * 1000 / 44100);
  double worst = 0;
  size_t worstAt = 0;
  for (size_t n = begin + 1; n + 1 < end; ++n) {
    const double r = std::abs(x[n + 1] - c * x[n] + x[n - 1]);
    if (r > worst) worst = r, worstAt = n;
  }
  EXPECT_LT(worst, 0.01) << "discontinuity at frame " << worstAt << " (block "
                         << worstAt / 512 << ")";
}

// Stop from another thread while a read waits: the read returns and every later read fails.
// Every other stop comes with the sink suspended, so that no data arrives at all. (The figures
// of many such stops: microphone_record_bench stop.)
TEST_F(Audio, StopWhileAReadIsBlockedAlwaysReturns) {
  for (int cycle = 0; cycle < 6; ++cycle) {
    const bool silent = cycle % 2 == 1;
    if (silent) {
      ASSERT_EQ(RunCommand({"pactl", "suspend-sink", Sink(), "1"}), 0);
    }
    const StopWhileReading r = StopAWaitingRead(std::chrono::milliseconds(5 + 5 * cycle), 5s);
    if (silent) {
      ASSERT_EQ(RunCommand({"pactl", "suspend-sink", Sink(), "0"}), 0);
    }
    ASSERT_EQ(r.openError, "") << "cycle " << cycle;
    EXPECT_TRUE(r.stopped.has_value()) << "cycle " << cycle;
    ASSERT_TRUE(r.returned) << "read hung, cycle " << cycle;
    ASSERT_FALSE(r.readAfter.has_value()) << "cycle " << cycle;
    EXPECT_EQ(r.readAfter.error().Message(), "Stream is stopped");
    EXPECT_TRUE(r.closed.has_value()) << "cycle " << cycle;
  }
}

TEST_F(Audio, EchoPlaysTheInputBackAfterTheDelayAtSevenTenths) {
  // The echo's input is the sink's monitor and its output the sink, so a click played into the
  // sink comes back one delay line (plus the device latencies) later at 0.7 of its size; a
  // recording of the monitor sees both.
  const std::string click = Sound("click.wav", {"synth", "0.02", "sine", "1000", "vol", "0.5"});
  auto apis = HostApis();
  ASSERT_TRUE(apis.has_value());
  auto alsa = FindHostApi(*apis, kHostApiType);
  ASSERT_NE(alsa, nullptr);
  const DeviceInfo* in = alsa->DefaultInputDevice.get();
  const DeviceInfo* out = alsa->DefaultOutputDevice.get();
  ASSERT_EQ(EchoSampleRate(in, out), 44100);

  // On a loaded machine ALSA's PulseAudio plugin now and then fails the stream (PortAudio's
  // poll gives up); the echo test starts it again and logs so, but a click played meanwhile is
  // lost. Such a run measures nothing and is made again; the restart itself is checked with a
  // scripted stream in echo_test.cpp.
  std::vector<double> x;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    base::StopSignal signal;
    signal.Arm();
    CloseWatch watch;
    ::testing::internal::CaptureStderr();
    auto echoRun = std::async(std::launch::async, [&] {
      auto status = StartEcho(in, out, 6s);  // room for a slow start of the player
      signal.Send();
      return status;
    });
    auto player = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(400ms);
      Play(click);
    });
    auto wav = RecordWav(signal, watch.Opener());
    player.get();
    auto echoed = echoRun.get();
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::fputs(log.c_str(), stderr);
    ASSERT_TRUE(echoed.has_value()) << echoed.error().Message();
    ASSERT_TRUE(wav.has_value()) << wav.error().Message();
    ASSERT_TRUE(watch.WaitClosed(5s));
    x = Samples24((*wav)->Bytes());
    if (log.find("the audio stream stopped by itself") == std::string::npos) break;
    std::printf("attempt %d: the stream was started again; measuring once more\n", attempt);
  }

  // Peaks of the click and of its echo: the loudest sample, then the loudest one at least
  // 250 ms later (the echo, 0.7; its own echo is 0.49).
  auto peakAfter = [&](size_t from) {
    size_t at = from;
    double peak = 0;
    for (size_t n = from; n < x.size(); ++n) {
      if (std::abs(x[n]) > peak) peak = std::abs(x[n]), at = n;
    }
    return std::make_pair(at, peak);
  };
  auto [clickAt, clickPeak] = peakAfter(0);
  ASSERT_GT(clickPeak, 0.4) << "the click never arrived";
  auto [echoAt, echoPeak] = peakAfter(clickAt + 44100 / 4);
  const double delayFrames = static_cast<double>(echoAt) - static_cast<double>(clickAt);
  std::printf("click %.3f at %zu, echo %.3f at %zu: gain %.3f, delay %.0f frames\n", clickPeak,
              clickAt, echoPeak, echoAt, echoPeak / clickPeak, delayFrames);
  EXPECT_NEAR(echoPeak / clickPeak, 0.7, 0.05);
  EXPECT_GE(delayFrames, 14699);
  // The delay line plus the devices' latency, which the ALSA pulse plugin makes vary from run
  // to run (15 ms to 2 s seen here, the longest on a loaded machine); the exact delay is
  // checked on processAudio itself.
  EXPECT_LE(delayFrames, 14699 + 44100 * 3);
}

}  // namespace
}  // namespace quendle::microphone
