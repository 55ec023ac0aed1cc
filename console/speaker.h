// What the screen sounds for control code 7: the speaker port. The program's start-up gives the
// screen the speaker that plays its beeps.
#pragma once

namespace kelvoran {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
};

}  // namespace kelvoran
