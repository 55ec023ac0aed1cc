// The program's flow in the page: two dates typed and pasted, the menu, the ends (D, X, an
// error stop, a break) with the page's offer to start again, the line editor's keys, and a
// page that cannot start, each way it can fail.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');

let server, browser;
s.shareBrowser({}, (it) => ({ server, browser } = it));

async function calculator() {
  const page = await s.openPage(browser, server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');
  await s.waitForText(page, 'MONTH?');
  return page;
}

const RESULTS = ['7 / 4 / 1776   (THURSDAY)', 'DAY OF THE YEAR:    186', '12 / 25 / 2026   (FRIDAY)',
                 'DAY OF THE YEAR:    359', 'KELVORAN:    91484', '<R>estart  <D>os Prompt'];

function assertResults(rows) {
  for (const text of RESULTS) assert.ok(rows.some((r) => r.includes(text)), `${text} missing:\n${rows.join('\n')}`);
}

test('Space, then 7/4/1776 and 12/25/2026 typed: THURSDAY, FRIDAY, 186, 359 and 91484; a picture kept', async () => {
  const page = await calculator();
  await page.keyboard.type('7\r4\r1776\r12\r25\r2026\r');
  assertResults(await s.waitForText(page, '<R>estart'));
  const cells = await s.readScreen(page);
  const row = cells.findIndex((r) => r.map((c) => String.fromCharCode(c.code)).join('').includes('THURSDAY'));
  assert.equal(cells[row][18].fg, 15);  // white on blue, the border green
  assert.equal(cells[row][18].bg, 1);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 170, 0)');
  await s.keepScreenshot(page, 'result.png');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a paste of both dates is typed, its line ends as Enter', async () => {
  const page = await calculator();
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '7\r\n4\r\n1776\n12\n25\r2026\r\n');
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  assertResults(await s.waitForText(page, '<R>estart'));
  await page.close();
});

test('R at the menu goes back to the title screen', async () => {
  const page = await calculator();
  await page.keyboard.type('1\r1\r2000\r1\r2\r2000\r');
  await s.waitForText(page, '<R>estart');
  await page.keyboard.press('r');
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Space');
  await s.waitForText(page, 'MONTH?');
  await page.close();
});

const ENDED = 'The program has ended. Press Enter to start again.';

test('every end leaves its last screen, and the page offers to start again', async (t) => {
  const ends = [
    // D clears the screen in the colours last set before it stops.
    { name: 'D at the menu', keys: async (p) => { await p.keyboard.type('1\r1\r2000\r1\r2\r2000\r'); await s.waitForText(p, '<R>estart'); await p.keyboard.press('d'); },
      shows: (rows, cells) => rows.slice(1).every((r) => r.trim() === '') && cells.every((r) => r.every((c) => c.bg === 1)) },
    { name: 'an error stop (1E39 overflows)', keys: (p) => p.keyboard.type('1E39\r'), shows: (rows) => rows.some((r) => /^Error 6 +at pgm-ctr: \d+/.test(r)) },
    { name: 'Ctrl+Pause while a number is typed', keys: async (p) => { await p.keyboard.type('12'); await s.waitForText(p, 'MONTH? 12'); await p.keyboard.press('Control+Pause'); },
      shows: (rows) => rows.some((r) => r.startsWith('MONTH? 12')) },
    { name: 'Ctrl+\\ while a number is typed', keys: async (p) => { await p.keyboard.type('34'); await s.waitForText(p, 'MONTH? 34'); await p.keyboard.press('Control+Backslash'); },
      shows: (rows) => rows.some((r) => r.startsWith('MONTH? 34')) },
  ];
  for (const end of ends) {
    await t.test(end.name, async () => {
      const page = await calculator();
      await end.keys(page);
      await page.waitForFunction((text) => document.getElementById('status').textContent === text, ENDED, { timeout: s.DEADLINE_MS });
      const rows = await s.screenText(page);
      assert.ok(end.shows(rows, await s.readScreen(page)), `not the last screen:\n${rows.join('\n')}`);
      // The cursor stands where the program left it, shown, as a shell would find it.
      assert.equal(await page.evaluate(() => Kelvoran.screen.cursor().visible), true);
      await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
      await page.waitForFunction(() => window.kelvoranFirstScreenMs !== undefined, null, { timeout: s.DEADLINE_MS });
      await s.waitForText(page, 'Press SPACEBAR');  // started again
      await page.close();
    });
  }
});

test('X on the title screen ends the program', async () => {
  const page = await s.openPage(browser, server.url);
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('Shift+X');
  await page.waitForFunction((text) => document.getElementById('status').textContent === text, ENDED, { timeout: s.DEADLINE_MS });
  await page.close();
});

