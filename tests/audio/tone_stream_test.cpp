// The stream's steps over a fake device that plays on a clock of the test's own and, as a
// PipeWire server did, holds back the last part-filled block of what it was given while its
// delay says 0: only silence may ever be dropped, and the tone counts as heard only once all
// of it has been played.
#include "audio/tone_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kelvoran {
namespace {

class FakeDevice final : public PcmPort {
 public:
  static constexpr long kBuffer = 9600;
  static constexpr long kBlock = 1024;  // played only in whole blocks
  // What its delay says: the whole blocks it holds; always 0 (a server that reports no delay);
  // or, once it has said something, never less (a delay that never comes down).
  enum class Says { Blocks, Zero, Stuck };
  explicit FakeDevice(Says says = Says::Blocks) : says_(says) {}

  long Write(const std::int16_t* frames, std::size_t count) override {
    const long n = std::min<long>(static_cast<long>(count), kBuffer - Held());
    if (n <= 0) return -EAGAIN;
    held_.insert(held_.end(), frames, frames + n);
    if (state_ == State::Prepared && Held() >= kBuffer) state_ = State::Running;
    return n;
  }
  long Avail() override { return kBuffer - Held(); }
  // Says only the whole blocks it still holds: a part-filled last block counts as played.
  long Delay() override {
    const long blocks = Held() / kBlock * kBlock;
    switch (says_) {
      case Says::Blocks:
        return blocks;
      case Says::Zero:
        return 0;
      case Says::Stuck:
        return stuck_ = std::max(stuck_, blocks);
    }
    return 0;
  }
  State Current() override { return state_; }
  bool Recover(int) override { return false; }
  bool Start() override {
    state_ = State::Running;
    return true;
  }
  bool Rearm() override {
    for (std::int16_t s : held_) dropped_sound += s != 0;
    held_.clear();
    state_ = State::Prepared;
    ++rearms;
    return true;
  }
  Clock::time_point Now() const override { return now_; }

  // Time passes: running, it plays whole blocks, 1024 frames every 1024 / 48 ms.
  void Pass(long frames) {
    now_ += std::chrono::microseconds(frames * 1'000'000 / 48000);
    if (state_ != State::Running) return;
    budget_ += frames;
    while (budget_ >= kBlock && Held() >= kBlock) {
      for (long i = 0; i < kBlock; ++i) played_sound += held_[static_cast<std::size_t>(i)] != 0;
      played.insert(played.end(), held_.begin(), held_.begin() + kBlock);
      held_.erase(held_.begin(), held_.begin() + kBlock);
      budget_ -= kBlock;
    }
    if (Held() < kBlock) budget_ = 0;
  }
  long Held() const { return static_cast<long>(held_.size()); }

  long played_sound = 0, dropped_sound = 0;
  int rearms = 0;
  std::vector<std::int16_t> played;  // everything it played, in order

