// The program's fixed cycle: title screen, two dates, the result, the menu; restart or stop.
#include <cmath>

#include "app/positions.h"
#include "app/program.h"
#include "calendar/date.h"
#include "console/keyboard.h"
#include "sound/sound.h"

namespace kelvoran {

using pos::Flow;

void Program::ResetProgramState() {
  CheckBreakRequest();
  v_ = ProgramValues{};  // numbers zeroed, texts emptied and their storage freed
  names_.Clear();
  ClearPendingFault();
  BreakRequest() = false;
  names_.Rewind();
  // A restart cuts a sounding beep short and drops the queued ones.
  if (SoundEngine* engine = ActiveSoundEngine()) engine->StopNow();
  ResetArithmetic();
}

void Program::ConvertEnteredDate(int step) {
  const DateResult r = ConvertDate(v_.month, v_.day, v_.year);
  Statement(Flow(step, 1), [&] {
    v_.serial_day = r.serial_day;
    v_.weekday_index = r.weekday_index;
    v_.day_of_year = r.day_of_year;
  });
}

void Program::Run() {
  for (;;) {
    // Start: the start step and the reset, the same reset twice.
    PlainStatement(Flow(1), [&] { ResetProgramState(); });
    PlainStatement(Flow(2), [&] { ResetProgramState(); });
    PlainStatement(Flow(3), [&] { screen_.ClearScreen(); });

    DrawTitleScreen();
    TitleOutcome outcome;
    do {
      WriteClockLines();
      outcome = PollTitleKeys();
    } while (outcome == TitleOutcome::Clock);
    if (outcome == TitleOutcome::Leave) {
      PlainStatement(Flow(7, 0), [&] { screen_.ClearScreen(); });
      PlainStatement(Flow(7, 1), [&] { StopProgram(); });
    }

    PlainStatement(Flow(8), [&] { screen_.ClearScreen(); });
    PlainStatement(Flow(9), [&] { ResetProgramState(); });
    PlainStatement(Flow(10), [&] { screen_.SetColours(15, 1, 2); });
    PlainStatement(Flow(11), [&] { screen_.ClearScreen(); });
    DrawCalculatorHeader();
    PlainStatement(Flow(13), [&] { ResetProgramState(); });
    names_.ReadWeekdayNames();
    WriteDatePrompt(Date::First);
    EnterDate(Date::First);

    PlainStatement(Flow(17, 0), [&] { screen_.ClearScreen(); });
    PlainStatement(Flow(17, 1), [&] { screen_.EndLine(); });
    ConvertEnteredDate(18);
    Statement(Flow(18, 2), [&] { v_.first_day = v_.serial_day; });
    PlainStatement(Flow(19), [&] { Beep(); });
    WriteDateBlock();

    WriteDatePrompt(Date::Second);
    EnterDate(Date::Second);
    ClearEntryArea();
    ConvertEnteredDate(24);
    Statement(Flow(24, 2), [&] { v_.second_day = v_.serial_day; });
    PlainStatement(Flow(25), [&] { Beep(); });
    WriteDateBlock();
    Statement(Flow(27), [&] { v_.difference = Store(fabsl(Ext{v_.first_day} - v_.second_day)); });
    WriteResultLine();
    WriteMenuLine();

    // The menu: nothing is redrawn, and only R, r, D and d act.
    for (;;) {
      PlainStatement(Flow(30, 0), [&] {
        IdleUntilKey(std::nullopt);
        v_.key_text = PollKey();
      });
      bool restart = false, leave = false;
      PlainStatement(Flow(30, 1), [&] { restart = TextEquals(v_.key_text, "R") || TextEquals(v_.key_text, "r"); });
      if (restart) break;
      PlainStatement(Flow(30, 2), [&] { leave = TextEquals(v_.key_text, "D") || TextEquals(v_.key_text, "d"); });
      if (leave) {
        PlainStatement(Flow(30, 3), [&] { screen_.ClearScreen(); });
        PlainStatement(Flow(30, 4), [&] { StopProgram(); });
      }
    }
  }
}

}  // namespace kelvoran
