// The main paths in Debian's firefox-esr, driven by puppeteer-core over WebDriver BiDi: the
// title screen in its colours, a calculation to its result and back to the title, X ending the
// program, an offline reload after one visit, and the single file opened from disk.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const s = require('./support');

const FIREFOX = process.env.KELVORAN_FIREFOX || '/usr/bin/firefox-esr';

let server, browser;
before(async () => {
  server = await s.serve();
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A page in a browser context of its own (its own service workers and caches), open on `url`
// with the program's first screen drawn.
async function openPage(url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  await page.evaluateOnNewDocument(s.testHooks);
  await page.goto(url);
  await page.waitForFunction(() => window.kelvoranFirstScreenMs !== undefined, { timeout: s.DEADLINE_MS });
  return page;
}

async function calculate(page) {
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press(' ');
  await s.waitForText(page, 'MONTH?');
  await page.keyboard.type('7\r4\r1776\r12\r25\r2026\r');
  const rows = await s.waitForText(page, '<R>estart');
  for (const text of ['7 / 4 / 1776   (THURSDAY)', 'DAY OF THE YEAR:    186', '12 / 25 / 2026   (FRIDAY)',
                      'DAY OF THE YEAR:    359', 'KELVORAN:    91484']) {
    assert.ok(rows.some((r) => r.includes(text)), `${text} missing:\n${rows.join('\n')}`);
  }
}

test('Firefox: the title screen in its colours, 7/4/1776 to 12/25/2026 gives 91484, R goes back, X ends', async () => {
  const page = await openPage(server.url);
  await s.waitForText(page, 'Press SPACEBAR to continue or the X Key to EXIT');
  const cells = await s.readScreen(page);
  assert.deepEqual(cells[4][17], { code: 201, fg: 9, bg: 0 });   // the publisher box, light blue
  assert.deepEqual(cells[12][58], { code: 187, fg: 12, bg: 0 });  // the title box, light red
  assert.deepEqual(cells[5][27], { code: 'K'.charCodeAt(0), fg: 15, bg: 0 });
  await calculate(page);
  const result = await s.readScreen(page);
  const row = result.findIndex((r) => r.map((c) => String.fromCharCode(c.code)).join('').includes('THURSDAY'));
  assert.deepEqual([result[row][18].fg, result[row][18].bg], [15, 1]);  // white on blue
  await page.keyboard.press('r');
  await s.waitForText(page, 'Press SPACEBAR');
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('ended'), { timeout: s.DEADLINE_MS });
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('Firefox: after one visit the page reloads without the network', async () => {
  const own = await s.serve();
  const page = await openPage(own.url);
  try {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: s.DEADLINE_MS });
    own.offline(true);
    assert.equal(await page.evaluate(() => fetch(`never-kept-${Date.now()}.txt`).then(() => true, () => false)), false);
    await page.reload();
    await s.waitForText(page, 'Press SPACEBAR');
    await page.keyboard.press(' ');
    await s.waitForText(page, 'MONTH?');
  } finally {
    await page.browserContext().close();
    await own.close();
  }
});

test('Firefox: the single file, alone in a folder and opened from disk, runs the program', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-one-'));
  const file = path.join(dir, 'kelvoran.html');
  fs.copyFileSync(path.join(s.SITE, 'kelvoran.html'), file);
  const page = await openPage(`file://${file}`);
  try {
    await calculate(page);
  } finally {
    await page.browserContext().close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
