// The program's fixed cycle: title screen, two dates, the result, the menu; restart or stop.
#include <cmath>

#include "app/program.h"
#include "calendar/date.h"
#include "console/keyboard.h"

namespace kelvoran {

using pos::Step;

void Program::ResetProgramState() {
  // Comes before the break flag is cleared below; in the other order a break asked for just before
  // a reset would be lost unseen.
  machine_.control.CheckBreakRequest();
  values_ = ProgramValues{};  // numbers zeroed, texts emptied and their storage freed
  // The weekday names are gone after this, so Run has to read them again after its last reset and
  // before the first date block.
  names_.Clear();
  machine_.control.ClearPendingFault();
  machine_.control.BreakRequest() = false;
  names_.Rewind();
  // A restart cuts a sounding beep short and drops the queued ones.
  machine_.sound.StopNow();
  ResetArithmetic();
}

// The conversion runs before the flow's sequence is opened, since it numbers its own statements.
// If it fails, the three stored results keep their earlier values.
void Program::ConvertEnteredDate(int step) {
  const DateResult r = ConvertDate(machine_.control, values_.month, values_.day, values_.year);
  pos::Sequence flow(machine_.control, pos::kFlow);
  // The position is the flow's base plus ten times the step plus the statement: step 18, statement
  // 1 gives 100 + 180 + 1 = 281, and the second date's step 24 gives 341.
  flow.Calculate(Step(step, 1), [&] {
    values_.serial_day = r.serial_day;
    values_.weekday_index = r.weekday_index;
    values_.day_of_year = r.day_of_year;
  });
}

void Program::Run() {
  pos::Sequence flow(machine_.control, pos::kFlow);
  for (;;) {
    // Start: the start step and the reset, the same reset twice.
    flow.Do(Step(1), [&] { ResetProgramState(); });
    flow.Do(Step(2), [&] { ResetProgramState(); });
    flow.Do(Step(3), [&] { screen_.ClearScreen(); });

    DrawTitleScreen();
    TitleOutcome outcome;
    // Each Clock outcome writes the clock lines again and polls anew; the rest of the title screen
    // is left as drawn.
    do {
      WriteClockLines();
      outcome = PollTitleKeys();
    } while (outcome == TitleOutcome::Clock);
    if (outcome == TitleOutcome::Leave) {
      flow.Do(Step(7, 0), [&] { screen_.ClearScreen(); });
      // StopProgram ends the run by an exception, so control does not go on into the calculator
      // below.
      flow.Do(Step(7, 1), [&] { StopProgram(); });
    }

    flow.Do(Step(8), [&] { screen_.ClearScreen(); });
    flow.Do(Step(9), [&] { ResetProgramState(); });
    flow.Do(Step(10), [&] { screen_.SetColours(15, 1, 2); });
    flow.Do(Step(11), [&] { screen_.ClearScreen(); });
    DrawCalculatorHeader();
    flow.Do(Step(13), [&] { ResetProgramState(); });
    // Must follow the reset just above, which empties the list.
    names_.ReadWeekdayNames(machine_.control);
    WriteDatePrompt(Date::First);
    EnterDate(Date::First);

    flow.Do(Step(17, 0), [&] { screen_.ClearScreen(); });
    flow.Do(Step(17, 1), [&] { screen_.EndLine(); });
    ConvertEnteredDate(18);
    // Saved now because converting the second date overwrites serial_day.
    flow.Calculate(Step(18, 2), [&] { values_.first_day = values_.serial_day; });
    flow.Do(Step(19), [&] { machine_.speaker.Beep(); });
    WriteDateBlock();

    WriteDatePrompt(Date::Second);
    EnterDate(Date::Second);
    ClearEntryArea();
    ConvertEnteredDate(24);
    flow.Calculate(Step(24, 2), [&] { values_.second_day = values_.serial_day; });
    flow.Do(Step(25), [&] { machine_.speaker.Beep(); });
    WriteDateBlock();
    // One operand is widened to Ext, so the subtraction is done in Ext and only the result is
    // stored as a Real. Days 10 and 3 give 7, and so do 3 and 10.
    flow.Calculate(Step(27), [&] { values_.difference = Store(Abs(Ext{values_.first_day} - values_.second_day)); });
    WriteResultLine();
    WriteMenuLine();

    // The menu: nothing is redrawn, and only R, r, D and d act.
    for (;;) {
      flow.Do(Step(30, 0), [&] {
        // No deadline is given, unlike on the title screen, as there are no clock lines to renew
        // here.
        PauseBeforePoll(machine_.control, machine_.keys, std::nullopt);
        values_.key_text = PollKey(machine_.control, machine_.keys);
      });
      bool restart = false, leave = false;
      flow.Do(Step(30, 1), [&] { restart = TextEquals(values_.key_text, "R") || TextEquals(values_.key_text, "r"); });
      // Leaves the menu loop only; the outer loop then begins again at step 1 and its resets wipe
      // both dates.
      if (restart) break;
      flow.Do(Step(30, 2), [&] { leave = TextEquals(values_.key_text, "D") || TextEquals(values_.key_text, "d"); });
      if (leave) {
        flow.Do(Step(30, 3), [&] { screen_.ClearScreen(); });
        flow.Do(Step(30, 4), [&] { StopProgram(); });
      }
    }
  }
}

}  // namespace kelvoran
