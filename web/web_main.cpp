// The browser's start-up: the page's canvas, keys, clock and WebAudio handed to the program's run
// (app/stop_road.h), then the end screen with the page's offer to start again. The sound engine
// runs host-driven: a page has no threads.
#include <string>

#include "app/stop_road.h"
#include "console/local_clock.h"
#include "sound/sound.h"
#include "web/browser_display.h"
#include "web/browser_keys.h"
#include "web/page_contract.h"
#include "web/web_audio_tone.h"

namespace kelvoran {
namespace {

int RunInPage() {
  WorkArea work_area;
  if (const std::string message = StartupCheck(&ReserveWithNew, work_area); !message.empty()) {
    page::Ended(message.c_str());
    return 0;
  }
  Control control;
  CanvasDisplay display;
  WebAudioTone tone;
  LocalClock clock;
  SoundEngine engine(tone, SoundEngine::Mode::HostDriven,
                     [](SoundEngine::Clock::time_point until) { SleepInBrowser(until, false); });
  BrowserKeys keys(control.BreakRequest(), &engine);
  const int status = RunProgram({control, display, keys, clock, engine});
  display.ShowEnd();
  page::Ended(nullptr);
  return status;
}

}  // namespace
}  // namespace kelvoran

int main() { return kelvoran::RunInPage(); }
