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

// How the page has laid the screen out: the cell's width in device pixels, the canvas's size,
// the screen's box and the space it has (above the keys row and the status line), and the
// status line's box.
async function readLayout(p) {
  return p.evaluate(() => {
    const ratio = devicePixelRatio;
    const canvas = document.getElementById('picture');
    const rect = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return { ratio, cw: canvas.width / 80, canvas: [canvas.width, canvas.height], box: rect('screen'), area: rect('area'),
             bar: rect('bar'), window: [innerWidth, innerHeight] };
  });
}

// The layout once it fits: the page lays the screen out in its resize handler, which runs a
// moment after the window changes. A layout that never fits fails with what was wrong.
async function fittedLayout(p, what) {
  const deadline = Date.now() + s.DEADLINE_MS;
  for (;;) {
    const l = await readLayout(p);
    try {
      assertFits(l, what);
      return l;
    } catch (e) {
      if (Date.now() > deadline) throw e;
    }
    await new Promise((r) => setTimeout(r, 20));  // the next look at the layout, not a wait for the page
  }
}

// The screen with its border (two cells at each side, one cell above and below) is the largest
// that fits its space: whole device pixels for each of the font's pixels from a scale of 2 up,
// a whole number of device pixels a cell below; drawn at the size it is shown, centred on
// whole device pixels; nothing off the page, the status line whole.
function assertFits(l, what) {
  const { ratio, cw, box, area, bar } = l;
  const areaW = area.width * ratio, areaH = area.height * ratio;
  assert.ok(Number.isInteger(cw) && cw >= 1, `${what}: a cell ${cw} device pixels wide`);
  assert.deepEqual(l.canvas, [80 * cw, 50 * cw], what);
  assert.ok(Math.abs(box.width * ratio - 80 * cw) < 0.1 && Math.abs(box.height * ratio - 50 * cw) < 0.1, `${what}: shown at its drawn size`);
  if (cw >= 16) assert.equal(cw % 8, 0, `${what}: whole device pixels from a scale of 2`);
  assert.ok(84 * cw <= areaW && 54 * cw <= areaH, `${what}: cells of ${cw} fit`);
  const next = cw >= 15 ? Math.max(16, cw + 8) : cw + 1;
  assert.ok(84 * next > areaW || 54 * next > areaH, `${what}: cells of ${next} would fit too`);
  const left = (box.x - area.x) * ratio, top = (box.y - area.y) * ratio;
  assert.ok(Math.abs(left - (areaW - 80 * cw) / 2) <= 1 && Math.abs(top - (areaH - 50 * cw) / 2) <= 1, `${what}: centred`);
  // (The box is read in the layout's units of 1/64 CSS pixel.)
  for (const at of [box.x, box.y]) assert.ok(Math.abs(at * ratio - Math.round(at * ratio)) < 0.1, `${what}: on whole device pixels`);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= l.window[0] && box.y + box.height <= l.window[1], `${what}: on the page`);
  assert.ok(bar.y >= box.y + box.height && bar.y + bar.height <= l.window[1] + 0.5, `${what}: the status line below the screen, whole`);
}

const WINDOWS = [
  // [width, height, device pixel ratio, a phone or tablet, the cell width expected where it is known]
  [1024, 768, 1, false], [1366, 768, 1, false, 13], [1280, 720, 1, false], [3840, 2160, 1, false, 32],
  [2000, 1400, 1, false, 16], [700, 300, 1, false], [1024, 768, 2, false, 24], [390, 844, 3, true], [844, 390, 3, true],
];

test('the screen takes the largest size that fits the window, crisp; pictures kept', async () => {
  for (const [width, height, ratio, phone, expected] of WINDOWS) {
    const what = `${width}x${height} at ${ratio}`;
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio, isMobile: phone, hasTouch: phone });
    const p = await context.newPage();
    await p.addInitScript(s.testHooks);
    await p.goto(server.url);
    await p.waitForFunction(() => window.kelvoranFirstScreenMs !== undefined, null, { timeout: s.DEADLINE_MS });
    const l = await fittedLayout(p, what);
    if (expected) assert.equal(l.cw, expected, what);
    // Every cell read back as its glyph in its two colours: nothing smeared between pixels
    // (where a cell has a device pixel for each of the font's, at least).
    if (l.cw >= 8) {
      await s.waitForText(p, 'Press SPACEBAR');
      const cells = await s.readScreen(p);
      assert.deepEqual(cells[4][17], { code: 201, fg: 9, bg: 0 }, what);
      assert.deepEqual(cells[5][27], { code: 'K'.charCodeAt(0), fg: 15, bg: 0 }, what);
    }
    if (width === 1366 || width === 3840 || phone) await s.keepScreenshot(p, `title-${width}x${height}.png`);
    await context.close();
  }
});

test('a window resized or zoomed lays the screen out again', async () => {
  for (const [width, height] of [[2000, 1400], [700, 300], [1024, 768]]) {
    await page.setViewportSize({ width, height });
    await fittedLayout(page, `${width}x${height}`);
  }
  // Browser zoom at 125 % and 200 %: fewer CSS pixels, more device pixels to each.
  const cdp = await page.context().newCDPSession(page);
  for (const zoom of [1.25, 2]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: Math.round(1366 / zoom), height: Math.round(768 / zoom), deviceScaleFactor: zoom, mobile: false });
    const l = await fittedLayout(page, `zoom ${zoom}`);
    assert.equal(l.ratio, zoom);
  }
  await cdp.send('Emulation.clearDeviceMetricsOverride');
  await cdp.detach();
  await page.setViewportSize({ width: 1024, height: 768 });
});

test('with less motion asked for, the title stays steady; it blinks again when that is withdrawn', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, reducedMotion: 'reduce' });
  const p = await context.newPage();
  await p.goto(server.url);
  await s.waitForText(p, 'Press SPACEBAR');
  const title = (rows) => rows[14].slice(28, 36);
  // Two changes of the clock's second: well over a blink's phase of 267 ms, every read shows it.
  const seconds = new Set();
  await s.waitForScreen(p, (rows) => {
    assert.equal(title(rows), 'KELVORAN', 'the title hidden with less motion');
    if (/^\d\d:\d\d:\d\d$/.test(rows[18].trim())) seconds.add(rows[18].trim());
    return seconds.size >= 3;
  }, 'the clock moving on twice');
  await p.emulateMedia({ reducedMotion: 'no-preference' });
  await s.waitForScreen(p, (rows) => title(rows) === '        ', 'the title blinking again');
  await context.close();
});

test('the full-screen control puts the page in full screen and takes it out, the screen keeping the focus', async () => {
  const p = await s.openPage(browser, server.url);
  for (const [label, full] of [['Full screen', true], ['Leave full screen', false]]) {
    await p.getByRole('button', { name: label, exact: true }).click();
    await p.waitForFunction((want) => (document.fullscreenElement !== null) === want, full, { timeout: s.DEADLINE_MS });
    await p.waitForFunction(() => document.activeElement.id === 'screen', null, { timeout: s.DEADLINE_MS });
  }
  await p.close();
});

test('a high-contrast theme leaves the screen, its border and its invisible text as they are', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, forcedColors: 'active' });
  const p = await context.newPage();
  await p.goto(server.url);
  await s.waitForText(p, 'Press SPACEBAR');
  const colours = await p.evaluate(() => ({
    border: getComputedStyle(document.body).backgroundColor,
    text: getComputedStyle(document.querySelector('#text div')).color,
  }));
  assert.deepEqual(colours, { border: 'rgb(0, 0, 0)', text: 'rgba(0, 0, 0, 0)' });
  await context.close();
});
