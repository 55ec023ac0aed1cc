// The page's canvas as the console's Display: each frame that changes what the page shows is
// handed to the page's script, which keeps what the canvas shows and draws only the cells that
// changed, once per animation frame.
#pragma once

#include "console/display.h"

namespace kelvoran {

class CanvasDisplay final : public Display {
 public:
  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override;
  // The end: the cursor as a shell would find it, at the program's position and shown.
  void ShowEnd();

 private:
  // Hands the last frame to the page, `rows` (bits) being the rows that changed.
  void Hand(int rows);

  DisplayFrame last_{};
  bool shown_ = false;  // whether the page has a frame at all
};

}  // namespace kelvoran
