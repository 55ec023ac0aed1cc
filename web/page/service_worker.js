// The site kept for offline use. make web puts 'use strict' and this build's VERSION and FILES
// before this text.
// Every file of the build is fetched afresh and kept when the worker installs, in a cache named
// after the build, so an offline reload finds one build whole. Online the network answers
// first, so the first visit after a new build is put up runs the new build at once; its
// worker then installs, takes the page over and drops the caches of the builds before.

const CACHE = `kelvoran-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('kelvoran-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// Without the network, the kept file; the page itself for the site's own address.
async function offline(request) {
  const cache = await caches.open(CACHE);
  const kept = (await cache.match(request, { ignoreSearch: true })) ||
               (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
  return kept || Response.error();
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(() => offline(request)));
});
