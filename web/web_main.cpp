// The browser's start-up: the machine built from the page's canvas, keys, clock and WebAudio,
// the program run to its stop on the stop road every host shares, then the end screen with the
// page's offer to start again. The sound engine runs host-driven: a page has no threads.
#include <new>
#include <string>

#include "app/engine_speaker.h"
#include "app/machine.h"
#include "app/program.h"
#include "app/startup.h"
#include "runtime/arith.h"
#include "sound/sound.h"
#include "console/local_clock.h"
#include "web/browser_display.h"
#include "web/browser_keys.h"
#include "web/page_contract.h"
#include "web/web_audio_tone.h"

namespace kelvoran {
namespace {

WorkArea ReserveWithNew(std::size_t bytes) { return WorkArea(new (std::nothrow) std::byte[bytes]); }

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
  EngineSpeaker speaker(engine);
  Screen screen(control, speaker);
  screen.SetDisplay(&display);
  Machine machine{control, screen, keys, clock, engine, speaker};
  ResetArithmetic();
  control.BreakRequest() = false;
  WeekdayNames names;
  Program program(machine, names);
  const int status = RunToStop(program, machine);
  screen.SetDisplay(nullptr);
  display.ShowEnd();
  page::Ended(nullptr);
  return status;
}

}  // namespace
}  // namespace kelvoran

int main() { return kelvoran::RunInPage(); }
