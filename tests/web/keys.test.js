// The page's key events as the program's key codes (character | scan code << 8), the same as
// the terminal build's decoder gives for the same keys; the break keys; keys the program never
// sees.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support');

let server, browser, page;
s.shareBrowser({ withPage: true }, (it) => ({ server, browser, page } = it));

const key = (character, scan) => character | (scan << 8);
const CASES = [
  // [what, event, key code]
  ['a', { key: 'a', code: 'KeyA' }, key(97, 30)],
  ['Shift+A', { key: 'A', code: 'KeyA', shiftKey: true }, key(65, 30)],
  ['7', { key: '7', code: 'Digit7' }, key(55, 8)],
  ['/', { key: '/', code: 'Slash' }, key(47, 53)],
  ['Space', { key: ' ', code: 'Space' }, key(32, 57)],
  ['é (code page 437 130)', { key: 'é', code: 'KeyE' }, 130],
  ['€ (not in code page 437)', { key: '€', code: 'KeyE' }, null],
  ['Enter', { key: 'Enter', code: 'Enter' }, key(13, 28)],
  ['Backspace', { key: 'Backspace', code: 'Backspace' }, key(8, 14)],
  ['Tab', { key: 'Tab', code: 'Tab' }, key(9, 15)],
  ['Shift+Tab', { key: 'Tab', code: 'Tab', shiftKey: true }, key(0, 15)],
  ['Esc', { key: 'Escape', code: 'Escape' }, key(27, 1)],
  ['Left Arrow', { key: 'ArrowLeft', code: 'ArrowLeft' }, key(0, 75)],
  ['Right Arrow', { key: 'ArrowRight', code: 'ArrowRight' }, key(0, 77)],
  ['Up Arrow', { key: 'ArrowUp', code: 'ArrowUp' }, key(0, 72)],
  ['Home', { key: 'Home', code: 'Home' }, key(0, 71)],
  ['End', { key: 'End', code: 'End' }, key(0, 79)],
  ['Page Down', { key: 'PageDown', code: 'PageDown' }, key(0, 81)],
  ['Insert', { key: 'Insert', code: 'Insert' }, key(0, 82)],
  ['Delete', { key: 'Delete', code: 'Delete' }, key(0, 83)],
  ['F1', { key: 'F1', code: 'F1' }, key(0, 59)],
  ['F10', { key: 'F10', code: 'F10' }, key(0, 68)],
  ['F12', { key: 'F12', code: 'F12' }, key(0, 134)],
  ['Ctrl+A', { key: 'a', code: 'KeyA', ctrlKey: true }, key(1, 30)],
  ['Ctrl+C', { key: 'c', code: 'KeyC', ctrlKey: true }, key(3, 46)],
  ['Ctrl+Z', { key: 'z', code: 'KeyZ', ctrlKey: true }, key(26, 44)],
  ['Ctrl+[', { key: '[', code: 'BracketLeft', ctrlKey: true }, key(27, 1)],
  ['Ctrl+]', { key: ']', code: 'BracketRight', ctrlKey: true }, 29],
  ['Ctrl+Space', { key: ' ', code: 'Space', ctrlKey: true }, key(0, 3)],
  ['Alt+X', { key: 'x', code: 'KeyX', altKey: true }, key(0, 45)],
  ['Alt+1', { key: '1', code: 'Digit1', altKey: true }, key(0, 120)],
  ['Alt+0', { key: '0', code: 'Digit0', altKey: true }, key(0, 129)],
  ['AltGr+@ (Ctrl+Alt)', { key: '@', code: 'KeyQ', ctrlKey: true, altKey: true }, key(64, 3)],
  ['Ctrl+Pause', { key: 'Pause', code: 'Pause', ctrlKey: true }, 'break'],
  ['Ctrl+Break (Chromium calls it Cancel)', { key: 'Cancel', code: 'Pause', ctrlKey: true }, 'break'],
  ['Ctrl+\\', { key: '\\', code: 'Backslash', ctrlKey: true }, 'break'],
  ['Shift alone', { key: 'Shift', code: 'ShiftLeft', shiftKey: true }, null],
  ['Pause without Ctrl', { key: 'Pause', code: 'Pause' }, null],
];

test('key events give the key codes the terminal build gives', async () => {
  const got = await page.evaluate((cases) => cases.map(([, event]) => Kelvoran.keys.translate(
    { key: event.key, code: event.code, ctrlKey: !!event.ctrlKey, altKey: !!event.altKey, shiftKey: !!event.shiftKey })), CASES);
  CASES.forEach(([what, , expected], i) => assert.equal(got[i], expected, what));
});

