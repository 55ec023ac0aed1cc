// The stop road every host's start-up shares: the start-up checks, the run to the stop, the
// error line and the sound played out.
#include <sys/utsname.h>

#include <string>
#include <utility>

#include "app/startup.h"
#include "runtime/number_text.h"
#include "sound/sound.h"

namespace kelvoran {

std::string StartupCheck(ReserveFunction reserve, WorkArea& work_area) {
  // The operating-system check: every system this builds on (Linux, a browser) passes it.
  utsname system{};
  if (uname(&system) != 0) return "Requires DOS #2.XX/3.XX";
  WorkArea area = reserve(kWorkAreaBytes);
  if (area == nullptr) return "Program too big to fit in memory";
  work_area = std::move(area);
  return {};
}

void WriteErrorLine(Machine& m, const RunTimeError& error) {
  Screen& screen = m.screen;
  ResetArithmetic();
  m.sound.WaitUntilIdle();
  screen.SetCurrentAttribute(Attribute{});  // light grey on black
  screen.EndLine();
  std::string line = "Error";
  line += FormatNumber(error.number).view();
  line += " at pgm-ctr:";
  line += FormatNumber(static_cast<int>(error.position)).view();
  screen.PutChars(line);
}

int RunToStop(Program& program, Machine& m) {
  try {
    program.Run();
  } catch (const RunTimeError& error) {
    WriteErrorLine(m, error);
  } catch (const OutOfTextSpace&) {
    WriteErrorLine(m, RunTimeError{kErrorOutOfTextSpace, m.control.Position()});
  } catch (const ProgramStop& stop) {
    if (stop.break_request) m.keys.DiscardKeys();  // typed-ahead keys are not left for the shell
  }
  // A stop asked from outside does not wait for the beeps queued; the other stops play them out.
  if (m.control.StopRequest().load()) m.sound.StopNow();
  m.sound.WaitUntilIdle();
  return 0;
}

}  // namespace kelvoran
