// The screen's text in the page: the rows of the text layer over the canvas, read by the
// accessibility tree, found in page, announced line by line in the live region, selected with
// the mouse and copied (Ctrl+C with a selection, Ctrl+Shift+C always).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');

let server, browser, page;
s.shareBrowser({}, (it) => ({ server, browser } = it));

const RESULT = 'KELVORAN:    91484';

// One page at the result, with the clipboard open to it, for all the tests here.
async function resultPage() {
  if (page) return page;
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  page = await context.newPage();
  await page.goto(server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');
  await s.waitForText(page, 'MONTH?');
  await page.keyboard.type('7\r4\r1776\r12\r25\r2026\r');
  await s.waitForText(page, '<R>estart');
  return page;
}

const layerRows = (p) => p.evaluate(() => [...document.querySelectorAll('#text div')].map((d) => d.textContent));

test('the text layer holds the rows as the canvas shows them, cell for cell over it', async () => {
  const p = await resultPage();
  const rows = await layerRows(p);
  assert.equal(rows.length, 25);
  assert.deepEqual(rows, await s.screenText(p));
  // Each row over its row of cells, its text as wide as the 80 cells.
  const boxes = await p.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const range = document.createRange();
    return [...document.querySelectorAll('#text div')].map((d) => {
      range.selectNodeContents(d);
      const text = range.getBoundingClientRect(), r = d.getBoundingClientRect();
      return { dx: r.x - screen.x, dy: r.y - screen.y, w: text.width, h: r.height, cellW: screen.width / 80, cellH: screen.height / 25 };
    });
  });
  boxes.forEach((b, row) => {
    assert.ok(Math.abs(b.dx) < 1 && Math.abs(b.dy - row * b.cellH) < 1, `row ${row + 1} at ${b.dx}, ${b.dy}`);
    assert.ok(Math.abs(b.w - 80 * b.cellW) < 2 && Math.abs(b.h - b.cellH) < 1, `row ${row + 1} ${b.w} x ${b.h}`);
  });
  // Invisible: the canvas is what is seen.
  assert.equal(await p.evaluate(() => getComputedStyle(document.getElementById('text')).color), 'rgba(0, 0, 0, 0)');
});

