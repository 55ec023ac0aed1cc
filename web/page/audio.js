// The speaker: the PC timer's square wave as a WebAudio oscillator, each of the sound engine's
// ticks placed on the audio clock, so that a beep lasts its ticks and beeps in a row join.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.audio = (function () {
  // One sound tick of the PC timer, and how far ahead of the audio clock a start is placed so
  // that its first tick is never scheduled in the past.
  const { facts } = Kelvoran;
  const TICK_S = facts.tickPeriods / facts.timerClockHz;
  const START_AHEAD_S = 0.02;
  const VOLUME = 0.2;
  return {
    ctx: null, osc: null, gain: null, base: 0, end: 0,
    // Every tone started and not yet over: a cut silences them all, the tail of one the
    // engine has finished with but the audio clock has not yet played included.
    sounding: new Set(),
    unlock() {
      if (!this.ctx) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          this.ctx = new Context({ latencyHint: 'interactive', sampleRate: 48000 });
        } catch (_) {
          this.ctx = new Context();
        }
      }
      if (this.ctx.state !== 'running') this.ctx.resume();
    },
    start() {
      if (!this.ctx) return;
      // A start while the last tone still sounds joins it without a gap.
      this.base = Math.max(this.ctx.currentTime + START_AHEAD_S, this.end);
      this.osc = this.ctx.createOscillator();
      this.osc.type = 'square';
      this.gain = this.ctx.createGain();
      this.gain.gain.setValueAtTime(0, 0);
      this.osc.connect(this.gain).connect(this.ctx.destination);
      this.osc.start(this.base);
      const tone = { osc: this.osc, gain: this.gain };
      this.sounding.add(tone);
      this.osc.onended = () => { this.sounding.delete(tone); tone.gain.disconnect(); };
      this.end = Infinity;
    },
    set(tick, divisor) {
      if (!this.osc) return;
      const t = this.base + tick * TICK_S;
      if (divisor > 0) this.osc.frequency.setValueAtTime(facts.timerClockHz / divisor, t);
      this.gain.gain.setValueAtTime(divisor > 0 ? VOLUME : 0, t);
    },
    stop(tick, cut) {
      if (cut) {
        for (const tone of this.sounding) {
          tone.gain.gain.cancelScheduledValues(0);
          tone.gain.gain.setValueAtTime(0, 0);
          tone.osc.stop();
        }
        this.end = 0;
      } else if (this.osc) {
        this.end = this.base + tick * TICK_S;
        this.gain.gain.setValueAtTime(0, this.end);
        this.osc.stop(this.end);
      }
      this.osc = null;
    },
    // Resolves once everything scheduled has been played.
    heard() {
      return new Promise((resolve) => {
        const look = () => {
          // A context the browser holds suspended plays nothing: there is nothing to wait for.
          if (!this.ctx || this.ctx.state !== 'running' || this.end === Infinity || this.ctx.currentTime >= this.end) resolve();
          else setTimeout(look, Math.max(1, (this.end - this.ctx.currentTime) * 1000));
        };
        look();
      });
    },
  };
})();
