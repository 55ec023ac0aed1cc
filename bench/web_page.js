// The browser build's figures against their goals: the sizes of the wasm and of the single file,
// raw and gzipped; the first screen's time on the local server; what the page costs while it
// waits, side by side in one run with a plain page that shows a text clock each second (the
// renderer's CPU time over the same seconds, five browsers at once: the plain page, the same
// with a box that blinks as the title does (the least a blink costs this browser), the idle
// title screen with its wakes and frames counted, the same with its blink steady (less motion
// asked for), the menu after a calculation, each settled first); and the time from a beep to
// its first sample.
// The browsers play to a PulseAudio server of the bench's own, as the page's sound tests do.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const s = require('../tests/web/support');
const { PulseServer } = require('../tests/web/pulse');

const IDLE_S = 15;
// What a page does in its first seconds (compiling the wasm's hot parts, say) is not idling.
const SETTLE_S = 10;
const COUNT_S = 5;

const PLAIN = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>clock</title></head><body>
<div id="clock"></div><script>
const clock = document.getElementById('clock');
const show = () => { clock.textContent = new Date().toLocaleTimeString(); };
show();
setInterval(show, 1000);
</script></body></html>`;
// The plain page with a box beside its clock shown and hidden at the title's blink, by its
// opacity on a layer of its own: no page blinks for less.
const plainBlinking = (halfPeriodMs) => PLAIN.replace('<script>', `<div id="box" style="width:96px;height:24px;background:#f55;will-change:opacity"></div><script>
let shown = true;
setInterval(() => { shown = !shown; document.getElementById('box').style.opacity = shown ? '1' : '0'; }, ${halfPeriodMs});
`);
let blinkHalfPeriodMs = 0;

// What the idle title asks of the page: the program's wakes (its sleeps ended), the frames it
// hands over, the blink's changes.
function countIdleWork() {
  const calls = Module.page, counts = { wakes: 0, frames: 0, blinks: 0 };
  const sleep = calls.sleep, show = calls.showFrame;
  calls.sleep = (...args) => { ++counts.wakes; return sleep(...args); };
  calls.showFrame = (...args) => { ++counts.frames; return show(...args); };
  new MutationObserver(() => ++counts.blinks).observe(document.getElementById('blink'), { attributeFilter: ['style'] });
  window.kelvoranIdleWork = counts;
}

// When each beep was asked for, and when its first sample reaches the output as the browser
// reckons it: the audio clock's output timestamp, which maps the clock's time to the moment
// its sample is played.
function beepTimes() {
  window.kelvoranBeeps = [];
  document.addEventListener('DOMContentLoaded', () => {
    const audio = Kelvoran.audio, start = audio.start;
    audio.start = function () {
      const asked = performance.now();
      start.call(this);
      const ctx = this.ctx, base = this.base;
      if (!ctx) return;
      const beep = { asked, suspended: ctx.state !== 'running' };
      window.kelvoranBeeps.push(beep);
      const look = () => {
        const stamp = ctx.getOutputTimestamp();
        // A stamp from before the resume can still be the latest just after it.
        if (ctx.state === 'running' && stamp.contextTime >= base && stamp.performanceTime >= asked) {
          beep.firstSample = stamp.performanceTime + (base - stamp.contextTime) * 1000;
          beep.outputLatency = (ctx.outputLatency || 0) * 1000;
          return;
        }
        setTimeout(look, 1);
      };
      look();
    };
  });
}

// The CPU seconds of a browser's renderers and of its audio service, from Chromium itself.
async function cpuTimes(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  const sum = (type) => processInfo.filter((p) => p.type === type).reduce((a, p) => a + p.cpuTime, 0);
  return { renderer: sum('renderer'), utility: sum('utility') };
}

async function sitePage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  await page.addInitScript(s.testHooks);
  await page.addInitScript(beepTimes);
  await page.goto(url);
  await page.waitForFunction(() => window.kelvoranFirstScreenMs !== undefined, null, { timeout: s.DEADLINE_MS });
  return page;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Types dates on a fresh page, each ended by Enter once `ready` holds in the page (from the
// second on), two to a screen, and gives the beeps' times.
async function typeBeeps(page, count, ready) {
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');
  await s.waitForText(page, 'MONTH?');
  for (let i = 0; i < count; ++i) {
    await page.keyboard.type(`${i + 1}\r1\r2000`);
    if (i > 0) await page.waitForFunction(ready, null, { timeout: s.DEADLINE_MS });
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.kelvoranBeeps.length === n && window.kelvoranBeeps[n - 1].firstSample !== undefined,
                               i + 1, { timeout: s.DEADLINE_MS });
    if (i % 2 === 1) {
      await s.waitForText(page, '<R>estart');
      await page.keyboard.press('r');
      await s.waitForText(page, 'Press SPACEBAR');
      await page.keyboard.press('Space');
      await s.waitForText(page, 'MONTH?');
    }
  }
  return page.evaluate(() => window.kelvoranBeeps);
}

(async () => {
  const wasm = fs.readFileSync(path.join(s.SITE, 'kelvoran.wasm'));
  const single = fs.readFileSync(path.join(s.SITE, 'kelvoran.html'));
  const gz = (b) => zlib.gzipSync(b, { level: 9 }).length;
  const pulse = new PulseServer({ silence: false });
  await pulse.start();
  const html = (text) => (req, res) => { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end(text()); };
  const server = await s.serve({ '/plain.html': html(() => PLAIN), '/blinking.html': html(() => plainBlinking(blinkHalfPeriodMs)) });
  const browsers = [];
  const launch = async () => { const b = await s.launch({ sound: true, env: pulse.env }); browsers.push(b); return b; };
  try {
    const first = await launch();
    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const page = await sitePage(first, server.url);
      firsts.push(await page.evaluate(() => window.kelvoranFirstScreenMs));
      await page.close();
    }
    firsts.sort((a, b) => a - b);

    // Beeps: one from a context just started by the key before it, ten after the audio has
    // stood still between them, as at a person's pace. Then, beside them, beeps from a context
    // that is never suspended, each after the last has played out: what keeping the audio
    // running would give instead.
    const beeper = await sitePage(first, server.url);
    const beeps = await typeBeeps(beeper, 11, () => Kelvoran.audio.ctx.state === 'suspended');
    await beeper.close();
    const runner = await sitePage(first, server.url);
    await runner.evaluate(() => { Kelvoran.audio.idleLater = () => {}; });
    const running = (await typeBeeps(runner, 7, () => {
      const audio = Kelvoran.audio;
      return audio.ctx.state === 'running' && audio.end !== Infinity && audio.ctx.currentTime > audio.end + 0.1;
    })).slice(1);
    await runner.close();

    // Side by side: five browsers over the same seconds.
    const [plainBrowser, blinkingBrowser, titleBrowser, steadyBrowser, menuBrowser] =
      [await launch(), await launch(), await launch(), await launch(), await launch()];
    const plain = await plainBrowser.newPage();
    await plain.goto(`${server.url}plain.html`);
    const title = await sitePage(titleBrowser, server.url);
    await s.waitForText(title, 'Press SPACEBAR');
    blinkHalfPeriodMs = await title.evaluate(() => Kelvoran.facts.blinkHalfPeriodMs);
    const blinking = await blinkingBrowser.newPage();
    await blinking.goto(`${server.url}blinking.html`);
    const steady = await steadyBrowser.newPage({ viewport: { width: 1024, height: 768 } });
    await steady.emulateMedia({ reducedMotion: 'reduce' });
    await steady.addInitScript(s.testHooks);
    await steady.goto(server.url);
    await s.waitForText(steady, 'Press SPACEBAR');
    const menu = await sitePage(menuBrowser, server.url);
    await s.waitForText(menu, 'Press SPACEBAR');
    await menu.keyboard.press('Space');
    await s.waitForText(menu, 'MONTH?');
    await menu.keyboard.type('7\r4\r1776\r12\r25\r2026\r');
    await s.waitForText(menu, '<R>estart');
    await menu.waitForFunction(() => Kelvoran.audio.ctx.state === 'suspended', null, { timeout: s.DEADLINE_MS });
    await pause(SETTLE_S * 1000);
    const all = [plainBrowser, blinkingBrowser, titleBrowser, steadyBrowser, menuBrowser];
    const before = await Promise.all(all.map(cpuTimes));
    const start = Date.now();
    await pause(IDLE_S * 1000);
    const after = await Promise.all(all.map(cpuTimes));
    const seconds = (Date.now() - start) / 1000;
    // The title's wakes and frames are counted afterwards, over seconds of their own: counting
    // costs the page a little.
    await title.evaluate(countIdleWork);
    const countStart = Date.now();
    await pause(COUNT_S * 1000);
    const work = await title.evaluate(() => window.kelvoranIdleWork);
    const countSeconds = (Date.now() - countStart) / 1000;
    const share = (i, what) => ((after[i][what] - before[i][what]) / seconds) * 100;
    const [plainCpu, blinkingCpu, titleCpu, steadyCpu, menuCpu] = [0, 1, 2, 3, 4].map((i) => share(i, 'renderer'));
    const perSecond = (n) => (n / countSeconds).toFixed(2);

    const ms = (x) => `${x.toFixed(1)} ms`;
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const toFirst = beeps.map((b) => b.firstSample - b.asked);
    const rows = [
      ['wasm', `${wasm.length} B`, '< 500 KB'],
      ['wasm gzipped', `${gz(wasm)} B`, '< 180 KB'],
      ['single file kelvoran.html', `${single.length} B`, '<= 650 KB'],
      ['single file gzipped', `${gz(single)} B`, '<= 200 KB'],
      ['first screen (median of 5)', ms(firsts[2]), '< 1000 ms'],
      [`plain page, 1 s text clock`, `${plainCpu.toFixed(2)} % of a core`, `renderer, ${IDLE_S} s`],
      ['plain page, and a blinking box', `${blinkingCpu.toFixed(2)} % (${(blinkingCpu / plainCpu).toFixed(2)}x)`, 'the least a blink costs'],
      ['idle title screen', `${titleCpu.toFixed(2)} % (${(titleCpu / plainCpu).toFixed(2)}x)`, '<= 1.0x the plain page'],
      ['  its wakes, frames, blinks', `${perSecond(work.wakes)}, ${perSecond(work.frames)}, ${perSecond(work.blinks)} a second`, 'a wake and a frame a clock change'],
      ['idle title screen, no blink', `${steadyCpu.toFixed(2)} % (${(steadyCpu / plainCpu).toFixed(2)}x)`, 'less motion asked for'],
      ['menu, audio suspended', `${menuCpu.toFixed(2)} % (${(menuCpu / plainCpu).toFixed(2)}x)`, '<= 1.0x the plain page'],
      ['beep to first sample', `${ms(median(toFirst))} (${toFirst.map((x) => x.toFixed(0)).join(', ')})`, '<= 30 ms'],
      ['  audio kept running instead', `${ms(median(running.map((b) => b.firstSample - b.asked)))} (${running.map((b) => (b.firstSample - b.asked).toFixed(0)).join(', ')})`, 'never suspended'],
      ['output latency, as told', ms(median(beeps.map((b) => b.outputLatency))), 'the browser\'s outputLatency'],
    ];
    for (const [what, figure, goal] of rows) console.log(`${what.padEnd(30)} ${figure.padEnd(34)} ${goal}`);
    console.log(`(beeps: the first from a context just started, the others resumed: ${beeps.map((b) => (b.suspended ? 'resumed' : 'running')).join(', ')})`);
  } finally {
    for (const b of browsers) await b.close();
    await server.close();
    await pulse.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
