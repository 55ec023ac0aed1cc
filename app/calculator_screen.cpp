// The calculator screen: the header box, the date prompts and entries, the two date blocks,
// the result line and the menu line.
#include "app/program.h"
#include "console/keyboard.h"

namespace kelvoran {
namespace {
// Twelve spaces on each side of the eight letters make 32 characters, as many as the horizontals
// in the box edges. With the left side at column 23, the text fills columns 24 to 55 and the right
// side stands at 56, under the corner. A caption of another length would push that side out of
// line.
constexpr const char* kCaption = "            Kelvoran            ";
constexpr const char* kFirstPrompt = "1ST DATE:  MONTH,DAY,YEAR (MM DD YYYY)  ? ";
constexpr const char* kSecondPrompt = "2ND DATE:  MONTH,DAY,YEAR (MM DD YYYY)   ?";
}  // namespace

void Program::DrawCalculatorHeader() {
  Control& c = machine_.control;
  pos::Sequence s(c, pos::kDrawCalculatorHeader);
  // Draws the top or the bottom edge through the shared sequence, so each call takes the next five
  // statement numbers, and moving a call renumbers what follows it.
  auto box_line = [&](int row, Glyph left, Glyph right) {
    s.Do([&] { screen_.MoveCursor(row, 23); });
    s.Do([&] { screen_.WriteText(CharText(c, left)); });
    s.Do([&] { screen_.WriteText(RepeatChar(c, 32, kBoxHorizontal)); });
    s.Do([&] { screen_.WriteText(CharText(c, right)); });
    s.Do([&] { screen_.EndLine(); });
  };
  box_line(2, kBoxTopLeft, kBoxTopRight);
  s.Do([&] { screen_.MoveCursor(3, 23); });
  s.Do([&] { screen_.WriteText(CharText(c, kBoxVertical)); });
  s.Do([&] { screen_.WriteText(kCaption); });
  s.Do([&] { screen_.WriteText(CharText(c, kBoxVertical)); });
  s.Do([&] { screen_.EndLine(); });
  box_line(4, kBoxBottomLeft, kBoxBottomRight);
  s.Do([&] { screen_.EndLine(); });
  s.Do([&] { screen_.WriteText(RepeatChar(c, 80, '_')); });
  s.Do([&] { screen_.EndLine(); });
}

// The two dates have separate position ranges, so an error line tells which prompt was being
// written. The first prompt puts two line ends before its text; the second starts where
// WriteDateBlock left the cursor.
void Program::WriteDatePrompt(Date which) {
  pos::Sequence s(machine_.control, which == Date::First ? pos::kFirstDatePrompt : pos::kSecondDatePrompt);
  if (which == Date::First) {
    s.Do([&] { screen_.EndLine(); });
    s.Do([&] { screen_.EndLine(); });
    s.Do([&] { screen_.WriteText(kFirstPrompt); });
  } else {
    s.Do([&] { screen_.WriteText(kSecondPrompt); });
  }
  s.Do([&] { screen_.EndLine(); });
  s.Do([&] { screen_.EndLine(); });
}

// Both dates go into the same month, day and year, so the second entry overwrites the first. Run
// must convert the first date and keep its serial day before calling this again.
void Program::EnterDate(Date which) {
  pos::Sequence s(machine_.control, which == Date::First ? pos::kFirstEnterDate : pos::kSecondEnterDate);
  const bool first = which == Date::First;
  // Storing the entry into a Real is where an entry too large for a Real overflows.
  s.Calculate([&] { values_.month = Store(ReadNumberLine(machine_.control, machine_.keys, screen_, first ? "MONTH" : "MONTH ")); });
  // The labels are padded to one width within a date: five characters for the first, six for the
  // second.
  s.Calculate([&] { values_.day = Store(ReadNumberLine(machine_.control, machine_.keys, screen_, first ? "DAY  " : "DAY   ")); });
  s.Calculate([&] { values_.year = Store(ReadNumberLine(machine_.control, machine_.keys, screen_, first ? "YEAR " : "YEAR  ")); });
}

// Takes the caller's sequence instead of opening its own, so its three statements are numbered
// within the calling routine and two underlines in one block keep different positions.
void Program::WriteUnderline(pos::Sequence& s) {
  s.Do([&] { screen_.TabTo(19); });
  s.Do([&] { screen_.WriteText(RepeatFirstChar(machine_.control, 27, Text("_"))); });
  s.Do([&] { screen_.EndLine(); });
}

// Shows the date converted last: ConvertEnteredDate must have stored the weekday index and the day
// of the year first, and the weekday names must have been read since the last reset.
void Program::WriteDateBlock() {
  Control& c = machine_.control;
  pos::Sequence s(c, pos::kWriteDateBlock);
  s.Do([&] { screen_.TabTo(18); });
  s.Do([&] { WriteNumber(c, screen_, values_.month); });
  s.Do([&] { screen_.WriteText("/"); });
  s.Do([&] { WriteNumber(c, screen_, values_.day); });
  s.Do([&] { screen_.WriteText("/"); });
  s.Do([&] { WriteNumber(c, screen_, values_.year); });
  s.Do([&] { screen_.WriteText("  ("); });
  s.Do([&] { screen_.WriteText(names_.Name(values_.weekday_index)); });
  s.Do([&] { screen_.WriteText(")"); });
  s.Do([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Do([&] { screen_.EndLine(); });
  s.Do([&] { screen_.TabTo(19); });
  s.Do([&] { screen_.WriteText("DAY OF THE YEAR:   "); });
  s.Do([&] { WriteNumber(c, screen_, values_.day_of_year); });
  s.Do([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Do([&] { screen_.EndLine(); });
}

void Program::ClearEntryArea() {
  pos::Sequence s(machine_.control, pos::kClearEntryArea);
  for (int row = 7; row <= 12; ++row) {
    // Naming statement 1 on every pass takes the numbering back, so all six rows report the same
    // three positions instead of using up the routine's range.
    s.Do(1, [&] { screen_.MoveCursor(row, 1); });
    s.Do([&] { screen_.WriteText(RepeatFirstChar(machine_.control, 80, Text(" "))); });
    s.Do([&] { screen_.EndLine(); });
  }
  s.Do([&] { screen_.MoveCursor(8, 1); });
  s.Do([&] { screen_.EndLine(); });
}

// Needs the difference Run has stored, which is an absolute value, so the line reads the same
// whichever date was entered first.
void Program::WriteResultLine() {
  pos::Sequence s(machine_.control, pos::kWriteResultLine);
  s.Do([&] { screen_.TabTo(19); });
  s.Do([&] { screen_.WriteText("KELVORAN:   "); });
  s.Do([&] { WriteNumber(machine_.control, screen_, values_.difference); });
  s.Do([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Do([&] { screen_.EndLine(); });
}

// Only writes the choices; the key tests at the end of Run must accept the letters shown here.
void Program::WriteMenuLine() {
  pos::Sequence s(machine_.control, pos::kWriteMenuLine);
  s.Do([&] { screen_.TabTo(17); });
  s.Do([&] { screen_.WriteText(" <R>estart  <D>os Prompt "); });
  s.Do([&] { screen_.EndLine(); });
}

}  // namespace kelvoran
