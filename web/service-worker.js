// Keeps the page working offline: every file of the page is cached when the
// service worker installs, under a cache name that carries the version and
// the files' digest, and the caches of other builds go when it activates.
// Requests for the page's files are answered from the cache, and the rest
// from the network. The build fills in the two lists below.
'use strict';

const CACHE_NAME = '@CACHE_NAME@';
const PAGE_FILES = @PAGE_FILES@;
const CACHE_PREFIX = 'pawnshift-';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE_NAME)
    .then((cache) => cache.addAll(PAGE_FILES.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE_NAME)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((cached) => cached ?? fetch(event.request)));
});
