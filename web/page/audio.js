// The speaker: the PC timer's square wave as a WebAudio oscillator, each of the sound engine's
// ticks placed on the audio clock, so that a beep lasts its ticks and beeps in a row join. The
// audio runs only while a tone is queued: once the last has played out the context is
// suspended (a running context costs the browser's audio threads their work even in silence),
// and the next beep resumes it.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.audio = (function () {
  const { facts } = Kelvoran;
  const TICK_S = facts.tickPeriods / facts.timerClockHz;
  // How far ahead of the audio clock a start is placed. A running context has rendered ahead
  // of the time it shows, by a buffer and on a loaded machine by two (its base latency each),
  // and a start placed in what is already rendered would sound late and end on time, cut
  // short. A suspended clock stands still: a start just after it sounds as soon as the
  // context runs again.
  const RENDERED_AHEAD = 2;
  const START_MARGIN_S = 0.003;
  // The output's latency: room for the browser's audio thread to be late by this much on a
  // loaded machine without the tone breaking up, kept short enough for a beep to be heard at
  // once.
  const LATENCY_S = 0.02;
  // How long the context runs on after the last tone has ended: what it has handed the output
  // device plays out before the output stops.
  const SUSPEND_AFTER_S = 0.3;
  // How long a resume may take before the page stops waiting for it (a browser that withholds
  // sound never resumes).
  const RESUME_WAIT_MS = 1000;
  const VOLUME = 0.2;

  const after = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  return {
    ctx: null, osc: null, gain: null, base: 0, end: 0,
    continued: false,  // the tone under way continues the last one
    // Every tone started and not yet over: a cut silences them all, the tail of one the
    // engine has finished with but the audio clock has not yet played included.
    sounding: new Set(),
    resuming: null,  // the resume under way, if any
    suspending: false,  // a suspend asked for and not yet done
    idleTimer: 0,

    unlock() {
      if (!this.ctx) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          this.ctx = new Context({ latencyHint: LATENCY_S, sampleRate: 48000 });
        } catch (_) {
          this.ctx = new Context();
        }
        // Allowed by this gesture, but nothing to play yet.
        this.idleLater();
      }
    },

    // Runs the context again. Also when it still says running: a suspend asked for may not
    // have taken effect yet, and a resume after it undoes it.
    running() {
      if (this.ctx.state === 'running' && !this.suspending) return;
      this.suspending = false;
      const resume = this.ctx.resume().finally(() => { if (this.resuming === resume) this.resuming = null; });
      this.resuming = resume;
    },

    // Suspends the context once nothing is queued and the last tone has played out.
    idleLater() {
      clearTimeout(this.idleTimer);
      if (!this.ctx || this.osc) return;
      const left = Math.max(0, this.end - this.ctx.currentTime) + SUSPEND_AFTER_S;
      this.idleTimer = setTimeout(() => {
        this.idleTimer = 0;
        if (this.osc || this.ctx.currentTime < this.end) {
          this.idleLater();
        } else if (this.ctx.state === 'running') {
          this.suspending = true;
          this.ctx.suspend().finally(() => { this.suspending = false; });
        }
      }, left * 1000);
    },

    start() {
      if (!this.ctx) return;
      clearTimeout(this.idleTimer);
      // Resumed once this task has scheduled the tone's start: the audio thread, running again
      // at once, must find the tone's first values in place.
      queueMicrotask(() => this.running());
      const rendered = this.ctx.state === 'running' ? RENDERED_AHEAD * (this.ctx.baseLatency || LATENCY_S) : 0;
      const earliest = this.ctx.currentTime + rendered + START_MARGIN_S;
      // A start before the last tone's end has been rendered continues that tone: the same
      // oscillator, its wave unbroken, its end moved on. The engine runs ahead of the audio
      // clock, so it may already have ended the last tone when the next beep comes. A tone
      // whose end is still to come has not ended: it is the last one in `sounding`.
      if (this.end > earliest && this.end !== Infinity) {
        this.base = this.end;
        ({ osc: this.osc, gain: this.gain } = [...this.sounding].pop());
        this.gain.gain.cancelScheduledValues(this.end);
        this.continued = true;
        this.end = Infinity;
        return;
      }
      this.continued = false;
      this.base = earliest;
      this.osc = this.ctx.createOscillator();
      this.osc.type = 'square';
      this.gain = this.ctx.createGain();
      // The values the audio thread uses should it run before it takes up the scheduled ones.
      this.gain.gain.value = 0;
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
      if (divisor > 0 && tick === 0 && !this.continued) this.osc.frequency.value = facts.timerClockHz / divisor;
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
      this.idleLater();
    },

    // Resolves once everything scheduled has been played.
    async heard() {
      if (!this.ctx) return;
      await null;  // a start in this same task asks for its resume once the task is done
      if (this.resuming) await Promise.race([this.resuming, after(RESUME_WAIT_MS)]);
      // A context the browser holds suspended plays nothing: there is nothing to wait for.
      while (this.ctx.state === 'running' && this.end !== Infinity && this.ctx.currentTime < this.end) {
        await after(Math.max(1, (this.end - this.ctx.currentTime) * 1000));
      }
    },
  };
})();
