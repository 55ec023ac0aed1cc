// A stream of output operations on the screen model: never a crash, only error 5 as an
// argument error, and the cursor always inside the grid.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace {
// Input bytes choose operations and their arguments for one Screen, whose state carries over from
// each operation to the next. No display is set, so only the model runs. The cursor check also
// follows operations that stopped with an error.
struct NoSpeaker final : kelvoran::Speaker {
  void Beep() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  Control control;
  NoSpeaker speaker;
  Screen screen(control, speaker);
  std::size_t i = 0;
  // Gives 0 once the input is used up, so an operation cut short still runs.
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    try {
      switch (next() % 9) {
        case 0: {
          const int n = next();
          std::string s;
          for (int k = 0; k < n && i < size; ++k) s += static_cast<char>(next());
          screen.PutChars(s);
          break;
        }
        case 1: {
          const int n = next();
          screen.WriteText(std::string(static_cast<std::size_t>(n), static_cast<char>(next())));
          break;
        }
        case 2: screen.EndLine(); break;
        // Spans -100 to 410, past both ends of the range TabTo takes as given.
        case 3: screen.TabTo(next() * 2 - 100); break;
        case 4: screen.MoveCursor(next() - 10, next() - 10); break;
        case 5: screen.SetColours(next() - 5, next() - 5, next() - 5); break;
        case 6: screen.ClearScreen(); break;
        // The divisor is 1 to 256, so the number is finite and error 6 is not expected.
        case 7: WriteNumber(control, screen, static_cast<Real>(next() * 1000 + next()) / static_cast<Real>(next() + 1)); break;
        default: screen.WriteText(RepeatFirstChar(control, next() - 10, CharText(control, next()))); break;
      }
    } catch (const RunTimeError& e) {
      if (e.number != kErrorIllegalArgument) __builtin_trap();
    }
    const Cursor c = screen.CursorState();
    if (c.row.value < 1 || c.row.value > kRows || c.col.value < 1 || c.col.value > kColumns) __builtin_trap();
  }
  return 0;
}
