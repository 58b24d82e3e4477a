// The page's service worker: every file of the site is kept once the page has been visited,
// so that it starts with no network (and installed, as an app). The network comes first, so
// a new build is used as soon as the server has it; the kept copy answers when there is none.
// A navigation's copy keeps the two headers the page's threads need.
'use strict';

const Kept = 'fogloom-site';
const Files = ['./', 'index.html', 'page.js', 'fogloom.js', 'fogloom.wasm', 'fogloom.worker.js', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(Kept).then((kept) => kept.addAll(Files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  // One copy per file, whatever the address's parameters: ?seed=7 is the same page.
  const key = url.origin + url.pathname;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok && response.type === 'basic') {
          const copy = response.clone();
          event.waitUntil(caches.open(Kept).then((kept) => kept.put(key, copy)));
        }
        return response;
      })
      .catch(() =>
        caches.match(key).then((kept) => kept || Response.error()),
      ),
  );
});
