// The device side of the beep: one PCM stream for the run, stepped by the device thread. After
// a tone nothing more is written until the device is about to run dry: a tone that comes before
// then continues the last one without a break, as the PC's speaker, which stays on from one
// note to the next. Then silence follows in small pieces, only as fast as the device plays it,
// and the stream is dropped only once the device says it has played into that silence: a
// device whose delay runs ahead of what it plays (a server that holds back a part-filled block
// until more comes) then loses silence, never the tone. The steps (write the tone, keep the
// device fed with silence, judge whether it has been played out, prepare the stream again) are
// functions of their own, over a port that a test can fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvoran {

// What the stream needs of a PCM device: ALSA's, or a fake in a test. None of it blocks.
class PcmPort {
 public:
  using Clock = std::chrono::steady_clock;
  enum class State { Prepared, Running, Other };
  virtual ~PcmPort() = default;
  // Takes up to `count` frames: how many it took (0 when full), or a negative errno.
  virtual long Write(const std::int16_t* frames, std::size_t count) = 0;
  // The free room in frames, or a negative errno (-EPIPE: it ran dry).
  virtual long Avail() = 0;
  // Frames written and not yet played, as the device reports it (0 when it cannot say).
  virtual long Delay() = 0;
  virtual State Current() = 0;
  // Recovers from the error a call gave (an underrun: prepared again); false when it cannot.
  virtual bool Recover(int error) = 0;
  // Starts a stream that holds less than its start threshold.
  virtual bool Start() = 0;
  // Drops what it holds and prepares it again.
  virtual bool Rearm() = 0;
  virtual Clock::time_point Now() const { return Clock::now(); }
};

class ToneStream {
 public:
  static constexpr long kRate = 48000;
  // While a tone waits to be heard, silence is written only once the device holds less than
  // this, one period: a beep that comes until then continues the tone, and a server that
  // renders a period ahead is fed before it runs dry.
  static constexpr long kIdleLeadFrames = kRate / 100;  // 10 ms
  // The silence written at a time then: what a tone that comes meanwhile waits behind at most.
  static constexpr long kSilencePieceFrames = kRate / 200;  // 5 ms
  // How far into that silence the device must say it is before the tone counts as heard: what
  // a device's delay may run ahead of what it plays (a PipeWire server holds back the last
  // part-filled block of a stream while its delay says 0).
  static constexpr long kHeardMarginFrames = kRate / 20;  // 50 ms
  // How long past the delay it last reported a device is trusted to bring its delay down.
  static constexpr std::chrono::milliseconds kDelayTrust{250};
  // What a device that reports no delay is given beyond the tone's length and the margin,
  // counted from the tone's first write.
  static constexpr std::chrono::milliseconds kSilentDeviceSlack{30};

  // Idle: prepared, empty. Tone: a tone is being written. Tail: the tone is written; silence
  // follows as the device needs it until the device has played past the tone's end (a tone
  // that comes before any silence was written continues it). PlayingOut: heard; what the
  // device holds plays out, then the stream is prepared again.
  enum class Phase { Idle, Tone, Tail, PlayingOut };

  struct Step {
    std::size_t taken = 0;  // tone frames the device took
    long first_delay = -1;  // the device's delay of a new tone's first frame, when it was taken now
    bool heard = false;     // the last tone has been played out (this step)
    bool failed = false;    // the device failed: give it up
    long avail = 0;         // the device's free room afterwards
  };

  explicit ToneStream(PcmPort& port);

  // One step: the device takes what it can of `count` frames of tone; `last` says they end
  // every tone ticked so far.
  Step Play(const std::int16_t* tone, std::size_t count, bool last);
  // A reset: everything the device holds is dropped. False when it cannot be prepared again.
  bool Cut();

  Phase Current() const { return phase_; }
  // Nothing to do until a tone comes.
  bool Idle() const { return phase_ == Phase::Idle; }
  // A tone written now follows the last one's end with nothing between.
  bool Continues() const { return phase_ == Phase::Tone || (phase_ == Phase::Tail && tail_ == 0); }

 private:
  // The tone's frames as far as the device takes them: how many, or -1 when it failed.
  long WriteTone(const std::int16_t* tone, std::size_t count);
  // A piece of silence after the tone when the device holds less than kIdleLeadFrames: 0, or
  // the device's error.
  long FeedSilence();
  // From what the device says (`avail` its room or error): whether the tone has been played
  // out, and whether the silence after it has, so that the stream can be prepared again.
  void Judge(long avail, Step& step);
  // Drops what the device holds and prepares it; the stream is idle.
  bool Rearm();

  PcmPort& port_;
  Phase phase_ = Phase::Idle;
  std::uint64_t written_ = 0;    // frames written since the stream was prepared, silence included
  std::uint64_t tone_begin_ = 0;  // the current tone's first frame
  std::uint64_t tone_end_ = 0;   // one past its last frame, once it is all written
  long tail_ = 0;                // silence written after it
  bool delay_seen_ = false;      // the device has reported a delay since it was prepared
  bool first_pending_ = false;   // the current tone's first frame is still to be taken
  PcmPort::Clock::time_point tone_started_;  // when it was taken
  std::optional<PcmPort::Clock::time_point> deadline_;  // the clock's bound on the wait for the device
};

}  // namespace kelvoran
