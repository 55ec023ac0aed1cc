// The keyboard: key events, a soft keyboard's input and pastes as the PC keyboard's key codes
// in the type-ahead buffer the program reads, the break, and the program's sleeps that a key
// may end. Keys are taken only while the screen has the focus; the browser's own shortcuts
// that the program has no use for are left to the browser.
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

  // The browser's shortcuts, passed through (the program has no use for them; a terminal would
  // give some of them as control codes): reload, the address bar, tabs and windows, full
  // screen, developer tools, history, find in page, zoom. Each is [modifiers, key or code]:
  // C Ctrl, S Shift, A Alt.
  const BROWSER_KEYS = [
    ['', 'F5'], ['C', 'F5'], ['C', 'KeyR'], ['CS', 'KeyR'],      // reload
    ['C', 'KeyL'], ['A', 'KeyD'],                               // address bar
    ['C', 'KeyT'], ['CS', 'KeyT'], ['C', 'KeyW'], ['CS', 'KeyW'], ['C', 'KeyN'], ['CS', 'KeyN'],
    ['C', 'Tab'], ['CS', 'Tab'], ['C', 'PageUp'], ['C', 'PageDown'],  // tabs and windows
    ['', 'F11'],                                                // full screen
    ['', 'F12'], ['CS', 'KeyI'], ['CS', 'KeyJ'], ['C', 'KeyU'],  // developer tools
    ['A', 'ArrowLeft'], ['A', 'ArrowRight'], ['A', 'Home'], ['C', 'KeyH'],  // history
    ['C', 'KeyF'], ['C', 'Minus'], ['C', 'Equal'], ['CS', 'Equal'], ['C', 'Digit0'],  // find, zoom
  ];
  function modifiers(e) { return (e.ctrlKey ? 'C' : '') + (e.shiftKey ? 'S' : '') + (e.altKey ? 'A' : ''); }
  function browserKey(e) {
    const held = modifiers(e);
    return BROWSER_KEYS.some(([mods, name]) => mods === held && (e.code === name || e.key === name));
  }
  // The key that moves the focus out of the screen (the program would read it as one more
  // extended key, as it reads any other): F6, as browsers move between a page and its frame.
  const LEAVE_KEY = 'F6';

  const keys = [];
  let breakFlag = 0;
  let waiter = null;  // the program's sleep: { resolve, timer, wakeOnKey }
  let ended = false;
  let onFirstKey = null;

  function wake(byKey) {
    if (waiter && (!byKey || waiter.wakeOnKey)) {
      const w = waiter;
      waiter = null;
      clearTimeout(w.timer);
      w.resolve();
    }
  }

  function gave() {
    if (onFirstKey) {
      const first = onFirstKey;
      onFirstKey = null;
      first();
    }
  }

  function typed(key) {
    keys.push(key);
    wake(true);
    gave();
  }

  function breakRequest() {
    if (breakFlag) Module.HEAPU8[breakFlag] = 1;
    wake(true);
    gave();
  }

  const box = document.getElementById('screen');
  const typing = document.getElementById('typing');

  // Out of the screen, to the next thing on the page that takes the focus.
  function leave() {
    const next = [...document.querySelectorAll('#keys-row button, #fullscreen')]
      .find((b) => !b.hidden && b.offsetParent !== null);
    if (next) next.focus(); else document.activeElement.blur();
  }

  function onKeyDown(e) {
    Kelvoran.audio.unlock();  // sound may start only after a gesture: the first key is one
    if (e.key === LEAVE_KEY && !e.ctrlKey && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      leave();
      return;
    }
    if (browserKey(e)) return;
    // Ctrl+Shift+C always copies: the selection, or the whole screen.
    if (e.ctrlKey && e.shiftKey && !e.altKey && e.code === 'KeyC') {
      e.preventDefault();
      Kelvoran.textLayer.copy();
      return;
    }
    if (ended) {
      if (e.key === 'Enter') location.reload();
      return;
    }
    // Ctrl+V pastes, as everywhere in a browser; Ctrl+C copies while text is selected, as in
    // terminals, and is the program's key otherwise.
    if (e.ctrlKey && !e.altKey && e.code === 'KeyV') return;
    if (e.ctrlKey && !e.altKey && !e.shiftKey && e.code === 'KeyC' && Kelvoran.textLayer.selectionInside()) return;
    // A soft keyboard's keys come as key code 229 (or as no key at all): their text comes
    // through the typing field's input events.
    if (e.isComposing || e.keyCode === 229 || e.key === 'Process' || e.key === 'Unidentified') return;
    const key = translate(e);
    if (key === null) return;
    e.preventDefault();
    if (key === BREAK) breakRequest(); else typed(key);
  }

  // Text typed as keys: its line ends (CR LF, LF or CR) as Enter, a tab as Tab; characters code
  // page 437 lacks are left out.
  function typeText(text) {
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      if (ch === '\n') typed(plain(13));
      else if (ch === '\t') typed(plain(9));
      else {
        const key = characterKey(ch);
        if (key >= 0) typed(key);
      }
    }
  }

  // A soft keyboard types into the hidden field. Its text is taken whenever the field changes
  // outside a composition (and when a composition is committed), and the field is set back to
  // a few blanks, so that a Backspace always has something to delete and shows up: text added
  // is typed, with line breaks as Enter, and each character deleted is a Backspace.
  const RESTING = '    ';
  function resetTyping() {
    typing.value = RESTING;
    typing.setSelectionRange(RESTING.length, RESTING.length);
  }
  function takeTyping() {
    const now = typing.value;
    let same = 0;
    while (same < RESTING.length && same < now.length && now[same] === RESTING[same]) ++same;
    if (!ended) {
      for (let i = same; i < RESTING.length; ++i) typed(plain(8));
      typeText(now.slice(same));
    }
    resetTyping();
  }
  function onInput(e) {
    if (e.isComposing) return;
    takeTyping();
  }

  // A paste is typed.
  function onPaste(e) {
    e.preventDefault();
    gave();
    Kelvoran.audio.unlock();
    if (ended) return;
    typeText((e.clipboardData || window.clipboardData).getData('text'));
  }

  // The program's side of the buffer, for Module.page.
  const program = {
    keyWaiting: () => keys.length > 0,
    takeKey: () => (keys.length > 0 ? keys.shift() : -1),
    discardKeys: () => { keys.length = 0; },
    setBreakFlag: (address) => { breakFlag = address; },
    sleep: (ms, wakeOnKey) => new Promise((resolve) => {
      if (wakeOnKey && keys.length > 0) { resolve(); return; }
      // Timers count whole milliseconds and drop the fraction, which would wake the program a
      // moment before its deadline only to sleep again for what is left.
      waiter = { resolve, wakeOnKey, timer: setTimeout(() => { waiter = null; resolve(); }, Math.ceil(ms)) };
    }),
  };

  // The keys a phone's keyboard lacks, as buttons that leave the focus where it is (so the soft
  // keyboard stays up).
  const BUTTONS = { escape: () => typed(plain(27)), break: breakRequest, enter: () => typed(plain(13)) };
  function startButtons() {
    for (const button of document.querySelectorAll('#keys-row button')) {
      button.addEventListener('mousedown', (e) => e.preventDefault());
      button.addEventListener('click', () => {
        Kelvoran.audio.unlock();
        if (ended) {
          if (button.dataset.key === 'enter') location.reload();
          return;
        }
        BUTTONS[button.dataset.key]();
      });
    }
  }

  // The typing field stands at the cursor, so that a browser that shows it in sight shows the
  // typed row; a screen moved for a soft keyboard follows the cursor.
  let cell = { width: 8, height: 16 };
  function follow() {
    const cursor = Kelvoran.screen.cursor();
    typing.style.left = `${(cursor.col - 1) * cell.width}px`;
    typing.style.top = `${(cursor.row - 1) * cell.height}px`;
  }

  function start() {
    box.addEventListener('keydown', onKeyDown);
    box.addEventListener('paste', onPaste);
    typing.addEventListener('input', onInput);
    typing.addEventListener('compositionend', takeTyping);
    for (const what of ['focus', 'blur']) typing.addEventListener(what, () => Kelvoran.screen.layout());
    resetTyping();
    // A touch brings up the soft keyboard: the typing field takes the focus within the tap.
    // A mouse gives the focus to the screen itself, so that a selection of its text stays.
    let touch = false;
    box.addEventListener('pointerdown', (e) => {
      Kelvoran.audio.unlock();
      touch = e.pointerType !== 'mouse';
    });
    box.addEventListener('click', () => {
      if (ended && document.getSelection().isCollapsed) { location.reload(); return; }
      if (!touch) return;
      // A soft keyboard put away leaves the field focused: a tap brings it up again only by
      // focusing the field afresh.
      if (document.activeElement === typing) typing.blur();
      typing.focus({ preventScroll: true });
    });
    startButtons();
    Kelvoran.screen.follow({
      layout: (width, height) => { cell = { width, height }; follow(); },
      frame: (rows, cursorMoved) => {
        if (!cursorMoved) return;
        follow();
        if (Kelvoran.screen.panned()) Kelvoran.screen.layout();
      },
    });
    box.focus({ preventScroll: true });
  }

  // Once the program has ended or failed to start, Enter or a click loads the page again.
  function programEnded() { ended = true; }
  // `then` runs once, at the first key the user gives the program.
  function whenFirstKey(then) { onFirstKey = then; }

  return { translate, program, start, programEnded, whenFirstKey };
})();
