// The PCM's set-up and the port's calls, each a thin wrap of ALSA's.
#include "audio/alsa_pcm.h"

#include "audio/alsa_tone.h"

namespace kelvoran {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaErrors() { snd_lib_error_set_handler(&IgnoreAlsaError); }

snd_pcm_t* OpenAlsaPcm(long& buffer_frames) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, AlsaTone::kRate, 1,
                         AlsaTone::kLeadMicroseconds) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_get_params(pcm, &buffer, &period) < 0 || buffer == 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  // Start playing once the buffer is full, as aplay does: a PulseAudio server then has the
  // tone's first part in hand before it starts the stream, and cuts less of its start when the
  // sink wakes from idle. The engine runs a buffer ahead, so its first write fills it at once;
  // a shorter tone is started by hand. ALSA's pulse plugin hands the threshold to the server
  // (as its pre-buffer) when the stream is prepared.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer);
    snd_pcm_sw_params(pcm, sw);
  }
  if (snd_pcm_prepare(pcm) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  buffer_frames = static_cast<long>(buffer);
  return pcm;
}

long AlsaPcmPort::Write(const std::int16_t* frames, std::size_t count) {
  return static_cast<long>(snd_pcm_writei(pcm_, frames, count));
}

long AlsaPcmPort::Avail() { return static_cast<long>(snd_pcm_avail_update(pcm_)); }

long AlsaPcmPort::Delay() {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
  return static_cast<long>(delay);
}

PcmPort::State AlsaPcmPort::Current() {
  switch (snd_pcm_state(pcm_)) {
    case SND_PCM_STATE_PREPARED:
      return State::Prepared;
    case SND_PCM_STATE_RUNNING:
      return State::Running;
    default:
      return State::Other;
  }
}

bool AlsaPcmPort::Recover(int error) { return snd_pcm_recover(pcm_, error, 1) == 0; }

bool AlsaPcmPort::Start() { return snd_pcm_start(pcm_) == 0; }

bool AlsaPcmPort::Rearm() {
  snd_pcm_drop(pcm_);
  return snd_pcm_prepare(pcm_) == 0;
}

}  // namespace kelvoran
