// The site as it is put up and kept: a reload without the network after one visit, the next
// build taken on the next visit and kept in its stead, the single file run from a folder of
// its own, and the page's calls as the program makes them and the page answers them.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const s = require('./support');

const ROOT = path.resolve(__dirname, '../..');

let browser;
s.shareBrowser({}, (it) => ({ browser } = it));

// A page of its own browser context (its own service workers and caches), the tests' hooks in.
async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  await page.addInitScript(s.testHooks);
  return page;
}

// Once the page's service worker controls it and has kept the build.
async function kept(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: s.DEADLINE_MS });
  return page.evaluate(() => caches.keys());
}

async function until(condition, what) {
  const deadline = Date.now() + s.DEADLINE_MS;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));  // the next look, not a wait for the result
  }
}

async function reachesNetwork(page) {
  return page.evaluate(() => fetch(`never-kept-${Date.now()}.txt`).then(() => true, () => false));
}

function copyOfSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-site-'));
  fs.cpSync(s.SITE, dir, { recursive: true });
  return dir;
}

// What the service worker keeps, in the order make web gives the site's parts.
function siteFiles(dir) {
  const worker = fs.readFileSync(path.join(dir, 'service-worker.js'), 'utf8');
  return { version: /const VERSION = '(\w+)'/.exec(worker)[1], files: JSON.parse(/const FILES = (\[.*\]);/.exec(worker)[1]) };
}

test('after one visit the page reloads without the network, and the program runs', async () => {
  const server = await s.serve();
  const page = await freshPage();
  try {
    await page.goto(server.url);
    await s.waitForText(page, 'Press SPACEBAR');
    const caches = await kept(page);
    assert.deepEqual(caches, [`kelvoran-${siteFiles(s.SITE).version}`]);
    server.offline(true);
    assert.equal(await reachesNetwork(page), false);
    await page.reload();
    await s.waitForText(page, 'Press SPACEBAR');
    await page.keyboard.press('Space');
    await s.waitForText(page, 'MONTH?');
  } finally {
    await page.context().close();
    await server.close();
  }
});

test('the first visit after a new build runs it, and its worker keeps it in place of the old', async () => {
  const dir = copyOfSite();
  const server = await s.serve({}, dir);
  const page = await freshPage();
  let source;
  try {
    await page.goto(server.url);
    await s.waitForText(page, 'Press SPACEBAR');
    const old = siteFiles(dir);
    await kept(page);
    // The next build, put together as make web does, with one change to its page.
    source = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-next-')), 'index.html');
    fs.writeFileSync(source, fs.readFileSync(path.join(ROOT, 'web/page/index.html'), 'utf8')
      .replace('<title>Kelvoran</title>', '<title>Kelvoran, the next build</title>'));
    execFileSync(path.join(ROOT, 'scripts/web-site'), [
      dir, path.join(ROOT, 'web/page/service_worker.js'), path.join(ROOT, 'web/page/single_file.js'), source,
      ...old.files.slice(1).map((f) => path.join(s.SITE, f))]);
    const next = siteFiles(dir);
    assert.notEqual(next.version, old.version);

    await page.reload();
    assert.equal(await page.title(), 'Kelvoran, the next build');
    await until(async () => JSON.stringify(await page.evaluate(() => caches.keys())) === JSON.stringify([`kelvoran-${next.version}`]),
                'the next build kept in place of the old');
    server.offline(true);
    await page.reload();
    assert.equal(await page.title(), 'Kelvoran, the next build');
    await s.waitForText(page, 'Press SPACEBAR');
  } finally {
    await page.context().close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
    if (source) fs.rmSync(path.dirname(source), { recursive: true, force: true });
  }
});

test('the single file, alone in a folder and opened from disk, runs the program; its size', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-one-'));
  const file = path.join(dir, 'kelvoran.html');
  fs.copyFileSync(path.join(s.SITE, 'kelvoran.html'), file);
  const bytes = fs.readFileSync(file);
  assert.ok(bytes.length <= 650 * 1024, `${bytes.length} B`);
  assert.ok(zlib.gzipSync(bytes, { level: 9 }).length <= 200 * 1024, 'gzipped');
  const page = await freshPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  try {
    await page.goto(`file://${file}`);
    await s.waitForText(page, 'Press SPACEBAR');
    await page.keyboard.press('Space');
    await s.waitForText(page, 'MONTH?');
    await page.keyboard.type('7\r4\r1776\r12\r25\r2026\r');
    await s.waitForText(page, 'KELVORAN:    91484');
    assert.deepEqual(requests, [`file://${file}`]);
  } finally {
    await page.context().close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the program calls in Module.page exactly what the page offers, with the arguments declared', async () => {
  const program = fs.readFileSync(path.join(s.SITE, 'kelvoran.js'), 'utf8');
  const called = [...new Set([...program.matchAll(/Module\.page\.([A-Za-z.]+)\(/g)].map((m) => m[1]))].sort();
  const server = await s.serve();
  const page = await freshPage();
  try {
    await page.goto(server.url);
    const { declared, offered } = await page.evaluate(() => {
      const find = (name) => name.split('.').reduce((o, k) => (o ? o[k] : undefined), Module.page);
      const calls = Kelvoran.facts.page;
      return {
        declared: Object.keys(calls),
        offered: Object.entries(calls).map(([name, call]) => [name, typeof find(name) === 'function' && find(name).length === call.arguments.length]),
      };
    });
    assert.deepEqual(called, [...declared].sort());
    for (const [name, ok] of offered) assert.ok(ok, `Module.page.${name} with its declared arguments`);
  } finally {
    await page.context().close();
    await server.close();
  }
});