// Whether the page cancels each key event it is given on the screen (and so keeps it from the
// browser).
async function cancelled(p, events) {
  return p.evaluate((list) => list.map((event) => {
    const e = new KeyboardEvent('keydown', { ...event, bubbles: true, cancelable: true });
    document.getElementById('screen').dispatchEvent(e);
    return e.defaultPrevented;
  }), events);
}

test('the browser keeps the shortcuts the program never reads; the program keeps its keys', async () => {
  const BROWSER = [
    ['F5', { key: 'F5', code: 'F5' }], ['Ctrl+R', { key: 'r', code: 'KeyR', ctrlKey: true }],
    ['Ctrl+Shift+R', { key: 'R', code: 'KeyR', ctrlKey: true, shiftKey: true }],
    ['Ctrl+L', { key: 'l', code: 'KeyL', ctrlKey: true }], ['Alt+D', { key: 'd', code: 'KeyD', altKey: true }],
    ['Ctrl+T', { key: 't', code: 'KeyT', ctrlKey: true }], ['Ctrl+W', { key: 'w', code: 'KeyW', ctrlKey: true }],
    ['Ctrl+N', { key: 'n', code: 'KeyN', ctrlKey: true }], ['Ctrl+Tab', { key: 'Tab', code: 'Tab', ctrlKey: true }],
    ['Ctrl+Page Down', { key: 'PageDown', code: 'PageDown', ctrlKey: true }],
    ['F11', { key: 'F11', code: 'F11' }], ['F12', { key: 'F12', code: 'F12' }],
    ['Ctrl+Shift+I', { key: 'I', code: 'KeyI', ctrlKey: true, shiftKey: true }],
    ['Alt+Left', { key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }],
    ['Alt+Right', { key: 'ArrowRight', code: 'ArrowRight', altKey: true }], ['Ctrl+H', { key: 'h', code: 'KeyH', ctrlKey: true }],
    ['Ctrl+F', { key: 'f', code: 'KeyF', ctrlKey: true }], ['Ctrl+-', { key: '-', code: 'Minus', ctrlKey: true }],
    ['Ctrl+=', { key: '=', code: 'Equal', ctrlKey: true }], ['Ctrl+0', { key: '0', code: 'Digit0', ctrlKey: true }],
    ['Ctrl+V (the paste)', { key: 'v', code: 'KeyV', ctrlKey: true }],
  ];
  const PROGRAM = [
    ['a', { key: 'a', code: 'KeyA' }], ['Tab', { key: 'Tab', code: 'Tab' }], ['Esc', { key: 'Escape', code: 'Escape' }],
    ['Left Arrow', { key: 'ArrowLeft', code: 'ArrowLeft' }], ['F1', { key: 'F1', code: 'F1' }],
    ['Ctrl+C with nothing selected', { key: 'c', code: 'KeyC', ctrlKey: true }],
    ['Ctrl+G', { key: 'g', code: 'KeyG', ctrlKey: true }], ['Alt+1', { key: '1', code: 'Digit1', altKey: true }],
  ];
  const got = await cancelled(page, [...BROWSER, ...PROGRAM].map(([, e]) => e));
  BROWSER.forEach(([what], i) => assert.equal(got[i], false, `${what} cancelled`));
  PROGRAM.forEach(([what], i) => assert.equal(got[BROWSER.length + i], true, `${what} left to the browser`));
});

test('F6 moves the focus out, keys then stay out of the program, a click brings it back; the ring shows where it is', async () => {
  const p = await s.openPage(browser, server.url);
  await s.waitForText(p, 'Press SPACEBAR');
  const focus = () => p.evaluate(() => ({ id: document.activeElement.id, ring: getComputedStyle(document.getElementById('ring')).outlineStyle }));
  assert.deepEqual(await focus(), { id: 'screen', ring: 'solid' });
  await p.keyboard.press('F6');
  const out = await focus();
  assert.notEqual(out.id, 'screen');
  assert.notEqual(out.ring, 'solid');
  await p.waitForFunction(() => document.getElementById('status').textContent.startsWith('Click the screen'), null, { timeout: s.DEADLINE_MS });
  // X would end the program, were it heard.
  await p.keyboard.press('Shift+X');
  await p.locator('#screen').click();
  assert.deepEqual(await focus(), { id: 'screen', ring: 'solid' });
  assert.match(await s.statusLine(p), /^Type to start/);
  await p.keyboard.press('Space');
  await s.waitForText(p, 'MONTH?');
  assert.equal(await s.statusLine(p), '');  // once the user has typed, the line steps aside
  await p.close();
});
