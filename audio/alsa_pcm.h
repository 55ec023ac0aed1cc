// ALSA's "default" PCM opened for the beep (48 kHz mono 16-bit, a buffer of the beep's lead,
// started once full), and the stream's port over it.
#pragma once

#include <alsa/asoundlib.h>

#include "audio/tone_stream.h"

namespace kelvoran {

// ALSA prints its own errors to standard error, which would scribble over the screen.
void SilenceAlsaErrors();

// Opens the device without blocking and sets it up: nullptr when it cannot be; `buffer_frames`
// its buffer.
snd_pcm_t* OpenAlsaPcm(long& buffer_frames);

class AlsaPcmPort final : public PcmPort {
 public:
  explicit AlsaPcmPort(snd_pcm_t* pcm) : pcm_(pcm) {}
  long Write(const std::int16_t* frames, std::size_t count) override;
  long Avail() override;
  long Delay() override;
  State Current() override;
  bool Recover(int error) override;
  bool Start() override;
  bool Rearm() override;

 private:
  snd_pcm_t* pcm_;
};

}  // namespace kelvoran
