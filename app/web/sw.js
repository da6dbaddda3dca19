// The game's service worker: after one visit the page, the module and its
// data come from this cache, so the game starts with no network at all.
//
// Each build is one version (a hash of the files, written in by the web
// build's make_app.py), kept whole in a cache of its own: a page never mixes
// one build's page with another's module. A new build's worker fetches its
// files into a new cache, takes over at once and deletes every older cache;
// the page playing goes on with what it loaded, and the next start is the
// new build.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const PREFIX = 'warren-';
const CACHE = PREFIX + VERSION;

// The files' addresses, from the worker's own folder (the page's scope), so
// the game plays from any folder of any host.
const scope = new URL('./', self.location.href);
const byPath = new Map(FILES.map((name) => [new URL(name, scope).pathname, name]));

self.addEventListener('install', (event) => {
  // 'no-cache': the server is asked each time (a file unchanged costs a
  // 304), so the browser's HTTP cache never puts an older build's file in
  // this version's cache.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new Request(new URL(name, scope), { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The build's files from the cache, whatever the page's query (?level=...);
// the folder's own address is the page. Anything else goes to the network
// as if there were no worker, and so does a file the cache lost.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== scope.origin) return;
  let path = url.pathname;
  if (path === scope.pathname && request.mode === 'navigate') path += 'index.html';
  const name = byPath.get(path);
  if (!name) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(new URL(name, scope).href))
    .then((hit) => hit || fetch(request)));
});

