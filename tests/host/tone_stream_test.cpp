// The stream's steps over a fake device that plays on a clock of the test's own and, as a
// PipeWire server did, holds back the last part-filled block of what it was given while its
// delay says 0: only silence may ever be dropped, and the tone counts as heard only once all
// of it has been played.
#include "host/tone_stream.h"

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

  long Write(const std::int16_t* frames, std::size_t count) override {
    const long n = std::min<long>(static_cast<long>(count), kBuffer - Held());
    if (n <= 0) return -EAGAIN;
    held_.insert(held_.end(), frames, frames + n);
    if (state_ == State::Prepared && Held() >= kBuffer) state_ = State::Running;
    return n;
  }
  long Avail() override { return kBuffer - Held(); }
  // Says only the whole blocks it still holds: a part-filled last block counts as played.
  long Delay() override { return Held() / kBlock * kBlock; }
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
      held_.erase(held_.begin(), held_.begin() + kBlock);
      budget_ -= kBlock;
    }
    if (Held() < kBlock) budget_ = 0;
  }
  long Held() const { return static_cast<long>(held_.size()); }

  long played_sound = 0, dropped_sound = 0;
  int rearms = 0;

 private:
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
