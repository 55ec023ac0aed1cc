// The beep as the browser really plays it: Chromium's new headless mode plays to a PulseAudio
// server of the test's own, whose sink is recorded. Each beep is 144 sound ticks, 247.2 ms, of
// a 799.7 Hz square wave; two beeps in a row sound as one tone; a reset cuts a sounding beep;
// between beeps the page's audio is suspended, and a beep resumes it.
// With another stream keeping the sink running, with the page's stream alone, and with the
// browser held to two cores that two busy loops keep busy.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');
const { PulseServer } = require('./pulse');

const BEEP_MS = (144 * 2048 * 1000) / 1193182;  // 247.16
const HZ = 1193182 / 1492;                        // 799.7

function describe(stretches) {
  return stretches.map((t) => `${t.ms.toFixed(1)} ms at ${t.hz.toFixed(1)} Hz`).join(', ');
}

// Two of the cores this process may run on (all of a 2-core machine's).
function twoCores() {
  const list = /Cpus_allowed_list:\s*(\S+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1];
  const cores = list.split(',').flatMap((part) => {
    const [from, to = from] = part.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
  return cores.slice(0, 2);
}

// A busy loop on each of `cores`; the returned function stops them.
function busyLoops(cores) {
  const loops = cores.map((core) => spawn('taskset', ['-c', String(core), process.execPath, '-e', 'for (;;) {}'], { stdio: 'ignore' }));
  return async () => {
    for (const loop of loops) {
      if (loop.exitCode === null && loop.signalCode === null) {
        const gone = new Promise((r) => loop.once('exit', r));
        loop.kill('SIGKILL');
        await gone;
      }
    }
  };
}

// The whole story on one fixture: the page's server, a browser playing to the fixture's server;
// `busy`: the browser held to two cores, each with a busy loop on it; only where the sound server
// runs at real-time priority, as a desktop runs it (`t`, the test, is skipped elsewhere).
async function story(pulse, { busy = false, t = null } = {}) {
  await pulse.start();
  if (busy && !pulse.runsRealTime()) {
    await pulse.stop();
    t.skip('the sound server cannot run at real-time priority here: busy cores would starve the server itself');
    return;
  }
  const cores = twoCores();
  const stopLoops = busy ? busyLoops(cores) : async () => {};
  const server = await s.serve();
  let browser;
  try {
    browser = await s.launch({ sound: true, env: pulse.env, cores: busy ? cores : null });
    await beeps(pulse, browser, server);
  } catch (e) {
    // What was heard, kept for a look: 48 kHz mono s16le.
    fs.mkdirSync(s.ARTEFACTS, { recursive: true });
    fs.copyFileSync(pulse.recording, path.join(s.ARTEFACTS, `sound-${pulse.silence ? 'stream' : 'alone'}${busy ? '-busy' : ''}.raw`));
    throw e;
  } finally {
    await browser?.close();
    await stopLoops();
    await server.close();
    await pulse.stop();
  }
}

async function beeps(pulse, browser, server) {
  const page = await s.openPage(browser, server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');  // the first key: the page's audio starts
  await s.waitForText(page, 'MONTH?');
  await page.keyboard.type('7\r4\r1776\r');
  await s.waitForText(page, 'THURSDAY');
  let tones = await pulse.waitForStretches(1);
  // Nothing queued: the page's audio stands still until the next beep starts it again.
  await page.waitForFunction(() => Kelvoran.audio.ctx.state === 'suspended', null, { timeout: s.DEADLINE_MS });
  await page.keyboard.type('12\r25\r2026\r');
  await s.waitForText(page, 'FRIDAY');
  tones = await pulse.waitForStretches(2);
  console.log(`two dates: ${describe(tones)}`);
  assert.equal(tones.length, 2, describe(tones));
  for (const tone of tones) {
    assert.ok(Math.abs(tone.ms - BEEP_MS) <= 2, `a beep of ${tone.ms.toFixed(2)} ms`);
    assert.ok(Math.abs(tone.hz - HZ) <= 1, `a beep at ${tone.hz.toFixed(1)} Hz`);
  }

  // R, then two Ctrl+G typed into a number: code 7 echoed twice, two beeps queued back to back.
  await page.keyboard.press('r');
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');
  await s.waitForText(page, 'MONTH?');
  // Both in one task of the page, so that however slow the machine, the second comes while the
  // first sounds (the page's audio is already started by the keys before).
  await page.evaluate(() => {
    for (let i = 0; i < 2; ++i) document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', code: 'KeyG', ctrlKey: true, bubbles: true }));
  });
  tones = await pulse.waitForStretches(3);
  console.log(`two in a row: ${describe(tones.slice(2))}`);
  assert.equal(tones.length, 3, describe(tones));
  assert.ok(Math.abs(tones[2].ms - 2 * BEEP_MS) <= 2, `two beeps in a row lasted ${tones[2].ms.toFixed(2)} ms`);
  assert.ok(Math.abs(tones[2].hz - HZ) <= 1, `two beeps in a row at ${tones[2].hz.toFixed(1)} Hz`);

  // A restart at once after the second date's beep has begun cuts it short.
  await page.keyboard.type('\r1\r2000\r');
  tones = await pulse.waitForStretches(4);
  assert.ok(Math.abs(tones[3].ms - BEEP_MS) <= 2, `the first date's beep: ${describe(tones.slice(3))}`);
  await page.keyboard.type('1\r2\r2000\rR');
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('ended'));
  tones = await pulse.waitForStretches(4);
  console.log(`cut by R: ${describe(tones.slice(4))}`);
  assert.ok(tones.slice(4).every((t) => t.ms < BEEP_MS / 2), `the cut beep: ${describe(tones.slice(4))}`);

  // The page's audio as the engine drives it when a reset comes after the engine has handed
  // over a whole beep (it runs ahead of the audio clock) but before it has been heard: the cut
  // silences what is still to play.
  const before = (await pulse.waitForStretches(4)).length;
  const recorded = pulse.waitForRecorded(600);  // well past where the beep would end
  await page.evaluate(() => {
    const audio = Kelvoran.audio;
    audio.start();
    audio.set(0, 1492);
    audio.stop(144, false);
    audio.stop(144, true);
  });
  await recorded;
  tones = pulse.measured();
  assert.ok(tones.slice(before).every((t) => t.ms < BEEP_MS / 2), `after the cut: ${describe(tones.slice(before))}`);
  await page.close();

  // D typed with the second date, the audio suspended since the first: the program ends once
  // the beep has been heard, whole.
  const last = await s.openPage(browser, server.url);
  await s.waitForText(last, 'Press SPACEBAR');
  await last.evaluate(() => {
    const ended = Module.page.ended;
    Module.page.ended = (message) => {
      window.endedAt = { now: Kelvoran.audio.ctx.currentTime, end: Kelvoran.audio.end };
      ended(message);
    };
  });
  // The first date's beep with the page's main thread held up for most of it, as a busy machine
  // or a long task holds it: the audio clock plays the beep whole all the same.
  await last.evaluate(() => {
    const audio = Kelvoran.audio, start = audio.start;
    audio.start = function () {
      audio.start = start;
      start.call(this);
      setTimeout(() => { const from = performance.now(); while (performance.now() - from < 300); }, 30);
    };
  });
  const count = pulse.measured().length;
  await last.keyboard.press('Space');
  await s.waitForText(last, 'MONTH?');
  await last.keyboard.type('1\r1\r2000\r');
  await pulse.waitForStretches(count + 1);
  await last.waitForFunction(() => Kelvoran.audio.ctx.state === 'suspended', null, { timeout: s.DEADLINE_MS });
  await last.keyboard.type('1\r2\r2000\rd');
  await last.waitForFunction(() => window.endedAt !== undefined, null, { timeout: s.DEADLINE_MS });
  const { now, end } = await last.evaluate(() => window.endedAt);
  assert.ok(now >= end, `ended at ${now} s of the audio clock, the beep ending at ${end} s`);
  tones = await pulse.waitForStretches(count + 2);
  assert.ok(Math.abs(tones[count].ms - BEEP_MS) <= 2, `the beep with the page held up: ${describe(tones.slice(count))}`);
  assert.ok(Math.abs(tones[count + 1].ms - BEEP_MS) <= 2, `the beep D came in: ${describe(tones.slice(count))}`);
  await last.close();
}

test('beeps on a sink that something else keeps playing', () => story(new PulseServer()));

test('beeps on a sink where nothing else plays', () => story(new PulseServer({ silence: false })));

test('beeps on a sink where nothing else plays, the browser on two busy cores',
  (t) => story(new PulseServer({ silence: false }), { busy: true, t }));
