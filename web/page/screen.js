// The screen: the canvas that shows the 80 x 25 cells as the program left them, the PC's
// glyphs and colours, the border around it, the blink and the cursor on their own clocks, and
// the screen's size in the window. The canvas is drawn at the size it is shown, in device
// pixels, every cell the same: whole device pixels for each of the font's pixels from a scale
// of 2 up, and below that each cell's columns and rows picked nearest-neighbour, so that a
// glyph looks the same in every cell. Blinking characters are drawn on a layer of their own
// over the picture, as large as the box around them, which the blink's clock shows and hides:
// the blink costs the page no drawing, only a change of that small layer's opacity.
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
  const box = document.getElementById('screen');
  const area = document.getElementById('area');
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d', { alpha: false });
  // The blinking characters in their visible phase, transparent elsewhere, over the box of
  // cells (`blinkBox`) that holds them all; the picture has them in their hidden phase.
  const blinkLayer = document.createElement('canvas');
  blinkLayer.id = 'blink';
  blinkLayer.setAttribute('aria-hidden', 'true');
  canvas.after(blinkLayer);
  const blinkContext = blinkLayer.getContext('2d');
  // The size of a cell in device pixels, and for each of its columns and rows the font's bit
  // and row it shows.
  let cellW = CELL_W, cellH = CELL_H;
  let columnBits = new Uint8Array(0), glyphRows = new Uint8Array(0);
  let image = null, pixels = null, blinkImage = null, blinkPixels = null;
  let blinkBox = null, shownBlinkBox = '';
  // Those who follow the screen: the text layer (what each row now says), the keys (where the
  // typed row is).
  const followers = [];
  // Blinking shown steady, the cursor too, for those who ask for less motion.
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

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

  // Draws a cell into the picture's pixels and the blink layer's.
  function drawCell(index) {
    const code = cells[index * 2], attribute = cells[index * 2 + 1];
    const fg = PALETTE[attribute & 0x0f], bg = PALETTE[(attribute >> 4) & 0x07];
    const blinks = (attribute & 0x80) !== 0 && !lessMotion.matches;
    const row = Math.floor(index / COLUMNS), col = index % COLUMNS;
    const hasCursor = cursor.visible && cursorOn && cursor.row === row + 1 && cursor.col === col + 1;
    const stride = COLUMNS * cellW;
    let at = row * cellH * stride + col * cellW;
    for (let dy = 0; dy < cellH; ++dy, at += stride) {
      const y = glyphRows[dy];
      // The cursor is the PC's: the cell's last two scan lines in its foreground colour.
      const cursorLine = hasCursor && y >= CELL_H - 2;
      const glyph = cursorLine ? 0xff : glyphs[code * CELL_H + y];
      const bits = cursorLine || !blinks ? glyph : 0;
      for (let dx = 0; dx < cellW; ++dx) {
        pixels[at + dx] = (bits & columnBits[dx]) !== 0 ? fg : bg;
        blinkPixels[at + dx] = !blinks ? 0 : (glyph & columnBits[dx]) !== 0 ? fg : bg;
      }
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
    // Nothing to draw on until the page has room for the screen (a window of no size).
    if (!anyDirty || !image) return;
    anyDirty = false;
    placeBlinkLayer();
    for (let row = 0; row < ROWS; ++row) {
      let left = COLUMNS, right = -1;
      for (let col = 0, i = row * COLUMNS; col < COLUMNS; ++col, ++i) {
        if (!dirty[i]) continue;
        dirty[i] = 0;
        drawCell(i);
        left = Math.min(left, col);
        right = col;
      }
      if (right < 0) continue;
      context.putImageData(image, 0, 0, left * cellW, row * cellH, (right - left + 1) * cellW, cellH);
      if (blinkBox) {
        blinkContext.putImageData(blinkImage, -blinkBox.left * cellW, -blinkBox.top * cellH, left * cellW, row * cellH,
                                  (right - left + 1) * cellW, cellH);
      }
    }
  }

  // The box of the blinking cells, or null; the layer moved and sized to it when it changed
  // (which redraws the layer whole).
  function placeBlinkLayer() {
    let top = ROWS, bottom = -1, left = COLUMNS, right = -1;
    if (!lessMotion.matches) {
      for (let i = 0; i < COLUMNS * ROWS; ++i) {
        if (!(cells[i * 2 + 1] & 0x80)) continue;
        const row = Math.floor(i / COLUMNS), col = i % COLUMNS;
        top = Math.min(top, row); bottom = row;
        left = Math.min(left, col); right = Math.max(right, col);
      }
    }
    blinkBox = bottom < 0 ? null : { top, bottom, left, right };
    const key = blinkBox && image ? `${top},${bottom},${left},${right},${cellW}` : '';
    if (key === shownBlinkBox) return;
    shownBlinkBox = key;
    blinkLayer.hidden = !key;
    if (!key) return;
    const w = right - left + 1, h = bottom - top + 1;
    blinkLayer.width = w * cellW;
    blinkLayer.height = h * cellH;
    Object.assign(blinkLayer.style, { left: `${(100 * left) / COLUMNS}%`, top: `${(100 * top) / ROWS}%`,
                                      width: `${(100 * w) / COLUMNS}%`, height: `${(100 * h) / ROWS}%` });
    blinkContext.putImageData(blinkImage, -left * cellW, -top * cellH, left * cellW, top * cellH, w * cellW, h * cellH);
  }

  function anyBlinking() {
    for (let i = 1; i < cells.length; i += 2) if (cells[i] & 0x80) return true;
    return false;
  }

  // The blink runs on its own clock while a blinking character is on the screen; its phase
  // carries over from one blinking text to the next, as in the terminal build.
  function updateBlinkClock() {
    const blinking = anyBlinking() && !lessMotion.matches;
    if (blinking && !blinkTimer) {
      blinkTimer = setInterval(() => {
        blinkVisible = !blinkVisible;
        blinkLayer.style.opacity = blinkVisible ? '1' : '0';
      }, facts.blinkHalfPeriodMs);
    } else if (!blinking && blinkTimer) {
      clearInterval(blinkTimer);
      blinkTimer = 0;
    }
  }

  function cursorIndex() { return (cursor.row - 1) * COLUMNS + (cursor.col - 1); }

  function updateCursorClock() {
    if (lessMotion.matches) cursorOn = true;
    if (cursor.visible && !cursorTimer && !lessMotion.matches) {
      cursorOn = true;
      cursorTimer = setInterval(() => {
        cursorOn = !cursorOn;
        markCell(cursorIndex());
        requestDraw();
      }, facts.cursorBlinkHalfPeriodMs);
    } else if ((!cursor.visible || lessMotion.matches) && cursorTimer) {
      clearInterval(cursorTimer);
      cursorTimer = 0;
    }
  }

  function showFrame(frame, changedRows, cursorRow, cursorCol, cursorVisible, newBorder) {
    let rowsChanged = 0;
    for (let row = 0; row < ROWS; ++row) {
      if (!(changedRows & (1 << row))) continue;
      for (let col = 0; col < COLUMNS; ++col) {
        const i = row * COLUMNS + col;
        if (frame[i * 2] !== cells[i * 2] || frame[i * 2 + 1] !== cells[i * 2 + 1]) {
          cells[i * 2] = frame[i * 2];
          cells[i * 2 + 1] = frame[i * 2 + 1];
          markCell(i);
          rowsChanged |= 1 << row;
        }
      }
    }
    const cursorMoved = cursorRow !== cursor.row || cursorCol !== cursor.col || cursorVisible !== cursor.visible;
    if (cursorMoved) {
      markCell(cursorIndex());
      cursor = { row: cursorRow, col: cursorCol, visible: cursorVisible };
      cursorOn = true;
      markCell(cursorIndex());
    }
    border = newBorder;
    updateBlinkClock();
    updateCursorClock();
    requestDraw();
    for (const f of followers) if (f.frame) f.frame(rowsChanged, cursorMoved);
  }

  function motionChanged() {
    cursorOn = true;
    blinkVisible = true;
    blinkLayer.style.opacity = '1';
    if (blinkTimer) { clearInterval(blinkTimer); blinkTimer = 0; }
    for (let i = 0; i < COLUMNS * ROWS; ++i) if (cells[i * 2 + 1] & 0x80) markCell(i);
    markCell(cursorIndex());
    if (cursorTimer) { clearInterval(cursorTimer); cursorTimer = 0; }
    updateBlinkClock();
    updateCursorClock();
    requestDraw();
  }

  // The cell size in device pixels for a scale (device pixels a pixel of the font): whole
  // pixels from 2 up; below, the largest whole cell width that fits, the cell twice as tall.
  function cellWidthFor(scale) {
    return scale >= 2 ? CELL_W * Math.floor(scale) : Math.max(1, Math.floor(CELL_W * scale));
  }

  // While a soft keyboard covers much of the window, the screen is not made smaller than rows
  // of this many CSS pixels; it is moved instead, so that the typed row stays in sight.
  const MIN_TYPING_ROW_PX = 12;
  let tallestArea = { width: 0, height: 0 };
  let panned = false;

  // The screen in the space above the keys row and the status line, as large as fits with its
  // border on every side, on whole device pixels.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const space = area.getBoundingClientRect();
    if (space.width <= 0 || space.height <= 0) return;
    const availW = space.width * ratio, availH = space.height * ratio;
    const totalW = WIDTH + 2 * BORDER, totalH = HEIGHT + 2 * BORDER;
    let cw = cellWidthFor(Math.min(availW / totalW, availH / totalH));
    // A soft keyboard is up when the typing field has the focus and the space has lost a
    // quarter of its height at the same width.
    if (Math.abs(space.width - tallestArea.width) > 1 || space.height > tallestArea.height) {
      tallestArea = { width: space.width, height: space.height };
    }
    const keyboardUp = document.activeElement && document.activeElement.id === 'typing' &&
                       space.height < 0.75 * tallestArea.height;
    panned = false;
    if (keyboardUp) {
      // The narrowest cell for such rows, on the same steps as cellWidthFor's.
      const least = Math.ceil((MIN_TYPING_ROW_PX * ratio) / 2);
      const readable = least >= 2 * CELL_W ? CELL_W * Math.ceil(least / CELL_W) : least;
      const widest = cellWidthFor(availW / totalW);
      if (cw < readable) {
        cw = Math.min(readable, widest);
        panned = true;
      }
    }
    const ch = 2 * cw;
    if (cw !== cellW || !image) {
      cellW = cw;
      cellH = ch;
      columnBits = Uint8Array.from({ length: cw }, (_, dx) => 0x80 >> Math.floor((dx * CELL_W) / cw));
      glyphRows = Uint8Array.from({ length: ch }, (_, dy) => Math.floor((dy * CELL_H) / ch));
      canvas.width = blinkLayer.width = COLUMNS * cw;
      canvas.height = blinkLayer.height = ROWS * ch;
      image = context.createImageData(canvas.width, canvas.height);
      pixels = new Uint32Array(image.data.buffer);
      blinkImage = blinkContext.createImageData(canvas.width, canvas.height);
      blinkPixels = new Uint32Array(blinkImage.data.buffer);
      for (let i = 0; i < COLUMNS * ROWS; ++i) markCell(i);
      requestDraw();
    }
    const w = COLUMNS * cw, h = ROWS * ch;
    const left = Math.max(0, Math.floor((availW - w) / 2));
    let top = Math.max(0, Math.floor((availH - h) / 2));
    if (panned) {
      // The cursor's row in the middle of the space, as far as the screen reaches.
      const rowMiddle = (cursor.row - 0.5) * ch;
      top = Math.round(Math.min(0, Math.max(availH - h, availH / 2 - rowMiddle)));
    }
    box.style.left = `${left / ratio}px`;
    box.style.top = `${top / ratio}px`;
    box.style.width = `${w / ratio}px`;
    box.style.height = `${h / ratio}px`;
    for (const f of followers) if (f.layout) f.layout(cw / ratio, ch / ratio);
  }

  let ratioQuery = null;
  function followRatio() {
    // A change of zoom or of monitor changes the device pixel ratio, which the space's size
    // alone may not show.
    if (ratioQuery) ratioQuery.removeEventListener('change', followRatio);
    ratioQuery = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratioQuery.addEventListener('change', followRatio);
    layout();
  }

  // A browser that lays a page out behind its soft keyboard (rather than in the part of the
  // window the keyboard leaves) still shrinks the visual viewport: the page is fitted to that,
  // unless the user has pinch-zoomed, which is theirs to pan.
  const stage = document.getElementById('stage');
  function fitStage() {
    const view = window.visualViewport;
    const zoomed = Math.abs(view.scale - 1) > 0.01;
    stage.style.top = zoomed ? '' : `${view.offsetTop}px`;
    stage.style.height = zoomed ? '' : `${view.height}px`;
  }

  function start() {
    new ResizeObserver(layout).observe(area);
    if (window.visualViewport) {
      for (const what of ['resize', 'scroll']) window.visualViewport.addEventListener(what, fitStage);
      fitStage();
    }
    window.addEventListener('resize', layout);
    lessMotion.addEventListener('change', motionChanged);
    followRatio();
  }

  // `follower`: { layout(cellWidth, cellHeight) in CSS pixels, frame(rowsChanged, cursorMoved) }.
  function follow(follower) { followers.push(follower); }

  return { COLUMNS, ROWS, cells, cursor: () => cursor, panned: () => panned, showFrame, layout, follow, start };
})();
