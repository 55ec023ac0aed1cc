// The keyboard: key events and pastes as the PC keyboard's key codes in the type-ahead buffer
// the program reads, the break, and the program's sleeps that a key may end.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.keys = (function () {
  const { facts } = Kelvoran;
  const ASCII_SCAN = facts.asciiScan, SCAN = facts.scan;
  const EXTENDED_SCAN = {
    ArrowUp: SCAN.up, ArrowDown: SCAN.down, ArrowLeft: SCAN.left, ArrowRight: SCAN.right, Home: SCAN.home,
    End: SCAN.end, PageUp: SCAN.pageUp, PageDown: SCAN.pageDown, Insert: SCAN.insert, Delete: SCAN.delete,
    Clear: SCAN.centre, F11: SCAN.f11, F12: SCAN.f12,
  };
  for (let n = 1; n <= 10; ++n) EXTENDED_SCAN[`F${n}`] = SCAN.f1 + n - 1;
  const CP437_OF = new Map();
  facts.cp437.forEach((u, code) => { if (code >= 128 && !CP437_OF.has(u)) CP437_OF.set(u, code); });
  const BREAK = 'break';

  function plain(c) { return c | (ASCII_SCAN[c & 0x7f] << 8); }
  function extended(scan) { return scan << 8; }

  // A character as the PC keyboard would give it: ASCII with its key's scan code, other code
  // page 437 characters without one; -1 where code page 437 has none.
  function characterKey(ch) {
    const u = ch.codePointAt(0);
    if (u >= 32 && u < 127) return plain(u);
    return CP437_OF.has(u) ? CP437_OF.get(u) : -1;
  }

  // The key code of a key event, BREAK, or null for a key the program never sees.
  function translate(e) {
    const ctrl = e.ctrlKey, alt = e.altKey, shift = e.shiftKey;
    if (ctrl && !alt && !shift && (e.code === 'Pause' || e.key === 'Pause' || e.key === 'Cancel')) return BREAK;
    if (ctrl && !alt && (e.code === 'Backslash' || e.key === '\\')) return BREAK;
    if (e.key in EXTENDED_SCAN) return extended(EXTENDED_SCAN[e.key]);
    switch (e.key) {
      case 'Enter': return plain(13);
      case 'Backspace': return plain(8);
      case 'Escape': return plain(27);
      case 'Tab': return shift ? extended(15) : plain(9);
    }
    // The control codes a terminal sends for Ctrl with these keys: NUL (an extended key, as
    // the terminal build reads it), Esc, and 29 to 31.
    if (ctrl && !alt) {
      const control = { Space: extended(SCAN.nul), Digit2: extended(SCAN.nul), BracketLeft: plain(27), BracketRight: 29, Digit6: 30, Minus: 31 };
      if (e.code in control) return control[e.code];
    }
    const letter = /^Key([A-Z])$/.exec(e.code);
    if (ctrl && !alt && letter) return (letter[1].charCodeAt(0) - 64) | (ASCII_SCAN[letter[1].toLowerCase().charCodeAt(0)] << 8);
    if (alt && !ctrl) {
      if (letter) return extended(ASCII_SCAN[letter[1].toLowerCase().charCodeAt(0)]);
      const digit = /^Digit([0-9])$/.exec(e.code);
      if (digit) return extended(digit[1] === '0' ? SCAN.alt0 : SCAN.alt1 + Number(digit[1]) - 1);
      return null;
    }
    // One character (AltGr comes as Ctrl+Alt and types its character).
    if ([...e.key].length === 1 && (!ctrl || alt)) {
      const key = characterKey(e.key);
      return key < 0 ? null : key;
    }
    return null;
  }

  const keys = [];
  let breakFlag = 0;
  let waiter = null;  // the program's sleep: { resolve, timer, wakeOnKey }
  let ended = false;

  function wake(byKey) {
    if (waiter && (!byKey || waiter.wakeOnKey)) {
      const w = waiter;
      waiter = null;
      clearTimeout(w.timer);
      w.resolve();
    }
  }

  function typed(key) {
    keys.push(key);
    wake(true);
  }

  function breakRequest() {
    if (breakFlag) Module.HEAPU8[breakFlag] = 1;
    wake(true);
  }

  function onKeyDown(e) {
    Kelvoran.audio.unlock();  // sound may start only after a gesture: the first key is one
    if (ended) {
      if (e.key === 'Enter') location.reload();
      return;
    }
    // Ctrl+V pastes, as everywhere in a browser.
    if (e.ctrlKey && !e.altKey && e.code === 'KeyV') return;
    const key = translate(e);
    if (key === null) return;
    e.preventDefault();
    if (key === BREAK) breakRequest(); else typed(key);
  }

  // A paste is typed: its line ends (CR LF, LF or CR) as Enter, a tab as Tab; characters code
  // page 437 lacks are left out.
  function onPaste(e) {
    e.preventDefault();
    Kelvoran.audio.unlock();
    if (ended) return;
    const text = (e.clipboardData || window.clipboardData).getData('text');
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      if (ch === '\n') typed(plain(13));
      else if (ch === '\t') typed(plain(9));
      else {
        const key = characterKey(ch);
        if (key >= 0) typed(key);
      }
    }
  }

  // The program's side of the buffer, for Module.page.
  const program = {
    keyWaiting: () => keys.length > 0,
    takeKey: () => (keys.length > 0 ? keys.shift() : -1),
    discardKeys: () => { keys.length = 0; },
    setBreakFlag: (address) => { breakFlag = address; },
    sleep: (ms, wakeOnKey) => new Promise((resolve) => {
      if (wakeOnKey && keys.length > 0) { resolve(); return; }
      waiter = { resolve, wakeOnKey, timer: setTimeout(() => { waiter = null; resolve(); }, ms) };
    }),
  };

  function start() {
    const canvas = Kelvoran.screen.canvas;
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('paste', onPaste);
    canvas.addEventListener('pointerdown', () => { canvas.focus(); Kelvoran.audio.unlock(); if (ended) location.reload(); });
    canvas.focus();
  }

  // Once the program has ended or failed to start, Enter or a click loads the page again.
  function programEnded() { ended = true; }

  return { translate, program, start, programEnded };
})();
