// The sound: the delay from Beep to the first sample handed to ALSA, and from a reset to the
// drop, on ALSA's null device (a HOME of our own whose .asoundrc names it).
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/sound.h"
#include "host/alsa_tone.h"

using namespace kelvoran;
using Clock = std::chrono::steady_clock;

int main() {
  const auto home = std::filesystem::temp_directory_path() / ("kelvoran-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
  setenv("HOME", home.c_str(), 1);

  AlsaTone tone([] {}, true);
  SoundEngine engine(tone);
  std::vector<double> to_sample, to_drop;
  for (int i = 0; i < 20; ++i) {
    const auto before = tone.FramesWritten();
    const auto t0 = Clock::now();
    engine.Queue(kBeepNote);
    while (tone.FramesWritten() == before) std::this_thread::yield();
    to_sample.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const auto t1 = Clock::now();
    engine.StopNow();
    to_drop.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
  }
  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-40s median %7.3f ms   max %7.3f ms\n", what, v[v.size() / 2], v.back());
  };
  std::printf("sound (ALSA null device%s)\n", tone.UsingBell() ? ", fell back to the bell" : "");
  report("Beep -> first sample written", to_sample);
  report("reset -> tone dropped", to_drop);
  std::filesystem::remove_all(home);
}
