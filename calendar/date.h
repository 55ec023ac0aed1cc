// The date conversion: month, day and year to a serial day number (1 March of year 0 is day 0),
// a weekday index (27 = Sunday ... 33 = Saturday, the slots of the weekday-name table) and the
// day of the year, on the Gregorian calendar carried backwards without limit.
#pragma once

#include "runtime/arith.h"

namespace kelvoran {

struct DateResult {
  Real serial_day = 0;
  Real weekday_index = 0;
  Real day_of_year = 0;
};

// Validates nothing: any three Reals are carried through the steps as they are. A result beyond
// the Real range stops with error 6 at the step that stores it (positions from pos::kConvertDate).
DateResult ConvertDate(Control& control, Real month, Real day, Real year);

}  // namespace kelvoran
