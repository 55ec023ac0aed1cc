// A whole machine for tests: a control, scripted keys, a fixed clock and a manual sound engine
// over a recording tone output, a display that keeps its frame, the speaker and the screen,
// built together and torn down together. The program's tests hand the host's parts of it to the
// program's run; the console's tests use its screen.
#pragma once

#include "console/screen.h"
#include "console/speaker.h"
#include "runtime/control.h"
#include "sound/sound.h"
#include "support/fixed_clock.h"
#include "support/kept_frame.h"
#include "support/recording_tone.h"
#include "support/scripted_keys.h"

namespace kelvoran::support {

// The speaker: counts the beeps and queues them on the engine, when there is one.
class CountingSpeaker final : public Speaker {
 public:
  explicit CountingSpeaker(SoundEngine* engine = nullptr) : engine_(engine) {}
  void Beep() override {
    ++beeps;
    if (engine_ != nullptr) kelvoran::Beep(*engine_);
  }
  int beeps = 0;

 private:
  SoundEngine* engine_;
};

struct TestMachine {
  explicit TestMachine(SoundEngine::Mode mode = SoundEngine::Mode::Manual) : sound(tone, mode) {}

  Control control;
  ScriptedKeys keys{control};
  FixedClock clock;
  RecordingTone tone;
  SoundEngine sound;
  KeptFrame display;
  CountingSpeaker speaker{&sound};
  Screen screen{control, speaker};
};

}  // namespace kelvoran::support
