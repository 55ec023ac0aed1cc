// The sound device's trial: the device is first opened in a process of its own, this program's
// file started again with a variable set, so that an open that never ends is killed with that
// process instead of being left running beside us. The program's start-up answers such a start
// as its very first step (RunDeviceTrialIfAsked); a binary that does not can still use the
// device, opened without a trial.
#pragma once

#include <chrono>

namespace kelvoran {

// In a process started for a trial: opens the device, closes it and ends the process (status 0
// when it opened). Elsewhere it returns at once.
void RunDeviceTrialIfAsked();

// Whether the device opens and takes the tone's parameters within `bound`, tried in a process
// of its own. Where no such process can be started (an emulator that cannot run this file
// again), true: the device is then opened without a trial.
bool DeviceOpensInTime(std::chrono::milliseconds bound);

}  // namespace kelvoran
