// The browser build's figures against their goals: the wasm's size raw and gzipped, the first
// screen's time on the local server, and what an idle title screen costs the page (the browser's
// main-thread task time over 10 s, from Chromium's performance metrics).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const s = require('../tests/web/support');

(async () => {
  const wasm = fs.readFileSync(path.join(s.SITE, 'kelvoran.wasm'));
  const gzipped = zlib.gzipSync(wasm, { level: 9 }).length;
  const server = await s.serve();
  const browser = await s.launch();
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const page = await s.openPage(browser, server.url);
    firsts.push(await page.evaluate(() => window.kelvoranFirstScreenMs));
    await page.close();
  }
  const page = await s.openPage(browser, server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await taskTime();
  const start = Date.now();
  await page.waitForTimeout(10000);
  const idle = (await taskTime()) - before;
  const seconds = (Date.now() - start) / 1000;
  await browser.close();
  await server.close();
  firsts.sort((a, b) => a - b);
  const rows = [
    ['wasm', `${wasm.length} B`, '< 500 KB'],
    ['wasm gzipped', `${gzipped} B`, '< 180 KB'],
    ['first screen (median of 5)', `${firsts[2].toFixed(0)} ms`, '< 1000 ms'],
    ['idle title screen', `${((idle / seconds) * 100).toFixed(2)} % of one core`, '< 2 %'],
  ];
  for (const [what, figure, goal] of rows) console.log(`${what.padEnd(28)} ${figure.padEnd(22)} ${goal}`);
})().catch((e) => { console.error(e); process.exit(1); });
