// The screen's text in the page: the 25 rows, code page 437 shown as Unicode, laid cell for
// cell over the canvas, transparent, so that they can be selected and copied, found in page
// and read by a screen reader; each new line (a row that was blank and now holds text) is
// announced through a polite live region. The frames' lines and blocks are kept from screen
// readers, which would name each of them.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.textLayer = (function () {
  const { COLUMNS, ROWS, cells } = Kelvoran.screen;
  const layer = document.getElementById('text');
  const announcer = document.getElementById('announce');
  const UNICODE = Kelvoran.facts.cp437.map((u) => String.fromCodePoint(u));
  // How long the screen stays unchanged before its new lines are announced: a line the
  // program writes in pieces is announced once, whole.
  const SETTLE_MS = 150;
  const KEEP_ANNOUNCED = 10;

  const rowElements = [];
  const shown = [];
  for (let row = 0; row < ROWS; ++row) {
    const div = document.createElement('div');
    div.textContent = ' '.repeat(COLUMNS);
    layer.appendChild(div);
    rowElements.push(div);
    shown.push('');
  }

  function rowText(row) {
    let text = '';
    for (let col = 0; col < COLUMNS; ++col) text += UNICODE[cells[(row * COLUMNS + col) * 2]];
    return text;
  }

  const fresh = new Set();
  let settleTimer = 0;

  function announce() {
    settleTimer = 0;
    for (const row of [...fresh].sort((a, b) => a - b)) {
      const text = shown[row].replace(FRAME_RUN_ALL, ' ').trim().replace(/\s+/g, ' ');
      if (!text) continue;
      const line = document.createElement('div');
      line.textContent = text;
      announcer.appendChild(line);
    }
    fresh.clear();
    while (announcer.childElementCount > KEEP_ANNOUNCED) announcer.firstElementChild.remove();
  }

  // Box drawing and block characters, one run a span hidden from screen readers.
  const FRAME_RUN = /([\u2500-\u259f]+)/;
  const FRAME_RUN_ALL = /[\u2500-\u259f]+/g;
  // A row whose runs are of the same kinds as before (the clock's row at each second) keeps its
  // nodes and has only the texts that differ set: new nodes would be laid out and announced to
  // the accessibility tree afresh.
  function fill(element, text) {
    const parts = text.split(FRAME_RUN).filter((part) => part !== '');
    const nodes = element.childNodes;
    const frameRun = (part) => FRAME_RUN.test(part);
    if (nodes.length === parts.length &&
        parts.every((part, i) => (nodes[i].nodeType === Node.TEXT_NODE) !== frameRun(part))) {
      parts.forEach((part, i) => { if (nodes[i].textContent !== part) nodes[i].textContent = part; });
      return;
    }
    element.replaceChildren(...parts.map((part) => {
      if (!frameRun(part)) return document.createTextNode(part);
      const span = document.createElement('span');
      span.setAttribute('aria-hidden', 'true');
      span.textContent = part;
      return span;
    }));
  }

  function frame(rowsChanged) {
    for (let row = 0; row < ROWS; ++row) {
      if (!(rowsChanged & (1 << row))) continue;
      const text = rowText(row);
      const trimmed = text.trimEnd();
      if (trimmed === shown[row]) continue;
      if (shown[row].trim() === '' && trimmed.trim() !== '') fresh.add(row);
      shown[row] = trimmed;
      fill(rowElements[row], text);
    }
    if (fresh.size > 0) {
      clearTimeout(settleTimer);
      settleTimer = setTimeout(announce, SETTLE_MS);
    }
  }

  // The rows' box is the canvas's; the font is sized to the row and stretched across to the
  // cells' width, so that a selection covers the cells it names.
  const measure = document.createElement('canvas').getContext('2d');
  function layout(cellWidth, cellHeight) {
    const fontSize = cellHeight * 0.8;
    layer.style.setProperty('--row-height', `${cellHeight}px`);
    layer.style.setProperty('--font-size', `${fontSize}px`);
    measure.font = `${fontSize}px ${getComputedStyle(layer).fontFamily}`;
    const natural = measure.measureText('M'.repeat(COLUMNS)).width;
    layer.style.transform = natural > 0 ? `scaleX(${(cellWidth * COLUMNS) / natural})` : '';
  }

  function selectionInside() {
    const selection = document.getSelection();
    return selection && !selection.isCollapsed && layer.contains(selection.anchorNode) &&
           layer.contains(selection.focusNode);
  }

  // What a copy takes: the selection, or with nothing selected the whole screen; each line
  // without the blanks at its end, as a terminal copies.
  function copiedText() {
    const text = selectionInside() ? document.getSelection().toString() : shown.join('\n');
    return text.split('\n').map((line) => line.trimEnd()).join('\n').replace(/\n+$/, '');
  }

  let copyWholeScreen = false;
  document.addEventListener('copy', (e) => {
    if (!selectionInside() && !copyWholeScreen) return;
    e.clipboardData.setData('text/plain', copiedText());
    e.preventDefault();
  });

  // Ctrl+Shift+C: the selection, or the whole screen, to the clipboard.
  function copy() {
    copyWholeScreen = true;
    try {
      document.execCommand('copy');
    } finally {
      copyWholeScreen = false;
    }
  }

  Kelvoran.screen.follow({ frame, layout });
  return { selectionInside, copy };
})();
