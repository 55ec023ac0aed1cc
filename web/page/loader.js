// The start and end: the program (kelvoran.js and its wasm) loaded and handed the page's side
// of its ports as Module.page, the status line below the screen, the full-screen control, and
// the words for each way the page can fail to start. Nothing here calls into the program, so
// its Asyncify sleeps are never entered from outside.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.loader = (function () {
  const status = document.getElementById('status');
  const box = document.getElementById('screen');
  const { screen, keys, audio } = Kelvoran;
  const touch = window.matchMedia('(pointer: coarse)').matches;

  // What the status line says: the way in on the title screen until the user has typed, then
  // nothing, unless the screen has lost the focus; a failure or the end outlasts the rest.
  const HOW_TO_START = touch
    ? 'Tap the screen for the keyboard, then Space leaves the title screen and X ends. Break stops.'
    : 'Type to start: Space leaves the title screen, X ends. Ctrl+Pause or Ctrl+\\ stops; Ctrl+V pastes; ' +
      'F6 leaves the screen.';
  const NO_FOCUS = touch ? 'Tap the screen to type.' : 'Click the screen (or Tab to it) to type.';
  let typedYet = false, final = false;

  function say(text) { status.textContent = text; }

  function showNeeds() {
    if (final) return;
    const focused = box.contains(document.activeElement);
    say(!focused ? NO_FOCUS : typedYet ? '' : HOW_TO_START);
  }

  // The first failure is the one to tell (the page's own first words included, if a part of
  // it did not load): what follows from it would only hide it.
  function failed(why, todo = 'Reload the page to try again.') {
    if (final || status.className === 'error') return;
    final = true;
    keys.programEnded();
    say(`Kelvoran could not start: ${why}. ${todo}`);
    status.className = 'error';
  }

  // Before the program's main has run, a stop is a failure to load: said by what failed.
  let started = false;
  function loadFailure(what) {
    const text = String(what && what.message ? what.message : what);
    const wasm = typeof WebAssembly === 'object' ? WebAssembly : {};
    const is = (kind, name) => (typeof kind === 'function' && what instanceof kind) || (what && what.name === name);
    if (is(wasm.CompileError, 'CompileError') || /CompileError/.test(text)) {
      return ['its program (kelvoran.wasm) arrived damaged or cut short and does not compile',
              'Reload the page; if it happens again, the site holds a broken copy.'];
    }
    if (is(wasm.LinkError, 'LinkError') || /LinkError/.test(text)) {
      return ['kelvoran.js and kelvoran.wasm on the site come from different builds',
              'Reload the page; if it happens again, the site must be updated as a whole.'];
    }
    if (/fetch|load wasm|Failed to fetch|NetworkError/i.test(text)) {
      return ['its program (kelvoran.wasm) could not be downloaded (not found, refused, or the connection broke)',
              'Check the connection and reload the page.'];
    }
    return [`its program stopped as it started (${text})`, 'Reload the page to try again.'];
  }

  window.Module = {
    page: {
      showFrame: (frame, changedRows, cursorRow, cursorCol, cursorVisible, border) => {
        started = true;
        screen.showFrame(frame, changedRows, cursorRow, cursorCol, cursorVisible, border);
      },
      ...keys.program,
      audio,
      ended: (message) => {
        keys.programEnded();
        final = true;
        say((message ? `${message}. ` : 'The program has ended. ') + 'Press Enter to start again.');
      },
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      if (started) failed(`the program stopped (${what})`);
      else failed(...loadFailure(what));
    },
    locateFile: (path) => path,
  };
  // The wasm's fetch cut off rejects a promise that nothing else hears; a script that arrives
  // broken throws as it runs.
  window.addEventListener('unhandledrejection', (e) => { if (!started) failed(...loadFailure(e.reason)); });
  window.addEventListener('error', (e) => {
    if (started || !e.message) return;
    const name = (e.filename || '').replace(/^.*\//, '');
    failed(name ? `its script ${name} arrived broken (${e.message})` : `its scripts failed (${e.message})`,
           'Reload the page; if it happens again, the site holds a broken copy.');
  });

  // Full screen, where the browser allows it; the screen keeps the focus.
  const fullscreen = document.getElementById('fullscreen');
  if (document.fullscreenEnabled) {
    fullscreen.hidden = false;
    fullscreen.addEventListener('click', () => {
      const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
      Promise.resolve(done).catch(() => {}).finally(() => box.focus({ preventScroll: true }));
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    });
  }

  screen.start();
  keys.start();
  keys.whenFirstKey(() => { typedYet = true; showNeeds(); });
  box.addEventListener('focusin', showNeeds);
  box.addEventListener('focusout', () => setTimeout(showNeeds, 0));  // the focus has moved on by then
  showNeeds();

  // The program itself, where it can run; a page that cannot load it says so.
  if (typeof WebAssembly !== 'object') {
    failed('this browser has no WebAssembly (or it is turned off)',
           'Use a current Firefox, Chrome, Edge or Safari with WebAssembly allowed.');
  } else if (location.protocol === 'file:' && !Kelvoran.bundle) {
    failed('a page opened from a file cannot fetch its program',
           'Open the single-file build (kelvoran.html) instead, or serve this folder (make serve-web).');
  } else if (Kelvoran.bundle) {
    // The single file carries the program inside.
    Kelvoran.bundle.start(window.Module, failed);
  } else {
    const script = document.createElement('script');
    script.src = 'kelvoran.js';
    script.onerror = () => failed('its script kelvoran.js did not load', 'Check the connection and reload the page.');
    document.body.appendChild(script);
  }
  return { say, failed };
})();
