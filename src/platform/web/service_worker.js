// The game's files kept in the browser, so that a second visit and a start without a network
// load nothing: the build writes this worker with its list of files (their names carry their
// content's hash, but for the page and its manifest) and a cache named after all of them. A new
// build is a new worker: it copies the files it shares with the cache before it from that cache,
// fetches the rest, takes over at once and deletes the caches of older builds.
'use strict';
const kCache = '%%cache%%';
const kFiles = %%files%%;
const kPage = 'dragrace.html';
const kUnhashed = new Set([kPage, 'manifest.webmanifest']);

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await Promise.all(kFiles.map(async (file) => {
      // A hashed file is the same wherever it is kept: from the cache before, or the browser's
      // own cache (the page has just fetched it), and only the page and its manifest ask the
      // host again.
      const unhashed = kUnhashed.has(file);
      const kept = unhashed ? undefined : await caches.match(file);
      const answer = kept || await fetch(file, {cache: unhashed ? 'no-cache' : 'default'});
      if (!answer.ok)
        throw new Error(`cannot fetch ${file}: ${answer.status}`);
      await cache.put(file, answer);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((name) => name.startsWith('dragrace-') && name !== kCache)
                          .map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

const kScope = new URL(self.registration.scope);
const kKnown = new Set(kFiles.map((file) => new URL(file, kScope).pathname));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== kScope.origin)
    return;
  // The page answers any address of it (the game's options ride on its query) and the scope.
  const page = request.mode === 'navigate' &&
               (url.pathname === kScope.pathname || url.pathname === kScope.pathname + kPage);
  if (!page && !kKnown.has(url.pathname))
    return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(page ? kPage : url.pathname, {ignoreSearch: page});
    return kept || fetch(request);
  })());
});