// The clock's row changes each second with the same runs of text: the layer must follow it.
test('on the title screen the text layer follows the clock, second by second, as the canvas shows it', async () => {
  const p = await s.openPage(browser, server.url);
  await s.waitForText(p, 'Press SPACEBAR');
  const times = new Set();
  const deadline = Date.now() + s.DEADLINE_MS;
  let canvas = [], layer = [];
  while (times.size < 3) {
    [canvas, layer] = [await s.screenText(p), await layerRows(p)];
    // Two reads, so a second may pass between them; the blinking title's row differs in its
    // hidden phase, where the canvas shows blanks and the layer the name.
    const time = canvas[18].trim();
    if (/^\d\d:\d\d:\d\d$/.test(time) && canvas.every((row, i) => i === 14 || row === layer[i])) times.add(time);
    if (Date.now() > deadline) assert.fail(`the layer never followed the clock:\n${layer.join('\n')}\nthe canvas:\n${canvas.join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));  // the next poll of the screen, not a wait for the program
  }
  assert.equal(layer[14].trim().replace(/^\S\s+|\s+\S$/g, ''), 'KELVORAN');
  await p.close();
});

test('a screen reader reads the result, find in page finds it, and the live region announced each new line', async () => {
  const p = await resultPage();
  const cdp = await p.context().newCDPSession(p);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const texts = nodes.filter((n) => !n.ignored && n.role?.value === 'StaticText').map((n) => n.name?.value ?? '');
  for (const text of [RESULT, '7 / 4 / 1776   (THURSDAY)', 'DAY OF THE YEAR:    359']) {
    assert.ok(texts.some((t) => t.includes(text)), `${text} not in the accessibility tree`);
  }
  // The frames' lines are kept from it: a screen reader would name each one.
  const title = await s.openPage(browser, server.url);
  await s.waitForText(title, 'Press SPACEBAR');
  const titleCdp = await title.context().newCDPSession(title);
  const titleTexts = (await titleCdp.send('Accessibility.getFullAXTree')).nodes
    .filter((n) => !n.ignored && n.role?.value === 'StaticText').map((n) => n.name?.value ?? '');
  assert.ok(titleTexts.some((t) => t.includes('KELVORAN CALENDAR WORKS')), 'the title not in the accessibility tree');
  assert.ok(titleTexts.every((t) => !/[\u2500-\u259f]/.test(t)), `frames in the accessibility tree: ${titleTexts.join(' | ')}`);
  await title.close();
  await cdp.detach();
  assert.equal(await p.evaluate((text) => window.find(text), RESULT), true);
  assert.equal(await p.evaluate(() => document.getSelection().toString()), RESULT);
  await p.evaluate(() => document.getSelection().removeAllRanges());
  // Announced politely once the screen has settled, each line once, its runs of blanks as one.
  await p.waitForFunction(() => [...document.getElementById('announce').children].some((c) => c.textContent === 'KELVORAN: 91484'),
                          null, { timeout: s.DEADLINE_MS });
  const live = await p.evaluate(() => {
    const region = document.getElementById('announce');
    return { polite: region.getAttribute('aria-live'), lines: [...region.children].map((c) => c.textContent) };
  });
  assert.equal(live.polite, 'polite');
  for (const line of ['KELVORAN: 91484', '12 / 25 / 2026 (FRIDAY)', '<R>estart <D>os Prompt']) {
    assert.equal(live.lines.filter((l) => l === line).length, 1, `${line} in ${JSON.stringify(live.lines)}`);
  }
});

// Drags the mouse over the cells from one to another ([row, column], from 1) of the screen.
async function select(p, [row, col], [toRow, toCol]) {
  const box = await p.locator('#screen').boundingBox();
  const w = box.width / 80, h = box.height / 25;
  await p.mouse.move(box.x + (col - 1 + 0.1) * w, box.y + (row - 0.5) * h);
  await p.mouse.down();
  await p.mouse.move(box.x + (toCol - 0.1) * w, box.y + (toRow - 0.5) * h, { steps: 5 });
  await p.mouse.up();
}

test('a mouse selection of the result is copied by Ctrl+C; Ctrl+Shift+C copies the selection or the whole screen', async () => {
  const p = await resultPage();
  const rows = await s.screenText(p);
  const row = rows.findIndex((r) => r.includes(RESULT)) + 1;
  const col = rows[row - 1].indexOf(RESULT) + 1;
  await select(p, [row, col], [row, col + RESULT.length - 1]);
  assert.equal(await p.evaluate(() => document.getSelection().toString()), RESULT);
  assert.equal(await p.evaluate(() => document.activeElement.id), 'screen');  // the keys still go to the screen
  await p.evaluate(() => navigator.clipboard.writeText(''));
  await p.keyboard.press('Control+c');
  assert.equal(await p.evaluate(() => navigator.clipboard.readText()), RESULT);
  // The program did not hear it: the menu is still there, the result too.
  assert.ok((await s.screenText(p)).some((r) => r.includes('<R>estart')));

  await p.evaluate(() => navigator.clipboard.writeText(''));
  await p.keyboard.press('Control+Shift+C');
  assert.equal(await p.evaluate(() => navigator.clipboard.readText()), RESULT);
  // Over several rows: each line without the blanks at its end, as a terminal copies.
  const first = rows.findIndex((r) => r.includes('(THURSDAY)')) + 1, last = rows.findIndex((r) => r.includes('YEAR:    186')) + 1;
  const start = rows[first - 1].indexOf('7 / 4') + 1, end = rows[last - 1].indexOf('186') + 3;
  await select(p, [first, start], [last, end]);
  await p.keyboard.press('Control+c');
  const lines = rows.slice(first - 1, last);
  lines[0] = lines[0].slice(start - 1);
  lines[lines.length - 1] = lines[lines.length - 1].slice(0, end);
  assert.ok(lines.length >= 3);
  assert.equal(await p.evaluate(() => navigator.clipboard.readText()), lines.map((l) => l.trimEnd()).join('\n'));
  await p.evaluate(() => document.getSelection().removeAllRanges());
  await p.keyboard.press('Control+Shift+C');
  const whole = await p.evaluate(() => navigator.clipboard.readText());
  assert.deepEqual(whole.split('\n'), (await s.screenText(p)).map((r) => r.trimEnd()).join('\n').replace(/\n+$/, '').split('\n'));
});
