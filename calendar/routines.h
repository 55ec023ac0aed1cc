// The positions of the calendar's routines, and the list of them that the program's check that
// no two routines share a position goes through.
#pragma once

#include "runtime/positions.h"

namespace kelvoran::pos {

inline constexpr Routine kConvertDate{2000, 2100};
inline constexpr Routine kReadWeekdayNames{2100, 2200};

inline constexpr Routine kCalendarRoutines[] = {kConvertDate, kReadWeekdayNames};

}  // namespace kelvoran::pos
