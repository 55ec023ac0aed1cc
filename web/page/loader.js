// The start and end: the program (kelvoran.js and its wasm) loaded and handed the page's side
// of its ports as Module.page, the status line below the screen, and the words for a page that
// could not start. Nothing here calls into the program, so its Asyncify sleeps are never
// entered from outside.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.loader = (function () {
  const status = document.getElementById('status');
  const { screen, keys, audio } = Kelvoran;

  function say(text) { status.textContent = text; }

  function failed(why) {
    keys.programEnded();
    say(`Kelvoran could not start: ${why}. Reload the page to try again.`);
    status.className = 'error';
  }

  window.Module = {
    page: {
      showFrame: screen.showFrame,
      ...keys.program,
      audio,
      ended: (message) => {
        keys.programEnded();
        say((message ? `${message}. ` : 'The program has ended. ') + 'Press Enter to start again.');
      },
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => failed(`the program stopped (${what})`),
    locateFile: (path) => path,
  };

  screen.start();
  keys.start();
  say('Type to start: Space leaves the title screen, X ends. Ctrl+Pause or Ctrl+\\ stops; Ctrl+V pastes.');

  // The program itself; a page that cannot load it says so. The single file carries it inside.
  if (Kelvoran.bundle) {
    Kelvoran.bundle.start(window.Module, failed);
  } else {
    const script = document.createElement('script');
    script.src = 'kelvoran.js';
    script.onerror = () => failed('kelvoran.js did not load');
    document.body.appendChild(script);
  }
  return { say, failed };
})();
