// The title screen as the canvas shows it: the boxes' glyphs and colours, the blinking title in
// both phases on its own clock, the live clock, and the scaling in whole pixels.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');

let server, browser, page;
s.shareBrowser({ withPage: true }, (it) => ({ server, browser, page } = it));

test('the title screen: its frames and texts in their colours, the border black, a picture kept', async () => {
  await s.waitForText(page, 'Press SPACEBAR to continue or the X Key to EXIT');
  const cells = await s.readScreen(page);
  const at = (row, col) => cells[row - 1][col - 1];
  // The publisher box in light blue, the title box in light red, both from column 18 to 59.
  for (const [row, left, right, colour] of [[5, 201, 187, 9], [10, 200, 188, 9], [13, 201, 187, 12], [16, 200, 188, 12]]) {
    assert.deepEqual(at(row, 18), { code: left, fg: colour, bg: 0 }, `row ${row} left corner`);
    assert.deepEqual(at(row, 59), { code: right, fg: colour, bg: 0 }, `row ${row} right corner`);
    for (let col = 19; col <= 58; ++col) assert.deepEqual(at(row, col), { code: 205, fg: colour, bg: 0 });
  }
  assert.deepEqual(at(6, 18), { code: 186, fg: 9, bg: 0 });
  assert.deepEqual(at(6, 28), { code: 'K'.charCodeAt(0), fg: 15, bg: 0 });  // KELVORAN CALENDAR WORKS, white
  assert.deepEqual(at(7, 23), { code: 'D'.charCodeAt(0), fg: 10, bg: 0 });  // light green
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 0, 0)');
  // The page has the keyboard from the start and says how to begin.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.match(await s.statusLine(page), /^Type to start: Space leaves the title screen/);
  await s.keepScreenshot(page, 'title.png');
});

test('the title blinks on its own clock, in both phases, while the rest stays', async () => {
  const title = (rows) => rows[14].slice(28, 36);
  await s.waitForScreen(page, (rows) => title(rows) === '        ' && rows[13].includes('Made by'), 'the title hidden');
  await s.waitForScreen(page, (rows) => title(rows) === 'KELVORAN', 'the title shown');
  const cells = await s.readScreen(page);
  assert.deepEqual(cells[14][28], { code: 'K'.charCodeAt(0), fg: 9, bg: 0 });  // light blue
});

test('the clock lines show the date and a time that moves on', async () => {
  const rows = await s.waitForText(page, 'Press SPACEBAR');
  const today = await page.evaluate(() => {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${two(d.getMonth() + 1)}-${two(d.getDate())}-${d.getFullYear()}`;
  });
  assert.equal(rows[17].trim(), today);
  const first = rows[18].trim();
  assert.match(first, /^\d\d:\d\d:\d\d$/);
  await s.waitForScreen(page, (r) => /^\d\d:\d\d:\d\d$/.test(r[18].trim()) && r[18].trim() !== first, 'the next second');
});

// The screen's box once the page has laid it out at the size expected: the page lays it out in
// its resize handler, which runs a moment after the window changes. A wrong size is still read
// after the deadline, for the assertion to show.
async function screenBox(p, width, height) {
  await p.waitForFunction(([w, h]) => {
    const r = document.querySelector('#screen').getBoundingClientRect();
    return r.width === w && r.height === h;
  }, [width, height], { timeout: s.DEADLINE_MS }).catch(() => {});
  return p.locator('#screen').boundingBox();
}

test('on a HiDPI screen the scale is in whole device pixels', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2 });
  const hidpi = await context.newPage();
  await hidpi.goto(server.url);
  const box = await screenBox(hidpi, 960, 600);
  assert.deepEqual([box.width, box.height], [960, 600]);  // 3 device pixels a screen pixel
  await context.close();
});

test('the screen scales to the window in whole pixels, centred', async () => {
  for (const [width, height, scale] of [[1024, 768, 1], [2000, 1400, 2], [700, 300, 1]]) {
    await page.setViewportSize({ width, height });
    const box = await screenBox(page, 640 * scale, 400 * scale);
    assert.deepEqual([box.width, box.height], [640 * scale, 400 * scale], `${width}x${height}`);
    if (scale > 1 || height >= 400) {
      assert.equal(box.x, (width - box.width) / 2);
      assert.equal(box.y, (height - box.height) / 2);
    }
  }
});
