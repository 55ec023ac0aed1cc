// The page on a phone: 390 x 844 CSS pixels at a device pixel ratio of 3, touch only. A tap
// gives the hidden typing field the focus (the soft keyboard comes up); what a soft keyboard
// sends, its input events, a committed composition, a deletion, Enter, is typed; the keys row
// gives Esc, the break and Enter; the screen stays on the page with the soft keyboard up.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');

let server, browser;
s.shareBrowser({}, (it) => ({ server, browser } = it));

async function phone({ width = 390, height = 844 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.errors = errors;
  await page.goto(server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  return page;
}

const activeId = (page) => page.evaluate(() => document.activeElement.id);
const rowWith = (text) => (rows) => rows.some((r) => r.includes(text));

// Everything in the window: the screen, the keys row and the whole status line.
async function assertOnThePage(page, what) {
  const l = await page.evaluate(() => {
    const rect = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    const status = document.getElementById('status');
    return { screen: rect('screen'), keys: rect('keys-row'), bar: rect('bar'), w: innerWidth, h: innerHeight,
             statusCut: status.scrollHeight > status.clientHeight + 1, overflow: document.documentElement.scrollWidth > innerWidth };
  });
  for (const name of ['screen', 'keys', 'bar']) {
    const r = l[name];
    assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= l.w + 0.5 && r.y + r.height <= l.h + 0.5, `${what}: the ${name} off the page: ${JSON.stringify(l)}`);
  }
  assert.ok(l.keys.height > 0, `${what}: no keys row`);
  assert.equal(l.statusCut, false, `${what}: the status line cut`);
  assert.equal(l.overflow, false, `${what}: the page wider than the window`);
}

test('a tap brings up the typing field; a soft keyboard types 7/4/1776 and 12/25/2026: 91484; a picture kept', async () => {
  const page = await phone();
  assert.match(await s.statusLine(page), /^Tap the screen for the keyboard/);
  await assertOnThePage(page, 'the title');
  await page.tap('#screen');
  assert.equal(await activeId(page), 'typing');
  // The field is in the page (a soft keyboard needs it) but never seen.
  const field = await page.evaluate(() => {
    const style = getComputedStyle(document.getElementById('typing'));
    return { display: style.display, opacity: style.opacity };
  });
  assert.notEqual(field.display, 'none');
  assert.equal(field.opacity, '0');

  await page.keyboard.insertText(' ');
  await s.waitForText(page, 'MONTH?');
  assert.equal(await s.statusLine(page), '');  // steps aside once the user has typed
  await page.keyboard.insertText('7');
  await page.keyboard.press('Enter');
  // A soft keyboard's Backspace is a deletion in the field.
  await page.keyboard.insertText('45');
  await s.waitForScreen(page, rowWith('DAY  ? 45'), 'DAY  ? 45');
  await page.evaluate(() => {
    const field = document.getElementById('typing');
    field.setSelectionRange(field.value.length - 1, field.value.length);
    document.execCommand('delete');
  });
  await s.waitForScreen(page, (rows) => rows.some((r) => r.trimEnd().endsWith('DAY  ? 4')), 'DAY  ? 4');
  // Enter from the keys row, the field keeping the focus (and the soft keyboard up).
  await page.tap('#keys-row [data-key="enter"]');
  assert.equal(await activeId(page), 'typing');
  // A composition is typed once, when it is committed.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: '17', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.imeSetComposition', { text: '177', selectionStart: 3, selectionEnd: 3 });
  await cdp.send('Input.insertText', { text: '1776' });
  await s.waitForScreen(page, rowWith('YEAR ? 1776'), 'YEAR ? 1776');
  assert.ok((await s.screenText(page)).every((r) => !r.includes('YEAR ? 171')), 'the composition typed as it went');
  await page.keyboard.press('Enter');
  // A line break in the field is Enter.
  await page.keyboard.insertText('12\n25\n2026\n');
  const rows = await s.waitForText(page, 'KELVORAN:    91484');
  for (const text of ['7 / 4 / 1776   (THURSDAY)', '12 / 25 / 2026   (FRIDAY)', '<R>estart']) assert.ok(rowWith(text)(rows), text);
  await assertOnThePage(page, 'the result');
  await s.keepScreenshot(page, 'phone-result.png');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the keys row: Esc erases the line, the break stops, and after the end Enter starts again', async () => {
  const page = await phone();
  await page.tap('#screen');
  await page.keyboard.insertText(' 12');
  await s.waitForScreen(page, rowWith('MONTH? 12'), 'MONTH? 12');
  await page.tap('#keys-row [data-key="escape"]');
  await s.waitForScreen(page, (rows) => rows.some((r) => r.trimEnd().endsWith('MONTH?')), 'the line erased');
  await page.keyboard.insertText('3');
  await s.waitForScreen(page, rowWith('MONTH? 3'), 'MONTH? 3');
  await page.tap('#keys-row [data-key="break"]');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('The program has ended'), null, { timeout: s.DEADLINE_MS });
  await Promise.all([page.waitForNavigation(), page.tap('#keys-row [data-key="enter"]')]);
  await s.waitForText(page, 'Press SPACEBAR');
  await page.context().close();
});

test('with a soft keyboard up the screen stays on the page and the typed row in sight', async () => {
  // The window a soft keyboard leaves, as a phone's browser lays the page out in it.
  for (const [width, height, up] of [[390, 844, 420], [844, 390, 190]]) {
    const what = `${width}x${height}, ${up} high with the keyboard`;
    const page = await phone({ width, height });
    await page.tap('#screen');
    await page.keyboard.insertText(' ');
    await s.waitForText(page, 'MONTH?');
    const rowBefore = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().height / 25);
    await page.setViewportSize({ width, height: up });
    await page.keyboard.insertText('7\n4\n');
    await s.waitForText(page, 'YEAR ?');
    await page.waitForFunction(() => {
      const picture = document.getElementById('picture');
      return document.getElementById('area').getBoundingClientRect().height < innerHeight &&
             Math.abs(document.getElementById('screen').getBoundingClientRect().width * devicePixelRatio - picture.width) < 0.1;
    }, null, { timeout: s.DEADLINE_MS });
    const sight = await page.evaluate(() => {
      const area = document.getElementById('area').getBoundingClientRect();
      const screen = document.getElementById('screen').getBoundingClientRect();
      const row = Kelvoran.screen.cursor().row;
      const rowHeight = screen.height / 25;
      return { top: screen.y + (row - 1) * rowHeight, bottom: screen.y + row * rowHeight, rowHeight, area: area.toJSON(), screen: screen.toJSON() };
    });
    assert.ok(sight.top >= sight.area.y - 0.5 && sight.bottom <= sight.area.y + sight.area.height + 0.5, `${what}: the typed row out of sight: ${JSON.stringify(sight)}`);
    // Rows no smaller than they were, or than 12 CSS pixels where they were larger.
    assert.ok(sight.rowHeight >= Math.min(12, rowBefore) - 0.1, `${what}: rows of ${sight.rowHeight} px, ${rowBefore} px before`);
    assert.ok(sight.screen.x >= 0 && sight.screen.x + sight.screen.width <= width + 0.5, `${what}: the screen wider than the window`);
    fs.mkdirSync(s.ARTEFACTS, { recursive: true });
    await page.screenshot({ path: path.join(s.ARTEFACTS, `phone-keyboard-${width}x${height}.png`) });
    await page.context().close();
  }
});
