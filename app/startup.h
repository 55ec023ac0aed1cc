// The start-up: the checks and their messages, the terminal, clock, keyboard and sound set up,
// the program run to its stop, and the terminal restored. Every way of ending gives status 0,
// except the refusal to run without a terminal and a help or version text that could not be
// written.
#pragma once

#include <cstddef>
#include <string>

#include "app/program.h"
#include "console/control.h"

namespace kelvoran {

// The program's work area (code, data, stack and text storage on the PC): reserved at start-up
// so that a machine that cannot give it is told so before anything is drawn.
inline constexpr std::size_t kWorkAreaBytes = 256 * 1024;

using ReserveFunction = void* (*)(std::size_t);

// The start-up checks: an empty text when they pass, else the message to write.
std::string StartupCheck(ReserveFunction reserve);

// Runs the program until it stops; writes the error line after a run-time error; waits for the
// sound to finish. Returns the exit status.
int RunToStop(Program& program, Screen& screen);

// The error line, "Error", the number, " at pgm-ctr:", the position, in light grey on black on
// a new row, after the sound has finished.
void WriteErrorLine(Screen& screen, const RunTimeError& error);

int StartUp(int argc, char** argv);

}  // namespace kelvoran
