// The screen: the canvas that shows the 80 x 25 cells as the program left them, the PC's
// glyphs and colours, the border around it, the blink and the cursor on their own clocks, and
// the canvas's size in the window.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.screen = (function () {
  const { facts } = Kelvoran;
  const COLUMNS = facts.columns, ROWS = facts.rows, CELL_W = 8, CELL_H = 16;
  const WIDTH = COLUMNS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The border the screen keeps on every side, in the screen's own pixels, before scaling.
  const BORDER = 16;
  // ImageData's bytes are RGBA in memory: as a little-endian 32-bit word, 0xAABBGGRR.
  const PALETTE = facts.palette.map(([r, g, b]) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0);
  const CSS_COLOURS = facts.palette.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);

  const glyphs = Uint8Array.from(atob(Kelvoran.glyphs), (c) => c.charCodeAt(0));
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  const cells = new Uint8Array(COLUMNS * ROWS * 2);  // code, attribute; as the program left them
  const dirty = new Uint8Array(COLUMNS * ROWS);
  let anyDirty = false, frameRequested = false;
  let border = 0, shownBorder = -1;
  let cursor = { row: 1, col: 1, visible: false };
  let blinkVisible = true, blinkTimer = 0;
  let cursorOn = true, cursorTimer = 0;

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

  // At most once per animation frame: the cells that changed, each row's run of them put on
  // the canvas by itself, so that the blinking title and the clock below it are two strips.
  function draw() {
    frameRequested = false;
    if (border !== shownBorder) {
      document.body.style.backgroundColor = CSS_COLOURS[border];
      shownBorder = border;
    }
    if (!anyDirty) return;
    anyDirty = false;
    for (let row = 0; row < ROWS; ++row) {
      let left = COLUMNS, right = -1;
      for (let col = 0, i = row * COLUMNS; col < COLUMNS; ++col, ++i) {
        if (!dirty[i]) continue;
        dirty[i] = 0;
        drawCell(i);
        left = Math.min(left, col);
        right = col;
      }
      if (right >= 0) context.putImageData(image, 0, 0, left * CELL_W, row * CELL_H, (right - left + 1) * CELL_W, CELL_H);
    }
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
      }, facts.blinkHalfPeriodMs);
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
      }, facts.cursorBlinkHalfPeriodMs);
    } else if (!cursor.visible && cursorTimer) {
      clearInterval(cursorTimer);
      cursorTimer = 0;
    }
  }

  function showFrame(frame, changedRows, cursorRow, cursorCol, cursorVisible, newBorder) {
    for (let row = 0; row < ROWS; ++row) {
      if (!(changedRows & (1 << row))) continue;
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

  function start() {
    layout();
    window.addEventListener('resize', layout);
  }

  return { COLUMNS, ROWS, canvas, cells, cursor: () => cursor, showFrame, start };
})();
