// Start, each change of the tone generator's divisor and the stop, handed to the page's audio
// script with the tick at which they happen.
#include "web/web_audio_tone.h"

#include <emscripten.h>

#include "sound/pc_timer.h"

namespace kelvoran {
namespace {

// clang-format off
EM_JS(void, kelvoran_tone_start, (), { Module.page.audio.start(); });
// From tick `tick` on, the tone is 1193182 / divisor Hz; divisor 0: silent.
EM_JS(void, kelvoran_tone_set, (double tick, int divisor), { Module.page.audio.set(tick, divisor); });
// The speaker goes off at tick `tick`; `cut`: now, whatever was scheduled.
EM_JS(void, kelvoran_tone_stop, (double tick, int cut), { Module.page.audio.stop(tick, cut !== 0); });
EM_ASYNC_JS(void, kelvoran_tone_wait_heard, (), { await Module.page.audio.heard(); });
// clang-format on

}  // namespace

void WebAudioTone::Start() {
  ticks_ = 0;
  divisor_ = 0;
  kelvoran_tone_start();
}

void WebAudioTone::Tick(std::uint16_t divisor) {
  if (divisor != divisor_) {
    divisor_ = divisor;
    // At 36 and below the PC's tone is above hearing; played as such it would only alias.
    kelvoran_tone_set(static_cast<double>(ticks_), divisor > kSilentDivisor ? divisor : 0);
  }
  ++ticks_;
}

void WebAudioTone::Stop(bool cut) { kelvoran_tone_stop(static_cast<double>(ticks_), cut ? 1 : 0); }

void WebAudioTone::WaitUntilHeard() { kelvoran_tone_wait_heard(); }

}  // namespace kelvoran
