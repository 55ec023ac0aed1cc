// The stream's steps. Its counts are frames since the stream was last prepared, silence
// included, so that "played" is what was written less the device's delay.
#include "host/tone_stream.h"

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
  if (count != 0 && phase_ != Phase::Tone) {  // a new tone, after silence or from an idle stream
    phase_ = Phase::Tone;
    tone_begin_ = written_;
    first_pending_ = true;
    tail_ = 0;
  }
  long took = 0;
  if (phase_ == Phase::Tone) {
    took = WriteTone(tone, count);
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
  long avail = 0;
  if (phase_ == Phase::Tail || phase_ == Phase::PlayingOut) avail = WriteTail();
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

long ToneStream::WriteTail() {
  static constexpr std::array<std::int16_t, 1024> kSilence{};
  while (tail_ < kTailFrames) {
    const long n = port_.Write(kSilence.data(), static_cast<std::size_t>(std::min<long>(kSilence.size(), kTailFrames - tail_)));
    if (n <= 0) return n == -EAGAIN ? 0 : n;
    tail_ += n;
    written_ += static_cast<std::uint64_t>(n);
  }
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
    // and then some. One that says nothing (a PipeWire server's stream, from its second on, said
    // 0 throughout) is taken to play the tone from its first write on.
    if (!deadline_) {
      deadline_ = delay_seen_ ? now + FramesToTime(delay + kHeardMarginFrames) + kDelayTrust
                              : tone_started_ + FramesToTime(static_cast<long>(tone_end_ - tone_begin_) + kHeardMarginFrames) + kSilentDeviceSlack;
    }
    if (!ran_dry && !(delay_seen_ && played >= tone_end_ + kHeardMarginFrames) && now < *deadline_) return;
    phase_ = Phase::PlayingOut;
    step.heard = true;
    deadline_ = now + FramesToTime(kTailFrames) + kDelayTrust;
  }
  // The silence played out (as the device says, or as the clock does): only silence can be
  // dropped now.
  if (ran_dry || (tail_ == kTailFrames && delay <= 0) || now >= *deadline_) {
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