 private:
  Says says_;
  long stuck_ = 0;
  std::vector<std::int16_t> held_;
  State state_ = State::Prepared;
  long budget_ = 0;
  Clock::time_point now_{};
};

// Plays `frames` of tone through the stream, stepping every 4 ms as the device thread does,
// until it is heard; returns the steps taken until then (0 when never heard within 2 s).
int PlayUntilHeard(ToneStream& stream, FakeDevice& device, long frames) {
  const std::vector<std::int16_t> tone(static_cast<std::size_t>(frames), 8192);
  std::size_t sent = 0;
  for (int step = 1; step < 500; ++step) {
    const ToneStream::Step s = stream.Play(tone.data() + sent, tone.size() - sent, true);
    EXPECT_FALSE(s.failed);
    sent += s.taken;
    if (s.heard) return step;
    device.Pass(192);
  }
  return 0;
}

TEST(ToneStream, ATonesLastPartBlockIsPlayedBeforeItCountsAsHeardAndOnlySilenceIsDropped) {
  for (const long frames : {11864L, 2 * 11864L, 3000L}) {  // a beep, two in a row, one shorter than the buffer
    SCOPED_TRACE(frames);
    FakeDevice device;
    ToneStream stream(device);
    ASSERT_NE(PlayUntilHeard(stream, device, frames), 0) << "never heard";
    EXPECT_EQ(device.played_sound, frames) << "heard before the device had played it all";
    // The silence plays on, then the stream is prepared again: idle, and nothing of the tone lost.
    for (int i = 0; i < 100 && !stream.Idle(); ++i) {
      stream.Play(nullptr, 0, true);
      device.Pass(192);
    }
    EXPECT_TRUE(stream.Idle());
    EXPECT_EQ(device.rearms, 1);
    EXPECT_EQ(device.dropped_sound, 0);
  }
}

// Silence between the sound played: the longest run of it.
long LongestGap(const std::vector<std::int16_t>& played) {
  long longest = 0, run = 0, sound_seen = 0;
  for (std::int16_t s : played) {
    if (s != 0) {
      if (sound_seen) longest = std::max(longest, run);
      sound_seen = 1;
      run = 0;
    } else {
      ++run;
    }
  }
  return longest;
}

// A second tone that comes after the first was all written continues it without a gap while
// the device has not yet needed silence, and starts afresh once it has, behind no more silence
// than the device then held.
TEST(ToneStream, ATheNextToneContinuesTheLastUntilTheDeviceNeedsSilence) {
  const std::vector<std::int16_t> tone(11864, 8192);
  for (const int steps_between : {0, 20, 100, 200}) {  // steps of 4 ms after the first tone's last write
    SCOPED_TRACE(steps_between);
    FakeDevice device;
    ToneStream stream(device);
    std::size_t sent = 0;
    bool continued = false;
    for (int step = 0; sent < tone.size() && step < 500; ++step) {  // the first tone, all written
      sent += stream.Play(tone.data() + sent, tone.size() - sent, true).taken;
      device.Pass(192);
    }
    ASSERT_EQ(sent, tone.size());
    for (int i = 0; i < steps_between; ++i) {
      stream.Play(nullptr, 0, true);
      device.Pass(192);
    }
    continued = stream.Continues();
    const long before = device.Held();
    const std::size_t handed = device.played.size();  // where the device stood when the second came
    ASSERT_NE(PlayUntilHeard(stream, device, 11864), 0);
    for (int i = 0; i < 100 && !stream.Idle(); ++i) {
      stream.Play(nullptr, 0, true);
      device.Pass(192);
    }
    EXPECT_EQ(device.played_sound, 2 * 11864) << "a tone was cut";
    if (continued) {
      EXPECT_EQ(LongestGap(device.played), 0) << "a gap where the tone should go on";
    } else {
      // It starts behind what the device held of silence then: at most the low mark, a piece
      // and the device's own block.
      std::size_t first = handed;
      while (first < device.played.size() && device.played[first] == 0) ++first;
      EXPECT_LE(static_cast<long>(first - handed), ToneStream::kIdleLeadFrames + ToneStream::kSilencePieceFrames + FakeDevice::kBlock);
    }
    EXPECT_EQ(continued, steps_between < 100) << "held " << before;  // 100 steps: 400 ms, past the first tone's end
  }
}

// A device that misreports its delay is still waited for until the tone has been played, by
// the clock: one that says 0 throughout is taken to play from the tone's first write at the
// stream's rate, one whose delay never comes down is trusted for what it said and a little
// more. Either way the tone is heard, no sooner than it was played, and only silence dropped.
TEST(ToneStream, ADeviceThatMisreportsItsDelayIsJudgedByTheClock) {
  for (const FakeDevice::Says says : {FakeDevice::Says::Zero, FakeDevice::Says::Stuck}) {
    SCOPED_TRACE(says == FakeDevice::Says::Zero ? "says 0" : "never comes down");
    FakeDevice device(says);
    ToneStream stream(device);
    const int steps = PlayUntilHeard(stream, device, 11864);
    ASSERT_NE(steps, 0) << "never heard";
    EXPECT_EQ(device.played_sound, 11864) << "heard before the device had played it all";
    // Within the margins of the clock's judgment: 247 ms of tone, the margin and the slack (or
    // the trust in what it said) after it, in steps of 4 ms.
    EXPECT_LE(steps * 4, 247 + ToneStream::kHeardMarginFrames / 48 + ToneStream::kDelayTrust.count() + 200 + 8);
    for (int i = 0; i < 200 && !stream.Idle(); ++i) {
      stream.Play(nullptr, 0, true);
      device.Pass(192);
    }
    EXPECT_TRUE(stream.Idle());
    EXPECT_EQ(device.dropped_sound, 0);
  }
}

TEST(ToneStream, ACutDropsTheToneAtOnceAndTheNextToneStartsAfresh) {
  FakeDevice device;
  ToneStream stream(device);
  const std::vector<std::int16_t> tone(11864, 8192);
  const ToneStream::Step first = stream.Play(tone.data(), tone.size(), true);
  EXPECT_EQ(first.taken, static_cast<std::size_t>(FakeDevice::kBuffer));
  EXPECT_EQ(first.first_delay, 0);
  ASSERT_TRUE(stream.Cut());
  EXPECT_TRUE(stream.Idle());
  EXPECT_EQ(device.Held(), 0);
  EXPECT_EQ(device.rearms, 1);
  ASSERT_NE(PlayUntilHeard(stream, device, 11864), 0);
  EXPECT_EQ(device.played_sound, 11864);
}

}  // namespace
}  // namespace kelvoran
