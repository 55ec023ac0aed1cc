// The calculator screen: the header box, the date prompts and entries, the two date blocks,
// the result line and the menu line.
#include "app/program.h"
#include "console/keyboard.h"

namespace kelvoran {
namespace {
constexpr const char* kCaption = "            Kelvoran            ";
constexpr const char* kFirstPrompt = "1ST DATE:  MONTH,DAY,YEAR (MM DD YYYY)  ? ";
constexpr const char* kSecondPrompt = "2ND DATE:  MONTH,DAY,YEAR (MM DD YYYY)   ?";
}  // namespace

void Program::DrawCalculatorHeader() {
  Control& c = m_.control;
  pos::Sequence s(c, pos::kDrawCalculatorHeader);
  auto box_line = [&](int row, Glyph left, Glyph right) {
    s.Plain([&] { screen_.MoveCursor(row, 23); });
    s.Plain([&] { screen_.WriteText(CharText(c, left)); });
    s.Plain([&] { screen_.WriteText(RepeatChar(c, 32, kBoxHorizontal)); });
    s.Plain([&] { screen_.WriteText(CharText(c, right)); });
    s.Plain([&] { screen_.EndLine(); });
  };
  box_line(2, kBoxTopLeft, kBoxTopRight);
  s.Plain([&] { screen_.MoveCursor(3, 23); });
  s.Plain([&] { screen_.WriteText(CharText(c, kBoxVertical)); });
  s.Plain([&] { screen_.WriteText(kCaption); });
  s.Plain([&] { screen_.WriteText(CharText(c, kBoxVertical)); });
  s.Plain([&] { screen_.EndLine(); });
  box_line(4, kBoxBottomLeft, kBoxBottomRight);
  s.Plain([&] { screen_.EndLine(); });
  s.Plain([&] { screen_.WriteText(RepeatChar(c, 80, '_')); });
  s.Plain([&] { screen_.EndLine(); });
}

void Program::WriteDatePrompt(Date which) {
  pos::Sequence s(m_.control, which == Date::First ? pos::kFirstDatePrompt : pos::kSecondDatePrompt);
  if (which == Date::First) {
    s.Plain([&] { screen_.EndLine(); });
    s.Plain([&] { screen_.EndLine(); });
    s.Plain([&] { screen_.WriteText(kFirstPrompt); });
  } else {
    s.Plain([&] { screen_.WriteText(kSecondPrompt); });
  }
  s.Plain([&] { screen_.EndLine(); });
  s.Plain([&] { screen_.EndLine(); });
}

void Program::EnterDate(Date which) {
  pos::Sequence s(m_.control, which == Date::First ? pos::kFirstEnterDate : pos::kSecondEnterDate);
  const bool first = which == Date::First;
  // Storing the entry into a Real is where an entry too large for a Real overflows.
  s.Checked([&] { v_.month = Store(ReadNumberLine(m_.control, m_.keys, screen_, first ? "MONTH" : "MONTH ")); });
  s.Checked([&] { v_.day = Store(ReadNumberLine(m_.control, m_.keys, screen_, first ? "DAY  " : "DAY   ")); });
  s.Checked([&] { v_.year = Store(ReadNumberLine(m_.control, m_.keys, screen_, first ? "YEAR " : "YEAR  ")); });
}

void Program::WriteUnderline(pos::Sequence& s) {
  s.Plain([&] { screen_.TabTo(19); });
  s.Plain([&] { screen_.WriteText(RepeatFirstChar(m_.control, 27, Text("_"))); });
  s.Plain([&] { screen_.EndLine(); });
}

void Program::WriteDateBlock() {
  Control& c = m_.control;
  pos::Sequence s(c, pos::kWriteDateBlock);
  s.Plain([&] { screen_.TabTo(18); });
  s.Plain([&] { WriteNumber(c, screen_, v_.month); });
  s.Plain([&] { screen_.WriteText("/"); });
  s.Plain([&] { WriteNumber(c, screen_, v_.day); });
  s.Plain([&] { screen_.WriteText("/"); });
  s.Plain([&] { WriteNumber(c, screen_, v_.year); });
  s.Plain([&] { screen_.WriteText("  ("); });
  s.Plain([&] { screen_.WriteText(names_.Name(v_.weekday_index)); });
  s.Plain([&] { screen_.WriteText(")"); });
  s.Plain([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Plain([&] { screen_.EndLine(); });
  s.Plain([&] { screen_.TabTo(19); });
  s.Plain([&] { screen_.WriteText("DAY OF THE YEAR:   "); });
  s.Plain([&] { WriteNumber(c, screen_, v_.day_of_year); });
  s.Plain([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Plain([&] { screen_.EndLine(); });
}

void Program::ClearEntryArea() {
  pos::Sequence s(m_.control, pos::kClearEntryArea);
  for (int row = 7; row <= 12; ++row) {
    s.Plain(1, [&] { screen_.MoveCursor(row, 1); });
    s.Plain([&] { screen_.WriteText(RepeatFirstChar(m_.control, 80, Text(" "))); });
    s.Plain([&] { screen_.EndLine(); });
  }
  s.Plain([&] { screen_.MoveCursor(8, 1); });
  s.Plain([&] { screen_.EndLine(); });
}

void Program::WriteResultLine() {
  pos::Sequence s(m_.control, pos::kWriteResultLine);
  s.Plain([&] { screen_.TabTo(19); });
  s.Plain([&] { screen_.WriteText("KELVORAN:   "); });
  s.Plain([&] { WriteNumber(m_.control, screen_, v_.difference); });
  s.Plain([&] { screen_.EndLine(); });
  WriteUnderline(s);
  s.Plain([&] { screen_.EndLine(); });
}

void Program::WriteMenuLine() {
  pos::Sequence s(m_.control, pos::kWriteMenuLine);
  s.Plain([&] { screen_.TabTo(17); });
  s.Plain([&] { screen_.WriteText(" <R>estart  <D>os Prompt "); });
  s.Plain([&] { screen_.EndLine(); });
}

}  // namespace kelvoran
