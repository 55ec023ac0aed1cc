/*
 * Plays beeps through SoundEngine and AlsaTone into the real ALSA library, under a configuration
 * each test writes for itself. SetUp points HOME at a fresh directory and Configure puts an
 * .asoundrc there before any AlsaTone exists. With the file device, the samples are read back and
 * measured once engine and tone are gone; with an unusable device, the bell callback's calls are
 * counted instead.
 */
#include "audio/alsa_tone.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sound/sound.h"
#include "support/alsa_tone_probe.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;

// A HOME whose ALSA configuration the test chooses.
class AlsaHome : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvoran-alsa-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    const char* home = std::getenv("HOME");
    saved_home_ = home ? home : "";
    setenv("HOME", dir_.c_str(), 1);
  }
  // The cached configuration came from the directory about to be removed, so it is freed and the
  // next test loads its own.
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    snd_config_update_free_global();
    fs::remove_all(dir_);
  }
  void Configure(const std::string& asoundrc) {
    std::ofstream(dir_ / ".asoundrc") << asoundrc;
    snd_config_update_free_global();  // read the configuration again
  }
  fs::path RawFile() const { return dir_ / "out.raw"; }
  // Reads bare 16-bit samples in the host's byte order, one per frame; a missing file gives an
  // empty vector.
  std::vector<std::int16_t> Played() const {
    std::ifstream in(RawFile(), std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    return samples;
  }
  // The null slave accepts the frames without sound hardware, while the file plugin copies them,
  // with no header, to out.raw.
  void ConfigureFileDevice() {
    Configure("pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" + RawFile().string() +
              "\"\n format \"raw\"\n}\n");
  }

  fs::path dir_;
  std::string saved_home_;
};

struct Measured {
  std::size_t tone_frames;  // from the first to the last non-silent sample
  double hz;
  std::size_t gaps;  // runs of silence inside the tone
};

// Trims the silence at both ends, then takes two sign changes as one cycle. All silence gives 0
// frames and a hz of 0/0, which fails any EXPECT_NEAR.
Measured Measure(const std::vector<std::int16_t>& s) {
  std::size_t first = 0, last = s.size();
  while (first < s.size() && s[first] == 0) ++first;
  while (last > first && s[last - 1] == 0) --last;
  std::size_t crossings = 0, gaps = 0;
  for (std::size_t i = first + 1; i < last; ++i) {
    if ((s[i] > 0) != (s[i - 1] > 0)) ++crossings;
    if (s[i] == 0 && s[i - 1] != 0) ++gaps;
  }
  const double seconds = static_cast<double>(last - first) / AlsaTone::kRate;
  return {last - first, crossings / 2.0 / seconds, gaps};
}

TEST_F(AlsaHome, OneBeepPlays247MillisecondsAt800Hz) {
  ConfigureFileDevice();
  int bells = 0;
  bool bell = true;
  {
    AlsaTone tone([&] { ++bells; }, true);
    SoundEngine engine(tone);
    engine.Queue(kBeepNote);
    engine.WaitUntilIdle();
    bell = AlsaToneProbe::UsingBell(tone);
  }  // the file device writes its last samples out when it is dropped or closed
  ASSERT_FALSE(bell);
  const Measured m = Measure(Played());
  EXPECT_NEAR(static_cast<double>(m.tone_frames), 11864, 48);  // 247.2 ms +- 1 ms
  // One crossing more or less shifts the result by about 2 Hz, so over 11864 frames only 395
  // crossings fit: 395 / 2 / 0.24717 s = 799.1 Hz.
  EXPECT_NEAR(m.hz, 799.7, 1.0);
  EXPECT_EQ(bells, 0);
}

TEST_F(AlsaHome, TwoBeepsInARowAreOneToneOfTwiceTheLength) {
  ConfigureFileDevice();
  {
    AlsaTone tone([] {}, true);
    SoundEngine engine(tone);
    engine.Queue(kBeepNote);
    engine.Queue(kBeepNote);
    engine.WaitUntilIdle();
  }
  const Measured m = Measure(Played());
  EXPECT_NEAR(static_cast<double>(m.tone_frames), 2 * 11864, 48);
  // A single zero sample after sound counts as a gap, so the wave itself must not land on 0
  // either.
  EXPECT_EQ(m.gaps, 0u);
  EXPECT_NEAR(m.hz, 799.7, 1.0);
}

TEST_F(AlsaHome, WithoutADeviceEachToneRingsTheBellOnceAndNothingReachesStandardError) {
  Configure("pcm.!default {\n type hw\n card 97\n}\n");
  int bells = 0;
  ::testing::internal::CaptureStderr();
  {
    AlsaTone tone([&] { ++bells; }, true);
    SoundEngine engine(tone);
    engine.Queue(kBeepNote);
    engine.Queue(kBeepNote);  // one unbroken tone: one bell
    // Without this wait the third beep could join the first two as one tone.
    engine.WaitUntilIdle();
    EXPECT_TRUE(AlsaToneProbe::UsingBell(tone));
    engine.Queue(kBeepNote);  // a new tone: another bell
    engine.WaitUntilIdle();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(bells, 2);
}

}  // namespace
}  // namespace kelvoran
