// The terminal's start-up, above the two hosts it wires together (the terminal and the sound
// device): the checks and their messages, the program run on the terminal, clock and ALSA to its
// stop, and the terminal restored. Every way of ending gives status 0, except a terminal that
// cannot be set up (or cannot place the cursor), a system resource that runs out, a help or
// version text that could not be written, and a signal with no meaning here that ends the
// process.
#pragma once

namespace kelvoran {

// Whether the program runs over ssh (SSH_CONNECTION or SSH_TTY set): the machine's speakers
// are then not the user's, and the beep is the terminal's bell.
bool OverSsh();

// The program's start. Its first step answers a start of this program's file as the sound
// device's trial (audio/device_trial.h): that process opens the device, says whether it could
// and ends. Then the answers to -h and -V, the terminal check, the start-up checks, and the run.
int StartUp(int argc, char** argv);

}  // namespace kelvoran
