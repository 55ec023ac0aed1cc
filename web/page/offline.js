// Offline use: the service worker keeps this build's files once the page has been visited, so
// that a reload works without the network. Only a page served over http(s) can have one; the
// single file needs none.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.offline = (function () {
  const served = location.protocol === 'https:' || location.protocol === 'http:';
  if (!served || Kelvoran.bundle || !('serviceWorker' in navigator)) return { registered: Promise.resolve(null) };
  // A site without the worker (a copy of some files only) still runs, online.
  const registered = navigator.serviceWorker.register('service-worker.js').catch((e) => {
    console.warn(`Kelvoran: no offline copy (${e.message || e})`);
    return null;
  });
  return { registered };
})();
