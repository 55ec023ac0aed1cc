// The program's fixed cycle: title screen, two dates, the result, the menu; restart or stop.
#include <cmath>

#include "app/program.h"
#include "calendar/date.h"
#include "console/keyboard.h"

namespace kelvoran {

using pos::Step;

void Program::ResetProgramState() {
  m_.control.CheckBreakRequest();
  v_ = ProgramValues{};  // numbers zeroed, texts emptied and their storage freed
  names_.Clear();
  m_.control.ClearPendingFault();
  m_.control.BreakRequest() = false;
  names_.Rewind();
  // A restart cuts a sounding beep short and drops the queued ones.
  m_.sound.StopNow();
  ResetArithmetic();
}

void Program::ConvertEnteredDate(int step) {
  const DateResult r = ConvertDate(m_.control, v_.month, v_.day, v_.year);
  pos::Sequence flow(m_.control, pos::kFlow);
  flow.Checked(Step(step, 1), [&] {
    v_.serial_day = r.serial_day;
    v_.weekday_index = r.weekday_index;
    v_.day_of_year = r.day_of_year;
  });
}

void Program::Run() {
  pos::Sequence flow(m_.control, pos::kFlow);
  for (;;) {
    // Start: the start step and the reset, the same reset twice.
    flow.Plain(Step(1), [&] { ResetProgramState(); });
    flow.Plain(Step(2), [&] { ResetProgramState(); });
    flow.Plain(Step(3), [&] { screen_.ClearScreen(); });

    DrawTitleScreen();
    TitleOutcome outcome;
    do {
      WriteClockLines();
      outcome = PollTitleKeys();
    } while (outcome == TitleOutcome::Clock);
    if (outcome == TitleOutcome::Leave) {
      flow.Plain(Step(7, 0), [&] { screen_.ClearScreen(); });
      flow.Plain(Step(7, 1), [&] { StopProgram(); });
    }

    flow.Plain(Step(8), [&] { screen_.ClearScreen(); });
    flow.Plain(Step(9), [&] { ResetProgramState(); });
    flow.Plain(Step(10), [&] { screen_.SetColours(15, 1, 2); });
    flow.Plain(Step(11), [&] { screen_.ClearScreen(); });
    DrawCalculatorHeader();
    flow.Plain(Step(13), [&] { ResetProgramState(); });
    names_.ReadWeekdayNames(m_.control);
    WriteDatePrompt(Date::First);
    EnterDate(Date::First);

    flow.Plain(Step(17, 0), [&] { screen_.ClearScreen(); });
    flow.Plain(Step(17, 1), [&] { screen_.EndLine(); });
    ConvertEnteredDate(18);
    flow.Checked(Step(18, 2), [&] { v_.first_day = v_.serial_day; });
    flow.Plain(Step(19), [&] { m_.speaker.Beep(); });
    WriteDateBlock();

    WriteDatePrompt(Date::Second);
    EnterDate(Date::Second);
    ClearEntryArea();
    ConvertEnteredDate(24);
    flow.Checked(Step(24, 2), [&] { v_.second_day = v_.serial_day; });
    flow.Plain(Step(25), [&] { m_.speaker.Beep(); });
    WriteDateBlock();
    flow.Checked(Step(27), [&] { v_.difference = Store(Abs(Ext{v_.first_day} - v_.second_day)); });
    WriteResultLine();
    WriteMenuLine();

    // The menu: nothing is redrawn, and only R, r, D and d act.
    for (;;) {
      flow.Plain(Step(30, 0), [&] {
        PauseBeforePoll(m_.control, m_.keys, std::nullopt);
        v_.key_text = PollKey(m_.control, m_.keys);
      });
      bool restart = false, leave = false;
      flow.Plain(Step(30, 1), [&] { restart = TextEquals(v_.key_text, "R") || TextEquals(v_.key_text, "r"); });
      if (restart) break;
      flow.Plain(Step(30, 2), [&] { leave = TextEquals(v_.key_text, "D") || TextEquals(v_.key_text, "d"); });
      if (leave) {
        flow.Plain(Step(30, 3), [&] { screen_.ClearScreen(); });
        flow.Plain(Step(30, 4), [&] { StopProgram(); });
      }
    }
  }
}

}  // namespace kelvoran
