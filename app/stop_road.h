// The road every host's start-up takes: the start-up checks, then the program built on the
// host's ports and run to its stop. A host brings its ports and what is its own (its arguments,
// its checks, its way of ending); the rest is here, the same for every host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "console/clock_source.h"
#include "console/display.h"
#include "console/key_source.h"
#include "runtime/control.h"
#include "sound/sound.h"

namespace kelvoran {

// The program's work area (code, data, stack and text storage on the PC): reserved at start-up
// so that a machine that cannot give it is told so before anything is drawn.
inline constexpr std::size_t kWorkAreaBytes = 256 * 1024;

using WorkArea = std::unique_ptr<std::byte[]>;
using ReserveFunction = WorkArea (*)(std::size_t);

// The work area from the free store: empty when it cannot be had.
WorkArea ReserveWithNew(std::size_t bytes);

// The start-up checks: an empty text when they pass (`area` then holds the work area), else
// the message to write.
std::string StartupCheck(ReserveFunction reserve, WorkArea& area);

// What a host gives the program: the stops it asks, where the screen is shown, the keys, the
// wall clock and the sound engine over its tone output.
struct HostPorts {
  Control& control;
  Display& display;
  KeySource& keys;
  ClockSource& clock;
  SoundEngine& sound;
};

// Builds the speaker, the screen, the Machine and the Program on the host's ports and runs the
// program until it stops: writes the error line after a run-time error, drops the keys typed
// ahead after a break, and waits for the sound to finish (cut short when the stop was asked
// from outside). The display is let go before this returns. Returns the exit status.
int RunProgram(const HostPorts& host);

}  // namespace kelvoran
