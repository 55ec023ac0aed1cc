// The speaker the program's beeps go to: each queues the beep note on the sound engine.
#pragma once

#include "console/speaker.h"
#include "sound/sound.h"

namespace kelvoran {

class EngineSpeaker final : public Speaker {
 public:
  explicit EngineSpeaker(SoundEngine& engine) noexcept : engine_(engine) {}
  void Beep() override { kelvoran::Beep(engine_); }

 private:
  SoundEngine& engine_;
};

}  // namespace kelvoran