test('the line editor hears the keys the terminal build knows', async () => {
  const page = await calculator();
  const line = async () => (await s.screenText(page)).find((r) => r.includes('MONTH?'));
  // Ctrl+C is the character 3, shown as its glyph; an extended key appends a blank.
  await page.keyboard.type('5');
  await page.keyboard.press('Control+c');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.type('7');
  await s.waitForScreen(page, (rows) => rows.some((r) => r.includes('MONTH? 5♥ 7')), 'MONTH? 5♥ 7');
  // Left Arrow and Backspace erase one character each, Esc the whole line.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Backspace');
  await s.waitForScreen(page, (rows) => rows.some((r) => r.includes('MONTH? 5♥ ') && !r.includes('MONTH? 5♥ 7')), 'two erased');
  await page.keyboard.press('Escape');
  await s.waitForScreen(page, (rows) => rows.some((r) => r.trimEnd().endsWith('MONTH?')), 'the line erased');
  // Tab moves to the next tab column; Enter takes the line: it holds no number, so 0.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await s.waitForText(page, 'DAY');
  assert.match(await line(), /MONTH\?\s*$/);
  await page.close();
});

// A wasm module that compiles but asks for a function the program's script does not give.
const FOREIGN_WASM = Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00,
                                  0x02, 0x08, 0x01, 0x01, 0x61, 0x02, 0x7a, 0x7a, 0x00, 0x00]);

test('each way the page can fail to start says so in words, with what to do', async (t) => {
  const wasm = fs.readFileSync(path.join(s.SITE, 'kelvoran.wasm'));
  const FAILURES = [
    // [what, how it is made to fail, the words]
    ['the wasm not found', (p) => p.route('**/kelvoran.wasm', (r) => r.fulfill({ status: 404, body: 'not here' })),
     /its program \(kelvoran\.wasm\) could not be downloaded .*Check the connection and reload the page\.$/],
    ['the wasm\'s fetch cut off', (p) => p.route('**/kelvoran.wasm', (r) => r.abort('connectionreset')),
     /its program \(kelvoran\.wasm\) could not be downloaded .*Check the connection and reload the page\.$/],
    ['the wasm cut short', (p) => p.route('**/kelvoran.wasm', (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: wasm.subarray(0, 4096) })),
     /arrived damaged or cut short and does not compile\. Reload the page/],
    ['a wasm of another build', (p) => p.route('**/kelvoran.wasm', (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: FOREIGN_WASM })),
     /kelvoran\.js and kelvoran\.wasm on the site come from different builds\. Reload the page/],
    ['the font not loading', (p) => p.route('**/glyphs.js', (r) => r.abort('failed')),
     /its font \(glyphs\.js\) did not load\. Check the connection and reload the page\.$/],
    ['a script of the page not loading', (p) => p.route('**/keys.js', (r) => r.fulfill({ status: 404, body: '' })),
     /its script keys\.js did not load\. Check the connection and reload the page\.$/],
    ['the program\'s script not loading', (p) => p.route('**/kelvoran.js', (r) => r.abort('failed')),
     /its script kelvoran\.js did not load\. Check the connection and reload the page\.$/],
    ['the program\'s script cut short', (p) => p.route('**/kelvoran.js', async (r) => {
      const whole = await (await r.fetch()).text();
      await r.fulfill({ status: 200, contentType: 'text/javascript', body: whole.slice(0, 5000) });
    }), /its script kelvoran\.js arrived broken \(.*\)\. Reload the page; if it happens again, the site holds a broken copy\.$/],
    ['a browser without WebAssembly', (p) => p.addInitScript(() => { delete window.WebAssembly; }),
     /this browser has no WebAssembly .*Use a current Firefox, Chrome, Edge or Safari/],
  ];
  for (const [what, fail, words] of FAILURES) {
    await t.test(what, async () => {
      const page = await browser.newPage();
      await fail(page);
      await page.goto(server.url);
      await page.waitForFunction(() => document.getElementById('status').className === 'error', null, { timeout: s.DEADLINE_MS });
      assert.match(await s.statusLine(page), /^Kelvoran could not start: /);
      assert.match(await s.statusLine(page), words);
      await page.close();
    });
  }
  await t.test('the site opened from disk', async () => {
    const page = await browser.newPage();
    await page.goto(`file://${path.join(s.SITE, 'index.html')}`);
    await page.waitForFunction(() => document.getElementById('status').className === 'error', null, { timeout: s.DEADLINE_MS });
    assert.match(await s.statusLine(page), /a page opened from a file cannot fetch its program\. Open the single-file build/);
    await page.close();
  });
});
