// The machine the program runs on: the one context, built by RunProgram on a host's ports
// (app/stop_road.h) and passed to the program.
#pragma once

#include "console/clock_source.h"
#include "console/key_source.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "runtime/control.h"
#include "sound/sound.h"

namespace kelvoran {

struct Machine {
  Control& control;
  Screen& screen;
  KeySource& keys;
  ClockSource& clock;
  SoundEngine& sound;
  Speaker& speaker;  // every beep, the screen's control code 7 and the flow's alike
};

}  // namespace kelvoran
