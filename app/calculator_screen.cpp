// The calculator screen: the header box, the date prompts and entries, the two date blocks,
// the result line and the menu line.
#include "app/positions.h"
#include "app/program.h"
#include "console/keyboard.h"

namespace kelvoran {
namespace {
constexpr const char* kCaption = "            Kelvoran            ";
constexpr const char* kFirstPrompt = "1ST DATE:  MONTH,DAY,YEAR (MM DD YYYY)  ? ";
constexpr const char* kSecondPrompt = "2ND DATE:  MONTH,DAY,YEAR (MM DD YYYY)   ?";
}  // namespace

void Program::DrawCalculatorHeader() {
  pos::Sequence s(pos::kDrawCalculatorHeader);
  auto run = [&](auto&& body) { PlainStatement(s.Next(), body); };
  auto box_line = [&](int row, int left, int right) {
    run([&] { screen_.MoveCursor(row, 23); });
    run([&] { screen_.WriteText(CharText(left)); });
    run([&] { screen_.WriteText(RepeatChar(32, 205)); });
    run([&] { screen_.WriteText(CharText(right)); });
    run([&] { screen_.EndLine(); });
  };
  box_line(2, 201, 187);
  run([&] { screen_.MoveCursor(3, 23); });
  run([&] { screen_.WriteText(CharText(186)); });
  run([&] { screen_.WriteText(kCaption); });
  run([&] { screen_.WriteText(CharText(186)); });
  run([&] { screen_.EndLine(); });
  box_line(4, 200, 188);
  run([&] { screen_.EndLine(); });
  run([&] { screen_.WriteText(RepeatChar(80, 95)); });
  run([&] { screen_.EndLine(); });
}

void Program::WriteDatePrompt(Date which) {
  pos::Sequence s(which == Date::First ? pos::kFirstDatePrompt : pos::kSecondDatePrompt);
  auto run = [&](auto&& body) { PlainStatement(s.Next(), body); };
  if (which == Date::First) {
    run([&] { screen_.EndLine(); });
    run([&] { screen_.EndLine(); });
    run([&] { screen_.WriteText(kFirstPrompt); });
  } else {
    run([&] { screen_.WriteText(kSecondPrompt); });
  }
  run([&] { screen_.EndLine(); });
  run([&] { screen_.EndLine(); });
}

void Program::EnterDate(Date which) {
  pos::Sequence s(which == Date::First ? pos::kFirstEnterDate : pos::kSecondEnterDate);
  const bool first = which == Date::First;
  // Storing the entry into a Real is where an entry too large for a Real overflows.
  Statement(s.Next(), [&] { v_.month = Store(ReadNumberLine(screen_, first ? "MONTH" : "MONTH ")); });
  Statement(s.Next(), [&] { v_.day = Store(ReadNumberLine(screen_, first ? "DAY  " : "DAY   ")); });
  Statement(s.Next(), [&] { v_.year = Store(ReadNumberLine(screen_, first ? "YEAR " : "YEAR  ")); });
}

void Program::WriteUnderline(pos::Sequence& s) {
  PlainStatement(s.Next(), [&] { screen_.TabTo(19); });
  PlainStatement(s.Next(), [&] { screen_.WriteText(RepeatFirstChar(27, Text("_"))); });
  PlainStatement(s.Next(), [&] { screen_.EndLine(); });
}

void Program::WriteDateBlock() {
  pos::Sequence s(pos::kWriteDateBlock);
  auto run = [&](auto&& body) { PlainStatement(s.Next(), body); };
  run([&] { screen_.TabTo(18); });
  run([&] { WriteNumber(screen_, v_.month); });
  run([&] { screen_.WriteText("/"); });
  run([&] { WriteNumber(screen_, v_.day); });
  run([&] { screen_.WriteText("/"); });
  run([&] { WriteNumber(screen_, v_.year); });
  run([&] { screen_.WriteText("  ("); });
  run([&] { screen_.WriteText(names_.Name(v_.weekday_index)); });
  run([&] { screen_.WriteText(")"); });
  run([&] { screen_.EndLine(); });
  WriteUnderline(s);
  run([&] { screen_.EndLine(); });
  run([&] { screen_.TabTo(19); });
  run([&] { screen_.WriteText("DAY OF THE YEAR:   "); });
  run([&] { WriteNumber(screen_, v_.day_of_year); });
  run([&] { screen_.EndLine(); });
  WriteUnderline(s);
  run([&] { screen_.EndLine(); });
}

void Program::ClearEntryArea() {
  auto at = [](int n) { return static_cast<ProgramPosition>(pos::kClearEntryArea + n); };
  for (int row = 7; row <= 12; ++row) {
    PlainStatement(at(1), [&] { screen_.MoveCursor(row, 1); });
    PlainStatement(at(2), [&] { screen_.WriteText(RepeatFirstChar(80, Text(" "))); });
    PlainStatement(at(3), [&] { screen_.EndLine(); });
  }
  PlainStatement(at(4), [&] { screen_.MoveCursor(8, 1); });
  PlainStatement(at(5), [&] { screen_.EndLine(); });
}

void Program::WriteResultLine() {
  pos::Sequence s(pos::kWriteResultLine);
  auto run = [&](auto&& body) { PlainStatement(s.Next(), body); };
  run([&] { screen_.TabTo(19); });
  run([&] { screen_.WriteText("KELVORAN:   "); });
  run([&] { WriteNumber(screen_, v_.difference); });
  run([&] { screen_.EndLine(); });
  WriteUnderline(s);
  run([&] { screen_.EndLine(); });
}

void Program::WriteMenuLine() {
  pos::Sequence s(pos::kWriteMenuLine);
  PlainStatement(s.Next(), [&] { screen_.TabTo(17); });
  PlainStatement(s.Next(), [&] { screen_.WriteText(" <R>estart  <D>os Prompt "); });
  PlainStatement(s.Next(), [&] { screen_.EndLine(); });
}

}  // namespace kelvoran
