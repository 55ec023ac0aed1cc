#include "sound/sound.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/recording_tone.h"

namespace kelvoran {
namespace {

using support::RecordingTone;
using ToneRun = RecordingTone::Run;

// Waits for a condition another thread brings about; fails after a generous deadline.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class SoundTest : public ::testing::Test {
 protected:
  RecordingTone tone;
  SoundEngine engine{tone, SoundEngine::Mode::Manual};
};

TEST_F(SoundTest, OneBeepIs144TicksOfTone) {
  engine.Queue(kBeepNote);
  EXPECT_EQ(tone.starts, 1);
  engine.AdvanceTicks(144);
  EXPECT_TRUE(engine.Playing());
  engine.AdvanceTicks(1);
  EXPECT_FALSE(engine.Playing());
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144}}));
  EXPECT_EQ(tone.stops, 1);
  EXPECT_FALSE(tone.last_stop_cut);  // played to its end
}

TEST_F(SoundTest, TwoBeepsInARowAreOneUnbrokenTone) {
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(10);
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(400);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 288}}));
  EXPECT_EQ(tone.starts, 1);
}

TEST_F(SoundTest, NoteFieldsSilenceAndLowDivisors) {
  engine.Queue(Note{1000, 3, 0, 2});
  engine.Queue(Note{10, 2, 0, 0});  // below 36: played as 36, which is silence
  engine.Queue(Note{2000, 0, 0, 0});  // a length of 0 counts down from 65536, as the timer's does
  engine.AdvanceTicks(70000);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1000, 3}, {36, 4}, {2000, 65536}}));
}

TEST_F(SoundTest, ABeepThatFindsTheQueueFullWaitsForTheEngine) {
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(1);  // the first note is playing and no longer counts
  for (int i = 0; i < 32; ++i) engine.Queue(kBeepNote);
  ASSERT_EQ(engine.Queued(), 32u);
  auto blocked = std::async(std::launch::async, [&] { engine.Queue(kBeepNote); });
  ASSERT_TRUE(Eventually([&] { return engine.Waiters() == 1; }));
  EXPECT_EQ(blocked.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  engine.AdvanceTicks(144);  // the engine takes the next note
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(engine.Queued(), 32u);
  engine.AdvanceTicks(144 * 40);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144 * 34}}));
}

TEST_F(SoundTest, ResetStopsTheToneAtOnceAndDropsTheQueue) {
  engine.Queue(kBeepNote);
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(50);
  engine.StopNow();
  EXPECT_FALSE(engine.Playing());
  EXPECT_EQ(engine.Queued(), 0u);
  EXPECT_TRUE(tone.last_stop_cut);
  engine.AdvanceTicks(500);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 50}}));
  // The next beep starts afresh.
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(500);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144}}));
}

TEST_F(SoundTest, WaitUntilIdleReturnsOnlyAfterTheLastNote) {
  engine.Queue(kBeepNote);
  engine.Queue(kBeepNote);
  auto waiting = std::async(std::launch::async, [&] { engine.WaitUntilIdle(); });
  engine.AdvanceTicks(288);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  engine.AdvanceTicks(1);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(SoundEngineRealTime, PacesItselfAgainstTheClock) {
  RecordingTone tone;
  SoundEngine engine(tone);
  const auto start = std::chrono::steady_clock::now();
  engine.Queue(kBeepNote);
  engine.WaitUntilIdle();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144}}));
  // The beep's length is 247.2 ms; the engine may run 10 ms ahead of the clock.
  EXPECT_GE(took, std::chrono::milliseconds(230));
}

// Without a thread, the host keeps the pace: the engine's own waits hand the processor to the
// host's idle function and run the ticks due when it returns.
class HostDrivenTest : public ::testing::Test {
 protected:
  RecordingTone tone;
  int idles = 0;
  SoundEngine engine{tone, SoundEngine::Mode::HostDriven, [this](SoundEngine::Clock::time_point until) {
                       ++idles;
                       std::this_thread::sleep_until(until);
                     }};
};

TEST_F(HostDrivenTest, ABeepStartsAtOnceAndPlaysAtTheClocksPace) {
  const auto start = std::chrono::steady_clock::now();
  engine.Queue(kBeepNote);
  EXPECT_GE(tone.runs.size(), 1u);  // the first tick ran in Queue, not at the host's next call
  engine.Queue(kBeepNote);          // while the first sounds: one unbroken tone
  engine.WaitUntilIdle();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 288}}));
  EXPECT_EQ(tone.starts, 1);
  EXPECT_FALSE(tone.last_stop_cut);
  EXPECT_GT(idles, 0);
  EXPECT_GE(took, std::chrono::milliseconds(480));  // 494.4 ms, less the 10 ms the engine runs ahead
}

TEST_F(HostDrivenTest, AFullQueueWaitsByIdlingAndPumpHasNothingToDoWhenIdle) {
  EXPECT_FALSE(engine.Pump());
  for (int i = 0; i < 34; ++i) engine.Queue(Note{1000, 10, 0, 0});  // the 34th finds 32 waiting
  EXPECT_GT(idles, 0);
  EXPECT_TRUE(engine.Pump());  // still playing: the host is told when to come back
  engine.WaitUntilIdle();
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1000, 340}}));
  EXPECT_FALSE(engine.Pump());
}

}  // namespace
}  // namespace kelvoran
