// What the screen sounds for control code 7: the speaker port, and the one that queues the
// beep on the sound engine.
#pragma once

#include "sound/sound.h"

namespace kelvoran {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
};

class EngineSpeaker final : public Speaker {
 public:
  explicit EngineSpeaker(SoundEngine& engine) noexcept : engine_(engine) {}
  void Beep() override { kelvoran::Beep(engine_); }

 private:
  SoundEngine& engine_;
};

}  // namespace kelvoran
