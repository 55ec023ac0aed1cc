// The page side of the browser host: the canvas that shows the 80 x 25 screen, the keyboard and
// paste handlers that fill the type-ahead buffer, the WebAudio tone and the program's start and
// end. The program (kelvoran.js and its wasm) calls in through Module.page; nothing here calls
// into the program, so its Asyncify sleeps are never entered from outside.
'use strict';

(function () {
  const COLUMNS = 80, ROWS = 25, CELL_W = 8, CELL_H = 16;
  const WIDTH = COLUMNS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The border the screen keeps on every side, in the screen's own pixels, before scaling.
  const BORDER = 16;
  // Blinking characters change phase every 267 ms, as the terminal build draws them; the cursor
  // blinks at twice that rate, as the PC's does.
  const BLINK_HALF_PERIOD_MS = 267;
  const CURSOR_HALF_PERIOD_MS = 133;
  const PALETTE_RGB = [
    [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0], [170, 170, 170],
    [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85],
    [255, 255, 255],
  ];
  // ImageData's bytes are RGBA in memory: as a little-endian 32-bit word, 0xAABBGGRR.
  const PALETTE = PALETTE_RGB.map(([r, g, b]) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0);
  const CSS_COLOURS = PALETTE_RGB.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);

  const glyphs = Uint8Array.from(atob(KELVORAN_GLYPHS), (c) => c.charCodeAt(0));
  const canvas = document.getElementById('screen');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  // ---- The screen ------------------------------------------------------------------------

  const cells = new Uint8Array(COLUMNS * ROWS * 2);  // code, attribute; as the program left them
  const dirty = new Uint8Array(COLUMNS * ROWS);
  let anyDirty = false, frameRequested = false;
  let border = 0, shownBorder = -1;
  let cursor = { row: 1, col: 1, visible: false };
  let blinkVisible = true, blinkTimer = 0;
  let cursorOn = true, cursorTimer = 0;
  let ended = false;

  function markCell(index) {
    dirty[index] = 1;
    anyDirty = true;
  }

  function requestDraw() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(draw);
    }
  }

  function drawCell(index) {
    const code = cells[index * 2], attribute = cells[index * 2 + 1];
    const fg = PALETTE[attribute & 0x0f], bg = PALETTE[(attribute >> 4) & 0x07];
    const hidden = (attribute & 0x80) !== 0 && !blinkVisible;
    const row = Math.floor(index / COLUMNS), col = index % COLUMNS;
    const hasCursor = cursor.visible && cursorOn && cursor.row === row + 1 && cursor.col === col + 1;
    let at = row * CELL_H * WIDTH + col * CELL_W;
    for (let y = 0; y < CELL_H; ++y, at += WIDTH) {
      // The cursor is the PC's: the cell's last two scan lines in its foreground colour.
      const bits = hasCursor && y >= CELL_H - 2 ? 0xff : hidden ? 0 : glyphs[code * CELL_H + y];
      for (let x = 0; x < CELL_W; ++x) pixels[at + x] = (bits & (0x80 >> x)) !== 0 ? fg : bg;
    }
  }

  // At most once per animation frame: the cells that changed, as one rectangle.
  function draw() {
    frameRequested = false;
    if (border !== shownBorder) {
      document.body.style.backgroundColor = CSS_COLOURS[border];
      shownBorder = border;
    }
    if (!anyDirty) return;
    let top = ROWS, bottom = -1, left = COLUMNS, right = -1;
    for (let i = 0; i < dirty.length; ++i) {
      if (!dirty[i]) continue;
      dirty[i] = 0;
      drawCell(i);
      const row = Math.floor(i / COLUMNS), col = i % COLUMNS;
      top = Math.min(top, row); bottom = Math.max(bottom, row);
      left = Math.min(left, col); right = Math.max(right, col);
    }
    anyDirty = false;
    context.putImageData(image, 0, 0, left * CELL_W, top * CELL_H, (right - left + 1) * CELL_W,
                         (bottom - top + 1) * CELL_H);
    if (window.kelvoranFirstScreenMs === undefined) window.kelvoranFirstScreenMs = performance.now();
  }

  function anyBlinking() {
    for (let i = 1; i < cells.length; i += 2) if (cells[i] & 0x80) return true;
    return false;
  }

  // The blink runs on its own clock while a blinking character is on the screen; its phase
  // carries over from one blinking text to the next, as in the terminal build.
  function updateBlinkClock() {
    const blinking = anyBlinking();
    if (blinking && !blinkTimer) {
      blinkTimer = setInterval(() => {
        blinkVisible = !blinkVisible;
        for (let i = 0; i < COLUMNS * ROWS; ++i) if (cells[i * 2 + 1] & 0x80) markCell(i);
        requestDraw();
      }, BLINK_HALF_PERIOD_MS);
    } else if (!blinking && blinkTimer) {
      clearInterval(blinkTimer);
      blinkTimer = 0;
    }
  }

  function cursorIndex() { return (cursor.row - 1) * COLUMNS + (cursor.col - 1); }

  function updateCursorClock() {
    if (cursor.visible && !cursorTimer) {
      cursorOn = true;
      cursorTimer = setInterval(() => {
        cursorOn = !cursorOn;
        markCell(cursorIndex());
        requestDraw();
      }, CURSOR_HALF_PERIOD_MS);
    } else if (!cursor.visible && cursorTimer) {
      clearInterval(cursorTimer);
      cursorTimer = 0;
    }
  }

  function showFrame(frame, changedRows, cursorRow, cursorCol, cursorVisible, newBorder) {
    for (let row = 0; row < ROWS; ++row) {
      if (changedRows !== 0 && !(changedRows & (1 << row))) continue;
      for (let col = 0; col < COLUMNS; ++col) {
        const i = row * COLUMNS + col;
        if (frame[i * 2] !== cells[i * 2] || frame[i * 2 + 1] !== cells[i * 2 + 1]) {
          cells[i * 2] = frame[i * 2];
          cells[i * 2 + 1] = frame[i * 2 + 1];
          markCell(i);
        }
      }
    }
    if (cursorRow !== cursor.row || cursorCol !== cursor.col || cursorVisible !== cursor.visible) {
      markCell(cursorIndex());
      cursor = { row: cursorRow, col: cursorCol, visible: cursorVisible };
      cursorOn = true;
      markCell(cursorIndex());
    }
    border = newBorder;
    updateBlinkClock();
    updateCursorClock();
    requestDraw();
  }

  // Whole pixels of the device for each pixel of the screen, as many as the window allows.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / (WIDTH + 2 * BORDER),
                                                  window.innerHeight * ratio / (HEIGHT + 2 * BORDER))));
    canvas.style.width = `${(WIDTH * scale) / ratio}px`;
    canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
  }

  // ---- Keys --------------------------------------------------------------------------------

  // The PC scan code of the US keyboard key that types each ASCII character.
  const ASCII_SCAN = new Uint8Array(128);
  (function () {
    const rows = [['1234567890-=', 2], ['!@#$%^&*()_+', 2], ['qwertyuiop[]', 16], ['QWERTYUIOP{}', 16],
                  ["asdfghjkl;'`", 30], ['ASDFGHJKL:"~', 30], ['\\zxcvbnm,./', 43], ['|ZXCVBNM<>?', 43]];
    for (const [chars, first] of rows) for (let i = 0; i < chars.length; ++i) ASCII_SCAN[chars.charCodeAt(i)] = first + i;
    ASCII_SCAN[32] = 57;
    ASCII_SCAN[8] = 14; ASCII_SCAN[9] = 15; ASCII_SCAN[13] = 28; ASCII_SCAN[27] = 1;
  })();
  const EXTENDED_SCAN = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79, PageUp: 73, PageDown: 81,
    Insert: 82, Delete: 83, Clear: 76, F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67,
    F10: 68, F11: 133, F12: 134,
  };
  const CP437_OF = new Map();
  KELVORAN_CP437.forEach((u, code) => { if (code >= 128 && !CP437_OF.has(u)) CP437_OF.set(u, code); });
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
      const control = { Space: extended(3), Digit2: extended(3), BracketLeft: plain(27), BracketRight: 29, Digit6: 30, Minus: 31 };
      if (e.code in control) return control[e.code];
    }
    const letter = /^Key([A-Z])$/.exec(e.code);
    if (ctrl && !alt && letter) return (letter[1].charCodeAt(0) - 64) | (ASCII_SCAN[letter[1].toLowerCase().charCodeAt(0)] << 8);
    if (alt && !ctrl) {
      if (letter) return extended(ASCII_SCAN[letter[1].toLowerCase().charCodeAt(0)]);
      const digit = /^Digit([0-9])$/.exec(e.code);
      if (digit) return extended(digit[1] === '0' ? 129 : 119 + Number(digit[1]));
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
    audio.unlock();  // sound may start only after a gesture: the first key is one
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
    audio.unlock();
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

  // ---- Sound -------------------------------------------------------------------------------

  // One sound tick of the PC timer, and how far ahead of the audio clock a start is placed so
  // that its first tick is never scheduled in the past.
  const TICK_S = 2048 / 1193182;
  const START_AHEAD_S = 0.02;
  const VOLUME = 0.2;
  const audio = {
    ctx: null, osc: null, gain: null, base: 0, end: 0,
    // Every tone started and not yet over: a cut silences them all, the tail of one the
    // engine has finished with but the audio clock has not yet played included.
    sounding: new Set(),
    unlock() {
      if (!this.ctx) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          this.ctx = new Context({ latencyHint: 'interactive', sampleRate: 48000 });
        } catch (_) {
          this.ctx = new Context();
        }
      }
      if (this.ctx.state !== 'running') this.ctx.resume();
    },
    start() {
      if (!this.ctx) return;
      // A start while the last tone still sounds joins it without a gap.
      this.base = Math.max(this.ctx.currentTime + START_AHEAD_S, this.end);
      this.osc = this.ctx.createOscillator();
      this.osc.type = 'square';
      this.gain = this.ctx.createGain();
      this.gain.gain.setValueAtTime(0, 0);
      this.osc.connect(this.gain).connect(this.ctx.destination);
      this.osc.start(this.base);
      const tone = { osc: this.osc, gain: this.gain };
      this.sounding.add(tone);
      this.osc.onended = () => { this.sounding.delete(tone); tone.gain.disconnect(); };
      this.end = Infinity;
    },
    set(tick, divisor) {
      if (!this.osc) return;
      const t = this.base + tick * TICK_S;
      if (divisor > 0) this.osc.frequency.setValueAtTime(1193182 / divisor, t);
      this.gain.gain.setValueAtTime(divisor > 0 ? VOLUME : 0, t);
    },
    stop(tick, cut) {
      if (cut) {
        for (const tone of this.sounding) {
          tone.gain.gain.cancelScheduledValues(0);
          tone.gain.gain.setValueAtTime(0, 0);
          tone.osc.stop();
        }
        this.end = 0;
      } else if (this.osc) {
        this.end = this.base + tick * TICK_S;
        this.gain.gain.setValueAtTime(0, this.end);
        this.osc.stop(this.end);
      }
      this.osc = null;
    },
    // Resolves once everything scheduled has been played.
    heard() {
      return new Promise((resolve) => {
        const look = () => {
          // A context the browser holds suspended plays nothing: there is nothing to wait for.
          if (!this.ctx || this.ctx.state !== 'running' || this.end === Infinity || this.ctx.currentTime >= this.end) resolve();
          else setTimeout(look, Math.max(1, (this.end - this.ctx.currentTime) * 1000));
        };
        look();
      });
    },
  };

  // ---- Start and end -----------------------------------------------------------------------

  function say(text) { status.textContent = text; }

  function failed(why) {
    ended = true;
    say(`Kelvoran could not start: ${why}. Reload the page to try again.`);
    status.className = 'error';
  }

  window.Module = {
    page: {
      showFrame,
      keyWaiting: () => keys.length > 0,
      takeKey: () => (keys.length > 0 ? keys.shift() : -1),
      discardKeys: () => { keys.length = 0; },
      setBreakFlag: (address) => { breakFlag = address; },
      sleep: (ms, wakeOnKey) => new Promise((resolve) => {
        if (wakeOnKey && keys.length > 0) { resolve(); return; }
        waiter = { resolve, wakeOnKey, timer: setTimeout(() => { waiter = null; resolve(); }, ms) };
      }),
      audio,
      ended: (message) => {
        ended = true;
        say((message ? `${message}. ` : 'The program has ended. ') + 'Press Enter to start again.');
      },
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => failed(`the program stopped (${what})`),
    locateFile: (path) => path,
  };

  layout();
  window.addEventListener('resize', layout);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('paste', onPaste);
  canvas.addEventListener('pointerdown', () => { canvas.focus(); audio.unlock(); if (ended) location.reload(); });
  canvas.focus();
  say('Type to start: Space leaves the title screen, X ends. Ctrl+Pause or Ctrl+\\ stops; Ctrl+V pastes.');

  // The program itself; a page that cannot load it says so.
  const script = document.createElement('script');
  script.src = 'kelvoran.js';
  script.onerror = () => failed('kelvoran.js did not load');
  document.body.appendChild(script);
  // For the tests: what the page shows and how it reads keys.
  window.kelvoranPage = { cells, cursor: () => cursor, translate, audio };
})();
