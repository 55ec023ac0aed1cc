// The page's canvas as the console's Display. The frames the console hands over are kept and
// given to the page's script only when the program hands the processor back to the browser
// (a sleep, a wait for the sound, the end), and only where they changed what the page shows:
// the browser draws nothing in between, and the title screen rewrites its clock lines, blanks
// first, at every clock change. The page draws only the cells that changed, once per
// animation frame.
#pragma once

#include <bitset>

#include "console/display.h"

namespace kelvoran {

class CanvasDisplay final : public Display {
 public:
  CanvasDisplay();
  ~CanvasDisplay() override;
  CanvasDisplay(const CanvasDisplay&) = delete;
  CanvasDisplay& operator=(const CanvasDisplay&) = delete;

  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override;
  // The end: the cursor as a shell would find it, at the program's position and shown.
  void ShowEnd();
  // Hands the page what changed since it last had a frame, if anything did: called by
  // whatever hands the processor back to the browser.
  static void HandOver();

 private:
  void Hand();

  DisplayFrame latest_{};                       // as the console last left it
  std::bitset<DisplayFrame::kRows> touched_{};  // rows that may differ from what the page has
  DisplayFrame handed_{};                       // what the page has
  bool handed_any_ = false;
};

}  // namespace kelvoran
