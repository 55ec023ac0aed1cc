#include "sound/sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/recording_tone.h"
#include "support/sound_engine_probe.h"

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
  EXPECT_TRUE(SoundEngineProbe::Playing(engine));
  engine.AdvanceTicks(1);
  EXPECT_FALSE(SoundEngineProbe::Playing(engine));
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
  ASSERT_EQ(SoundEngineProbe::Queued(engine), 32u);
  auto blocked = std::async(std::launch::async, [&] { engine.Queue(kBeepNote); });
  ASSERT_TRUE(Eventually([&] { return SoundEngineProbe::Waiters(engine) == 1; }));
  EXPECT_EQ(blocked.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  engine.AdvanceTicks(144);  // the engine takes the next note
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(SoundEngineProbe::Queued(engine), 32u);
  engine.AdvanceTicks(144 * 40);
  EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144 * 34}}));
}

TEST_F(SoundTest, ResetStopsTheToneAtOnceAndDropsTheQueue) {
  engine.Queue(kBeepNote);
  engine.Queue(kBeepNote);
  engine.AdvanceTicks(50);
  engine.StopNow();
  EXPECT_FALSE(SoundEngineProbe::Playing(engine));
  EXPECT_EQ(SoundEngineProbe::Queued(engine), 0u);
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

// An output that takes nothing, as a sound server stopped while it plays, until it is given up
// (a device then gives way to the bell, which takes everything).
class StuckTone final : public RecordingTone {
 public:
  std::uint32_t Room() override { return given_up ? ToneOutput::Room() : 0; }
  void GiveUp() override { given_up = true; }
  std::atomic<bool> given_up{false};
};

// Every wait of the engine ends, whatever the output does: after the sound it was waiting for
// and the margin, never before that sound's length (a slow device is not given up), and the
// output is given up; the engine plays on afterwards.
TEST(SoundEngineStuckOutput, EveryWaitEndsAfterTheSoundItWaitsForAndTheMargin) {
  using Ms = std::chrono::milliseconds;
  struct Case {
    const char* what;
    SoundEngine::Mode mode;
    int beeps;  // queued before the wait
    bool full;  // the wait is a Queue that finds the queue full, else WaitUntilIdle
    Ms at_least;
  };
  const Ms beep(247);
  for (const Case c : {Case{"idle, real time", SoundEngine::Mode::RealTime, 3, false, 3 * beep},
                       Case{"idle, host driven", SoundEngine::Mode::HostDriven, 3, false, 3 * beep},
                       Case{"full queue, real time", SoundEngine::Mode::RealTime, 32, true, Ms(0)},
                       Case{"full queue, host driven", SoundEngine::Mode::HostDriven, 32, true, Ms(0)}}) {
    SCOPED_TRACE(c.what);
    StuckTone tone;
    SoundEngine engine(tone, c.mode, [](SoundEngine::Clock::time_point until) { std::this_thread::sleep_until(until); });
    for (int i = 0; i < c.beeps; ++i) engine.Queue(kBeepNote);
    const auto start = std::chrono::steady_clock::now();
    auto wait = std::async(std::launch::async, [&] {
      if (c.full) {
        engine.Queue(kBeepNote);
      } else {
        engine.WaitUntilIdle();
      }
    });
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the wait never ended";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(tone.given_up);
    EXPECT_GE(took, c.at_least + SoundEngine::kStallMargin);
    engine.WaitUntilIdle();         // what Queue added after the give-up plays, on the output that takes all now
    engine.Queue(kBeepNote);
    engine.WaitUntilIdle();
    EXPECT_EQ(tone.runs, (std::vector<ToneRun>{{1492, 144}}));
  }
}

// A host that comes back late from its yield (a browser tab in the background) has let the
// output take nothing meanwhile, but the output takes everything once asked: it is not given up,
// and the beep plays whole.
TEST(SoundEngineStuckOutput, AHostThatComesBackLateIsNotTakenForAStuckOutput) {
  bool gave_up_again = false;
  class Watching final : public RecordingTone {
   public:
    explicit Watching(bool& flag) : flag_(flag) {}
    void GiveUp() override { flag_ = true; }

   private:
    bool& flag_;
  } output(gave_up_again);
  SoundEngine engine(output, SoundEngine::Mode::HostDriven, [](SoundEngine::Clock::time_point until) {
    std::this_thread::sleep_until(until + SoundEngine::kStallMargin + std::chrono::milliseconds(400));
  });
  engine.Queue(kBeepNote);
  engine.WaitUntilIdle();
  EXPECT_FALSE(gave_up_again) << "given up";
  EXPECT_EQ(output.runs, (std::vector<ToneRun>{{1492, 144}}));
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
