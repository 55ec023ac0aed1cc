// What the browser tests share: a local static server for the site, Debian's chromium through
// playwright-core, the screen read back from the canvas's pixels (each cell's glyph matched
// against the glyph table, its two colours against the palette), and waits for a condition
// with a generous deadline. The screen's readers and waits serve puppeteer's pages too.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { before, after } = require('node:test');
const { chromium } = require('playwright-core');

const SITE = process.env.KELVORAN_SITE || path.resolve(__dirname, '../../build/web');
const ARTEFACTS = process.env.KELVORAN_ARTEFACTS || path.resolve(__dirname, '../../build/web-test-artefacts');
const DEADLINE_MS = 20000;

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };

// Serves the site (or `root`) from a free port on the loopback; `routes` may answer some paths
// itself. `offline(true)` cuts every request off, as a lost network does.
async function serve(routes = {}, root = SITE) {
  let cut = false;
  const server = http.createServer((req, res) => {
    if (cut) return req.socket.destroy();
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    if (routes[name]) return routes[name](req, res);
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root) || !fs.existsSync(file)) {
      res.writeHead(404);
      return res.end('not found');
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    offline: (on) => { cut = on; if (on) server.closeAllConnections(); },
    close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); },
  };
}

// Debian's chromium: /usr/bin/chromium, or the one on PATH.
function chromiumPath() {
  if (process.env.KELVORAN_CHROMIUM) return process.env.KELVORAN_CHROMIUM;
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// `sound`: Chromium's new headless mode, the whole browser, which plays to the PulseAudio server
// that `env.PULSE_SERVER` names (the old headless mode plays nothing). `cores`: the browser and
// every process it starts held to these CPU cores.
async function launch({ sound = false, env = {}, cores = null } = {}) {
  const args = ['--no-sandbox', '--autoplay-policy=user-gesture-required'];
  if (sound) args.push('--headless=new');
  const executablePath = cores ? heldTo(cores) : chromiumPath();
  return chromium.launch({ executablePath, headless: !sound, args, env: { ...process.env, ...env } });
}

// A chromium that starts held to `cores`, in a folder removed when the tests end.
let held;
function heldTo(cores) {
  if (!held) {
    held = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-chromium-'));
    process.on('exit', () => fs.rmSync(held, { recursive: true, force: true }));
  }
  const wrapper = path.join(held, `chromium-${cores.join('-')}`);
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cores.join(',')} ${chromiumPath()} "$@"\n`, { mode: 0o755 });
  return wrapper;
}

// What the tests watch that the page itself does not keep: the time of its first drawing on
// the canvas (window.kelvoranFirstScreenMs). Put in each page before its own scripts run.
function testHooks() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.kelvoranFirstScreenMs === undefined) window.kelvoranFirstScreenMs = performance.now();
    return put.apply(this, args);
  };
}

// Opens the page and waits until the program has drawn its first screen.
async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  await page.addInitScript(testHooks);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(url);
  await page.waitForFunction(() => window.kelvoranFirstScreenMs !== undefined, null, { timeout: DEADLINE_MS });
  page.errors = errors;
  return page;
}

// The screen as drawn: 25 rows of 80 cells { code, fg, bg } read from the canvas and the
// blinking characters' layer over it, at whatever size they are drawn: each of the font's pixels read at the first device pixel that shows it. A
// cell whose pixels are one colour has no foreground (fg null): a blank, or a full block.
async function readScreen(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const cw = canvas.width / 80, ch = canvas.height / 25;
    const full = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    // The blinking characters' layer over it, where it shows now.
    const layer = document.getElementById('blink');
    if (layer && !layer.hidden && getComputedStyle(layer).opacity !== '0') {
      const left = Math.round((parseFloat(layer.style.left) * 80) / 100), top = Math.round((parseFloat(layer.style.top) * 25) / 100);
      const over = new Uint32Array(layer.getContext('2d').getImageData(0, 0, layer.width, layer.height).data.buffer);
      for (let y = 0; y < layer.height; ++y) {
        for (let x = 0; x < layer.width; ++x) {
          const p = over[y * layer.width + x];
          if (p >>> 24) full[(top * ch + y) * canvas.width + left * cw + x] = p;
        }
      }
    }
    const xs = Array.from({ length: 8 }, (_, x) => Math.ceil((x * cw) / 8));
    const ys = Array.from({ length: 16 }, (_, y) => Math.ceil((y * ch) / 16));
    // The picture at the font's own size, one pixel for each of the font's.
    const data = new Uint32Array(640 * 400);
    for (let row = 0; row < 25; ++row) for (let col = 0; col < 80; ++col) {
      for (let y = 0; y < 16; ++y) for (let x = 0; x < 8; ++x) {
        data[(row * 16 + y) * 640 + col * 8 + x] = full[(row * ch + ys[y]) * canvas.width + col * cw + xs[x]];
      }
    }
    const glyphs = Uint8Array.from(atob(Kelvoran.glyphs), (c) => c.charCodeAt(0));
    const byPattern = new Map();
    const order = [32, ...Array.from({ length: 256 }, (_, i) => i)];
    for (const code of order) {
      const key = glyphs.subarray(code * 16, code * 16 + 16).join(',');
      if (!byPattern.has(key)) byPattern.set(key, code);
    }
    const palette = Kelvoran.facts.palette.map(([r, g, b]) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0);
    const colour = (p) => palette.indexOf(p >>> 0);
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      const cells = [];
      for (let col = 0; col < 80; ++col) {
        const at = row * 16 * 640 + col * 8;
        const colours = new Set();
        for (let y = 0; y < 16; ++y) for (let x = 0; x < 8; ++x) colours.add(data[at + y * 640 + x] >>> 0);
        const [a, b] = [...colours];
        let cell = { code: -1, fg: null, bg: colour(a) };
        const pattern = (on) => {
          const bytes = [];
          for (let y = 0; y < 16; ++y) {
            let bits = 0;
            for (let x = 0; x < 8; ++x) if ((data[at + y * 640 + x] >>> 0) === on) bits |= 0x80 >> x;
            bytes.push(bits);
          }
          return bytes.join(',');
        };
        if (colours.size === 1) {
          cell = { code: 32, fg: null, bg: colour(a) };
        } else if (colours.size === 2) {
          for (const [on, off] of [[a, b], [b, a]]) {
            const code = byPattern.get(pattern(on));
            if (code !== undefined) {
              cell = { code, fg: colour(on), bg: colour(off) };
              break;
            }
          }
        }
        cells.push(cell);
      }
      rows.push(cells);
    }
    return rows;
  });
}

// The text of each row (code page 437 shown as Unicode; a cell that matches no glyph as '?').
async function screenText(page) {
  const cp437 = await page.evaluate(() => Kelvoran.facts.cp437);
  const rows = await readScreen(page);
  return rows.map((cells) => cells.map((c) => (c.code < 0 ? '?' : String.fromCodePoint(cp437[c.code]))).join(''));
}

// Waits until `condition(text rows)` holds, reading the screen again and again.
async function waitForScreen(page, condition, what) {
  const deadline = Date.now() + DEADLINE_MS;
  let rows = [];
  for (;;) {
    rows = await screenText(page);
    if (condition(rows)) return rows;
    if (Date.now() > deadline) throw new Error(`the screen never showed ${what}:\n${rows.join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));  // the next poll of the screen, not a wait for the program
  }
}

async function waitForText(page, text) {
  return waitForScreen(page, (rows) => rows.some((r) => r.includes(text)), JSON.stringify(text));
}

async function statusLine(page) {
  return page.evaluate(() => document.getElementById('status').textContent);
}

// A picture of the screen and a strip of the border around it into the artefacts folder.
async function keepScreenshot(page, name) {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  const file = path.join(ARTEFACTS, name);
  const box = await page.locator('#screen').boundingBox();
  const margin = Math.min(24, box.x, box.y);
  await page.screenshot({ path: file, clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin } });
  return file;
}

// The server and browser a test file shares, and a page open on them where asked: started
// before its tests, closed after them; `take` receives them once they are up.
function shareBrowser({ routes = {}, withPage = false } = {}, take) {
  let server, browser;
  before(async () => {
    server = await serve(routes);
    browser = await launch();
    take({ server, browser, page: withPage ? await openPage(browser, server.url) : undefined });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
}

module.exports = {
  SITE, ARTEFACTS, DEADLINE_MS, testHooks, serve, launch, openPage, readScreen, screenText, waitForScreen, waitForText,
  statusLine, keepScreenshot, shareBrowser,
};
