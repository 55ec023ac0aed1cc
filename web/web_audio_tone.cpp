// Start, each change of the tone generator's divisor and the stop, handed to the page's audio
// script with the tick at which they happen.
#include "web/web_audio_tone.h"

#include "sound/pc_timer.h"
#include "web/browser_display.h"
#include "web/page_contract.h"

namespace kelvoran {

void WebAudioTone::Start() {
  ticks_ = 0;
  divisor_ = 0;
  page::AudioStart();
}

void WebAudioTone::Tick(std::uint16_t divisor) {
  if (divisor != divisor_) {
    divisor_ = divisor;
    // At 36 and below the PC's tone is above hearing; played as such it would only alias.
    page::AudioSet(static_cast<double>(ticks_), divisor > kSilentDivisor ? divisor : 0);
  }
  ++ticks_;
}

void WebAudioTone::Stop(bool cut) { page::AudioStop(static_cast<double>(ticks_), cut); }

void WebAudioTone::WaitUntilHeard() {
  CanvasDisplay::HandOver();  // the screen as it stands while the last beep plays out
  page::AudioHeard();
}

}  // namespace kelvoran
