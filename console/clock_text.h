// The date and time texts of the title screen, from a clock source.
#pragma once

#include "console/clock_source.h"
#include "runtime/text.h"

namespace kelvoran {

// MM-DD-YYYY. A year outside 1980-2099 is written with its own digits, so the text is never
// malformed: four digits when it has at most four, all of them otherwise.
Text DateText(ClockSource& clock);
// HH:MM:SS, rounded to the nearest second (hundredths above 49 round up, carrying into the
// minute and hour, 23:59:59.50 becoming 00:00:00; the date is not touched).
Text TimeText(ClockSource& clock);

}  // namespace kelvoran
