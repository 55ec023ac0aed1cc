// The page's canvas as the console's Display: each frame is handed to the page's script, which
// keeps what the canvas shows and draws only the cells that changed, once per animation frame.
#pragma once

#include "console/display.h"

namespace kelvoran {

class CanvasDisplay final : public Display {
 public:
  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override;
  // The end: the cursor as a shell would find it, at the program's position and shown.
  void ShowEnd();

 private:
  DisplayFrame last_{};
};

}  // namespace kelvoran
