// The PulseAudio fixture of the sound tests, for the browser: a PulseAudio server started in a
// folder of its own with a null sink that plays in real time, a stream of silence that keeps the
// sink running (as a desktop's does), its monitor recorded with parec from after a warm-up tone,
// and the recording cut into stretches of sound by the terminal's tests' analysis. Everything
// started is stopped by pid.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const RATE = 48000;

// The stretches of sound in a recording from frame `from` on, each {begin, frames, ms, hz}: the
// terminal's sound tests' own analysis, run as the debug tree's recorded_stretches (make test-web
// builds it first).
const ANALYSIS = path.join(__dirname, '..', '..', 'build', 'debug', 'tests', 'support', 'recorded_stretches');

function stretches(recording, from = 0) {
  const run = spawnSync(ANALYSIS, [recording, String(from)], { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(`${ANALYSIS}: ${run.error ? run.error.message : run.stderr}`);
  return JSON.parse(run.stdout);
}

async function until(condition, what, ms = 20000) {
  const deadline = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 5));  // the next look, not a wait for the result
  }
}

class PulseServer {
  // `silence`: a stream of silence keeps the sink running, as on a desktop where something else
  // plays; without it the page's own stream is all the sink has.
  constructor({ silence = true } = {}) {
    this.silence = silence;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-web-pulse-'));
    this.socket = path.join(this.dir, 'native');
    this.env = { HOME: this.dir, XDG_RUNTIME_DIR: this.dir, PULSE_SERVER: `unix:${this.socket}` };
    this.children = [];
    this.measureFrom = 0;
  }

  spawn(args, out = 'ignore') {
    const stdout = out === 'ignore' ? 'ignore' : fs.openSync(out, 'w');
    const child = spawn(args[0], args.slice(1), { env: { ...process.env, ...this.env }, stdio: ['ignore', stdout, 'ignore'] });
    this.children.push(child);
    return child;
  }

  run(args) {
    return spawnSync(args[0], args.slice(1), { env: { ...process.env, ...this.env }, stdio: 'ignore' }).status;
  }

  async start() {
    this.spawn(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
                `--log-target=file:${path.join(this.dir, 'server.log')}`,
                '-L', `module-null-sink sink_name=cap rate=${RATE} channels=1`,
                '-L', `module-native-protocol-unix socket=${this.socket} auth-anonymous=1`]);
    await until(() => fs.existsSync(this.socket) && this.run(['pactl', 'info']) === 0, 'the PulseAudio server');
    if (this.silence) {
      this.spawn(['pacat', '--playback', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=20', '/dev/zero']);
    }
    this.recording = path.join(this.dir, 'rec.raw');
    this.spawn(['parec', '-d', 'cap.monitor', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=10'],
               this.recording);
    await until(() => this.frames() >= RATE / 10, 'the recording to flow');
    // A warm-up tone of 400 Hz, left out of the measure.
    const warm = Buffer.alloc((RATE / 5) * 2);
    for (let i = 0; i < RATE / 5; ++i) warm.writeInt16LE(Math.floor(i / 60) % 2 ? 8192 : -8192, i * 2);
    const file = path.join(this.dir, 'warm.raw');
    fs.writeFileSync(file, warm);
    if (this.run(['pacat', '--playback', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', file]) !== 0) {
      throw new Error('the warm-up tone did not play');
    }
    await until(() => {
      const s = stretches(this.recording);
      if (s.length === 0) return false;
      const last = s[s.length - 1];
      if (last.begin + last.frames + RATE / 100 > this.frames()) return false;
      this.measureFrom = last.begin + last.frames;
      return true;
    }, 'the warm-up tone in the recording');
  }

  // Whether a thread of the server runs at real-time priority, as a desktop's rtkit lets it (the
  // server takes it itself where the machine allows it). Without it busy cores starve the server
  // too, and what it drops cannot be told from what the page failed to play.
  runsRealTime() {
    const pid = this.children[0].pid;
    const tasks = fs.readdirSync(`/proc/${pid}/task`, { withFileTypes: false });
    return tasks.some((task) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
        // After the name: the state is the 3rd field; the policy (1 FIFO, 2 RR) is the 41st.
        const policy = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[41 - 3];
        return policy === '1' || policy === '2';
      } catch (_) {
        return false;  // a thread that has ended meanwhile
      }
    });
  }

  frames() {
    try { return Math.floor(fs.statSync(this.recording).size / 2); } catch (_) { return 0; }
  }

  // The stretches recorded since the warm-up.
  measured() { return stretches(this.recording, this.measureFrom); }

  // Waits until `count` stretches are there and the recording has gone on `quietMs` past the last.
  async waitForStretches(count, quietMs = 300) {
    let s = [];
    await until(() => {
      s = this.measured();
      if (s.length < count) return false;
      const last = s[s.length - 1];
      return this.frames() > last.begin + last.frames + (quietMs * RATE) / 1000;
    }, `${count} tones in the recording`, 30000);
    return s;
  }

  // Waits until the recording has gone on `ms` past the frames recorded now.
  async waitForRecorded(ms) {
    const mark = this.frames() + (ms * RATE) / 1000;
    await until(() => this.frames() > mark, `${ms} ms more of the recording`, 30000);
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
        await gone;
        clearTimeout(timer);
      }
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

module.exports = { PulseServer, stretches, RATE };
