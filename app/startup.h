// The start-up: the checks and their messages, the Machine built from the terminal, clock and
// sound, the program run to its stop, and the terminal restored. Every way of ending gives
// status 0, except a terminal that cannot be set up (or cannot place the cursor), a system
// resource that runs out, a help or version text that could not be written, and a signal with
// no meaning here that ends the process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/machine.h"
#include "runtime/control.h"

namespace kelvoran {

// The program's work area (code, data, stack and text storage on the PC): reserved at start-up
// so that a machine that cannot give it is told so before anything is drawn.
inline constexpr std::size_t kWorkAreaBytes = 256 * 1024;

using WorkArea = std::unique_ptr<std::byte[]>;
using ReserveFunction = WorkArea (*)(std::size_t);

// The start-up checks: an empty text when they pass (`area` then holds the work area), else
// the message to write.
std::string StartupCheck(ReserveFunction reserve, WorkArea& area);

// Runs the program until it stops; writes the error line after a run-time error; drops the
// keys typed ahead after a break; waits for the sound to finish. Returns the exit status.
int RunToStop(Program& program, Machine& machine);

// The error line, "Error", the number, " at pgm-ctr:", the position, in light grey on black on
// a new row, after the sound has finished.
void WriteErrorLine(Machine& machine, const RunTimeError& error);

// Whether the program runs over ssh (SSH_CONNECTION or SSH_TTY set): the machine's speakers
// are then not the user's, and the beep is the terminal's bell.
bool OverSsh();

// The program's start. Its first step answers a start of this program's file as the sound
// device's trial (host/device_trial.h): that process opens the device, says whether it could
// and ends. Then the answers to -h and -V, the terminal check, the start-up checks, and the run.
int StartUp(int argc, char** argv);

}  // namespace kelvoran
