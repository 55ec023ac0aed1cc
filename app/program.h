// The program: its values, the flow from the title screen through two dates to the menu, and
// the title and calculator screens it draws.
#pragma once

#include <string>

#include "app/machine.h"
#include "app/routines.h"
#include "calendar/weekday_names.h"
#include "runtime/arith.h"
#include "runtime/text.h"

namespace kelvoran {

// Every value the program keeps; zeroed and emptied by every reset.
struct ProgramValues {
  Real month = 0, day = 0, year = 0;
  Real serial_day = 0, weekday_index = 0, day_of_year = 0;
  Real first_day = 0, second_day = 0, difference = 0;
  Real poll_counter = 0;
  Text key_text;
};

// The CP437 box-drawing glyphs the two screens draw their boxes with.
enum Glyph : int {
  kBoxTopLeft = 201,
  kBoxTopRight = 187,
  kBoxBottomLeft = 200,
  kBoxBottomRight = 188,
  kBoxHorizontal = 205,
  kBoxVertical = 186,
};

// The fixed texts of the title screen's boxes, each short enough for its place in the box: the
// publisher's box holds its name, what the program does, where it runs, its version and terms.
struct TitleTexts {
  static constexpr const char* kPublisherName = "KELVORAN CALENDAR WORKS";
  static constexpr const char* kWhatItDoes = "Dates, weekdays and days between";
  static constexpr const char* kWhereItRuns = "for the PC colour text screen";
  static constexpr const char* kVersionAndTerms = "Version 1.0 - free to copy and share";
  static constexpr const char* kAttribution = "  Made by the Kelvoran developers";
};
static_assert(std::char_traits<char>::length(TitleTexts::kPublisherName) <= 31);
static_assert(std::char_traits<char>::length(TitleTexts::kWhatItDoes) <= 36);
static_assert(std::char_traits<char>::length(TitleTexts::kWhereItRuns) <= 36);
static_assert(std::char_traits<char>::length(TitleTexts::kVersionAndTerms) <= 37);
static_assert(std::char_traits<char>::length(TitleTexts::kAttribution) <= 37);

class Program {
 public:
  Program(Machine& machine, WeekdayNames& names) : machine_(machine), screen_(machine.screen), names_(names) {}

  // Runs from the first step until the program stops (ProgramStop or RunTimeError).
  [[noreturn]] void Run();

  // The reset: break check, values zeroed, texts emptied, weekday list rewound, error state
  // cleared, sound stopped, arithmetic settings. The screen and the type-ahead keys stay.
  void ResetProgramState();

 private:
  enum class TitleOutcome { Calculator, Leave, Clock };
  enum class Date { First, Second };

  void DrawTitleScreen();
  void WriteClockLines();
  TitleOutcome PollTitleKeys();
  void DrawCalculatorHeader();
  void WriteDatePrompt(Date which);
  void EnterDate(Date which);
  void ConvertEnteredDate(int flow_step);  // the conversion and its results' stores
  void WriteDateBlock();
  void ClearEntryArea();
  void WriteResultLine();
  void WriteUnderline(pos::Sequence& s);  // 27 underscores from column 19, then a line end
  void WriteMenuLine();

  Machine& machine_;
  Screen& screen_;
  WeekdayNames& names_;
  ProgramValues values_;
};

}  // namespace kelvoran
