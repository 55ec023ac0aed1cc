// The stream's steps. Its counts are frames since the stream was last prepared, silence
// included, so that "played" is what was written less the device's delay.
#include "audio/tone_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace kelvoran {
namespace {

PcmPort::Clock::duration FramesToTime(long frames) {
  return std::chrono::microseconds(static_cast<std::int64_t>(std::max(0L, frames)) * 1'000'000 / ToneStream::kRate);
}

}  // namespace

ToneStream::ToneStream(PcmPort& port) : port_(port) {}

ToneStream::Step ToneStream::Play(const std::int16_t* tone, std::size_t count, bool last) {
  Step step;
  if (count != 0 && phase_ != Phase::Tone) {
    if (!Continues()) {  // a new tone, after silence or from an idle stream
      tone_begin_ = written_;
      first_pending_ = true;
    }
    phase_ = Phase::Tone;
    tail_ = 0;
    deadline_.reset();
  }
  if (phase_ == Phase::Tone) {
    const long took = WriteTone(tone, count);
    if (took < 0) {
      step.failed = true;
      return step;
    }
    step.taken = static_cast<std::size_t>(took);
    if (first_pending_ && took > 0) tone_started_ = port_.Now();
    if (last && step.taken == count) {
      phase_ = Phase::Tail;
      tone_end_ = written_;
      deadline_.reset();
    }
  }
  long avail = phase_ == Phase::Tail ? FeedSilence() : 0;
  if (avail >= 0) avail = port_.Avail();
  Judge(avail, step);
  return step;
}

bool ToneStream::Cut() { return Rearm(); }

long ToneStream::WriteTone(const std::int16_t* tone, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const long n = port_.Write(tone + done, count - done);
    if (n == 0 || n == -EAGAIN) break;  // full: the rest waits for room
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      written_ += static_cast<std::uint64_t>(n);
    } else if (port_.Recover(static_cast<int>(n))) {
      // An underrun inside a tone: the device starts again, empty and prepared.
      written_ = tone_begin_ = 0;
      delay_seen_ = false;
    } else {
      return -1;
    }
  }
  return static_cast<long>(done);
}

long ToneStream::FeedSilence() {
  static constexpr std::array<std::int16_t, kSilencePieceFrames> kSilence{};
  // Only as the device is about to run dry: until then a tone that comes continues this one.
  // A device's delay says when; the clock, counting from the tone's first write, says so too
  // once the device should have played everything, should its delay not come down.
  const auto since_first = port_.Now() - tone_started_;
  const auto played_by_clock = std::chrono::duration_cast<std::chrono::microseconds>(since_first).count() * kRate / 1'000'000;
  const bool dry_by_clock = static_cast<std::int64_t>(written_ - tone_begin_) <= played_by_clock;
  if (port_.Delay() >= kIdleLeadFrames && !dry_by_clock) return 0;
  const long n = port_.Write(kSilence.data(), kSilence.size());
  if (n < 0) return n == -EAGAIN ? 0 : n;
  tail_ += n;
  written_ += static_cast<std::uint64_t>(n);
  return 0;
}

void ToneStream::Judge(long avail, Step& step) {
  const auto now = port_.Now();
  // Run dry once the tone is written: the device has played everything it held.
  const bool ran_dry = avail == -EPIPE && phase_ != Phase::Tone;
  if (avail < 0 && !ran_dry) {
    if (!port_.Recover(static_cast<int>(avail))) {
      step.failed = true;
      return;
    }
    written_ = tone_begin_ = 0;
    delay_seen_ = false;
    avail = port_.Avail();
  }
  step.avail = std::max(0L, avail);
  const long delay = ran_dry ? 0 : port_.Delay();
  if (delay > 0) delay_seen_ = true;
  if (first_pending_ && step.taken != 0) {
    first_pending_ = false;
    step.first_delay = std::max(0L, delay - static_cast<long>(written_ - tone_begin_));
  }
  if (phase_ == Phase::Idle || phase_ == Phase::Tone) return;
  if (!ran_dry && port_.Current() == PcmPort::State::Prepared) {
    // Less than the start threshold written: started by hand.
    if (!port_.Start()) step.failed = true;
    return;
  }
  const std::uint64_t played = written_ - static_cast<std::uint64_t>(std::min<long>(delay, static_cast<long>(written_)));
  if (phase_ == Phase::Tail) {
    // Should a device's delay never come down, the clock ends the wait: what it said it held,
    // and then some. One that says nothing (a server may report no delay for a stream at all)
    // still plays at the stream's rate, so the tone is taken to play from its first write on.
    if (!deadline_) {
      deadline_ = delay_seen_ ? now + FramesToTime(delay + kHeardMarginFrames) + kDelayTrust
                              : tone_started_ + FramesToTime(static_cast<long>(tone_end_ - tone_begin_) + kHeardMarginFrames) + kSilentDeviceSlack;
    }
    if (!ran_dry && !(delay_seen_ && played >= tone_end_ + kHeardMarginFrames) && now < *deadline_) return;
    phase_ = Phase::PlayingOut;
    step.heard = true;
    deadline_ = now + FramesToTime(delay) + kDelayTrust;
  }
  // Nothing more is written: once what the device holds has played (as it says, or as the
  // clock does), only silence can be dropped.
  if (ran_dry || delay <= 0 || now >= *deadline_) {
    if (!Rearm()) step.failed = true;
    step.avail = std::max(0L, port_.Avail());
  }
}

bool ToneStream::Rearm() {
  phase_ = Phase::Idle;
  written_ = tone_begin_ = tone_end_ = 0;
  tail_ = 0;
  delay_seen_ = false;
  first_pending_ = false;
  deadline_.reset();
  return port_.Rearm();
}

}  // namespace kelvoran
