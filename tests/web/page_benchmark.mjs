// How the game's page loads on a phone, in Debian's headless Chromium at 844 x 390 with touch,
// each first visit in a browser context of its own (nothing cached): the bytes before the first
// screen, the time to the first screen and to the first tap answered, on this machine's CPU and
// slowed 4 times, over a 9 Mbps link with 60 ms of latency and over slow 4G (1.6 Mbps, 150 ms),
// and the longest main-thread task after the first screen (the browser reports tasks of 50 ms
// and more). Then the checks of the kept game: a second visit and a start without a network
// fetch no file of the game, and a new build replaces the kept files with its own, fetching only
// what changed and leaving one cache. A missing time or a failed check fails the run.
// Usage: node tests/web/page_benchmark.mjs SITE_DIR OUT_DIR
import {cpSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {brotliCompressSync} from 'node:zlib';
import {serve} from '../../tools/web/serve.mjs';
import {Browser, Tab, kPhone, sleep} from './chromium.mjs';

const [siteDir, outDir] = process.argv.slice(2);
if (!siteDir || !outDir) {
  console.error('usage: node tests/web/page_benchmark.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok)
    failures++;
}
const MB = (bytes) => (bytes / 1048576).toFixed(2) + ' MB';
const kFirstScreenBudget = 1.5 * 1048576;

// The build's table of the page's files and the service worker's list of what it keeps.
const page = readFileSync(join(siteDir, 'dragrace.html'), 'utf8');
const files = JSON.parse(/<script type="application\/json" id="files">([^<]*)<\/script>/.exec(page)[1]);
const workerText = readFileSync(join(siteDir, 'service-worker.js'), 'utf8');
const kept = JSON.parse(/const kFiles = (\[.*\]);/.exec(workerText)[1]);
const gameFiles = new Set(kept.map((f) => '/' + f));
const lateFiles = Object.keys(files.late);
const earlyBytes = Object.values(files.early).reduce((a, f) => a + f.bytes, 0);

const roots = {'/': siteDir};
const {server, port, sent} = await serve(roots);
const base = `http://127.0.0.1:${port}`;
const browser = new Browser();
// What the host sent for the game's files since `sent.paths` was emptied.
function fetched() {
  const game = Object.entries(sent.paths).filter(([p]) => gameFiles.has(p));
  return {
    files: game.filter(([, s]) => s.whole > 0).map(([p]) => p),
    bytes: game.reduce((a, [, s]) => a + s.bytes, 0),
    all: Object.keys(sent.paths),
  };
}
const earlySent = () => Object.entries(sent.paths)
    .filter(([p]) => !p.startsWith('/late/') && p !== '/service-worker.js')
    .reduce((a, [, s]) => ({files: a.files + 1, bytes: a.bytes + s.bytes}), {files: 0, bytes: 0});

// The browser's long tasks (50 ms and more) on the page's main thread, from its start.
const kWatchTasks = `window.dragraceLongTasks = [];
new PerformanceObserver((list) => list.getEntries().forEach(
    (e) => window.dragraceLongTasks.push([e.startTime, e.duration])))
    .observe({type: 'longtask', buffered: true});`;
const lateIn = `(() => { try { return ${JSON.stringify(lateFiles)}.every(
    (p) => FS.stat('/generated/' + p).size > 0); } catch (e) { return false; } })()`;

// One visit of the page in `tab`: the first screen, the first tap answered (a tap at the top
// middle, on nothing, until the game says it heard one), then the late files (the songs, the
// race's sounds and art) unless `waitLate` is false, and a second.
async function visit(tab, what, {waitLate = true, loadingShot = null} = {}) {
  sent.paths = {};
  await tab.go(`${base}/dragrace.html`);
  if (loadingShot) {
    await tab.waitFor("document.getElementById('loading') && " +
                      "/ of /.test(document.querySelector('#loading .status').textContent) && " +
                      "parseFloat(document.querySelector('#loading .fill').style.width) > 15", 60000);
    await tab.screenshot(join(outDir, loadingShot));
  }
  const shown = await tab.waitFor('window.Module && Module.dragraceFirstScreenMs', 120000);
  const early = earlySent();
  let tapped;
  const tapEnd = Date.now() + 30000;
  while (shown && !tapped && Date.now() < tapEnd) {
    await tab.tap(kPhone.width * 0.5, kPhone.height * 0.04);
    tapped = await tab.evaluate('Module.dragraceFirstTapMs');
    if (!tapped)
      await sleep(20);
  }
  if (waitLate)
    check(Boolean(await tab.waitFor(lateIn, 60000)),
          `${what}: the late files (the songs, the race's sounds and art) arrived after the first screen`);
  await sleep(1000);
  const tasks = (await tab.evaluate('window.dragraceLongTasks || []')).filter(([start]) => start >= shown);
  const longest = tasks.reduce((a, [, d]) => Math.max(a, d), 0);
  const loaded = await tab.evaluate(
      "(() => { const s = document.querySelector('#loading .status'); return s ? s.textContent : ''; })()");
  check(Boolean(shown), `${what}: the first screen came up` + (shown ? '' : ` (the page says "${loaded}")`));
  check(Boolean(tapped), `${what}: the first screen answered a tap`);
  const errors = tab.errors().filter((e) => !/^Blocking on the main thread/.test(e));
  check(!errors.length, `${what}: no errors in the page: ${errors.join(' | ')}`);
  return {shown, tapped, early, longest, tasks: tasks.length};
}
async function openTab(context, {cpu = 1, link = null} = {}) {
  const tab = await Tab.open(browser, context);
  await tab.send('Network.enable');
  await tab.send('Page.addScriptToEvaluateOnNewDocument', {source: kWatchTasks});
  if (cpu !== 1)
    await tab.send('Emulation.setCPUThrottlingRate', {rate: cpu});
  if (link)
    await tab.send('Network.emulateNetworkConditions', link);
  return tab;
}
const throttled = (mbps, latency) => ({offline: false, latency, downloadThroughput: (mbps * 1e6) / 8,
                                       uploadThroughput: (mbps * 1e6) / 8});
const report = [];
const ms = (t) => `${Math.round(t)} ms`;
function record(what, run) {
  const task = run.longest ? ms(run.longest) : 'none of 50 ms or more';
  report.push(`${what}: ${run.early.files} files, ${MB(run.early.bytes)} sent before the first screen ` +
              `(${MB(earlyBytes)} unpacked); first screen ${ms(run.shown)}, first tap answered ` +
              `${ms(run.tapped)}; longest main-thread task after the first screen: ${task}`);
}

const started = Date.now();
let temporary;
try {
  // The host's answers: a hashed file is kept for good, the page is asked again each time and
  // answered "not modified" while it is the same.
  const wasm = `${base}/${files.early['dragrace.wasm'].url}`;
  const hashed = await fetch(wasm, {method: 'HEAD'});
  check(hashed.headers.get('cache-control') === 'public, max-age=31536000, immutable',
        `a file named by its hash is immutable: ${hashed.headers.get('cache-control')}`);
  const pageAnswer = await fetch(`${base}/dragrace.html`, {headers: {'Accept-Encoding': 'gzip'}});
  await pageAnswer.arrayBuffer();
  const tag = pageAnswer.headers.get('etag');
  const unchanged = await fetch(`${base}/dragrace.html`,
                                {headers: {'Accept-Encoding': 'gzip', 'If-None-Match': tag}});
  check(pageAnswer.headers.get('cache-control') === 'no-cache' && Boolean(tag) &&
            unchanged.status === 304,
        `the page is asked again each time and answered 304 while the same: ` +
            `${pageAnswer.headers.get('cache-control')}, ETag ${tag}, then ${unchanged.status}`);

  await browser.send('Target.setDiscoverTargets', {discover: false});

  // A first visit as it is, then the second visit, the start without a network and a new build
  // in the same browser.
  const {browserContextId: home} = await browser.send('Target.createBrowserContext');
  const tab = await openTab(home);
  const first = await visit(tab, 'first visit');
  record('first visit, this machine (1x CPU, no link limit)', first);
  // What a phone waits for on its first visit, as the host sends it (Brotli where the site
  // holds it): the page's size goal.
  check(first.early.bytes <= kFirstScreenBudget,
        `the first visit waited for at most ${MB(kFirstScreenBudget)}: ${MB(first.early.bytes)}`);
  // The loading screen counts the bytes of the files themselves against the build's total.
  const onDisk = Object.values(files.early).reduce((a, f) => a + statSync(join(siteDir, f.url)).size, 0);
  const counted = await tab.evaluate('Module.dragraceLoaded');
  check(counted && counted.received === onDisk && counted.total === onDisk,
        `the loading screen counted every byte it waited for: ${JSON.stringify(counted)} of ${onDisk}`);
  const all = fetched();
  check(all.files.length === gameFiles.size &&
            Object.entries(sent.paths).every(([p, s]) => !gameFiles.has(p) || s.whole === 1),
        'the first visit fetched each of the game\'s files once (the page may be asked again: 304): ' +
            Object.entries(sent.paths).map(([p, s]) => `${p} ${s.whole} of ${s.answers}`).join(', '));
  check(Boolean(await tab.waitFor('navigator.serviceWorker.controller !== null', 30000)),
        'the service worker keeps the game and answers its page');
  // A browser context of its own is an incognito one, in which no page installs.
  const installabilityErrors = (await tab.send('Page.getInstallabilityErrors'))
      .installabilityErrors.filter((e) => e.errorId !== 'in-incognito');
  const {errors: manifestErrors} = await tab.send('Page.getAppManifest');
  check(!installabilityErrors.length && !manifestErrors.length,
        'the browser can install the page as an app: ' +
            JSON.stringify([...installabilityErrors, ...manifestErrors]));

  const second = await visit(tab, 'second visit');
  const again = fetched();
  record('second visit, nothing changed', second);
  check(again.bytes === 0 && again.files.length === 0,
        `a second visit fetched no file of the game from the network (${MB(again.bytes)}: ` +
            `${again.all.join(', ') || 'nothing'})`);
  report.push(`second visit: ${MB(again.bytes)} of the game's files from the network; asked: ` +
              (again.all.map((p) => `${p} (${sent.paths[p].status})`).join(', ') || 'nothing'));

  await tab.send('Network.emulateNetworkConditions',
                 {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  const offline = await visit(tab, 'a start without a network');
  report.push(`start without a network: first screen ${ms(offline.shown)}, first tap answered ` +
              `${ms(offline.tapped)}`);
  await tab.send('Network.emulateNetworkConditions',
                 {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});

  // A new build: its page differs (so its worker's cache is another), its other files are the
  // same. The visit still starts the build it kept; the new worker copies the files the builds
  // share, fetches the page and takes over with one cache; the next visit is the new build's.
  temporary = mkdtempSync(join(tmpdir(), 'dragrace-site-'));
  cpSync(siteDir, temporary, {recursive: true});
  const oldCache = /const kCache = '([^']+)'/.exec(workerText)[1];
  const newCache = oldCache + '-next';
  // Deployed as the build deploys a file: with its Brotli form beside it.
  const deploy = (name, text) => {
    writeFileSync(join(temporary, name), text);
    writeFileSync(join(temporary, name + '.br'), brotliCompressSync(text));
  };
  deploy('dragrace.html', page.replace('</body>', '<!-- the next build -->\n</body>'));
  deploy('service-worker.js', workerText.replace(oldCache, newCache));
  roots['/'] = temporary;
  await visit(tab, 'the visit that finds a new build', {waitLate: false});
  const update = fetched();
  const caches = await tab.waitFor(
      `caches.keys().then((k) => k.length === 1 && k[0] === ${JSON.stringify(newCache)} && k)`, 30000);
  check(Boolean(caches), `the new build's worker left its cache alone: ` +
                             JSON.stringify(await tab.evaluate('caches.keys()')));
  check(update.files.every((p) => p === '/dragrace.html' || p === '/manifest.webmanifest'),
        `the new build fetched only what changed: ${update.files.join(', ') || 'nothing'}`);
  await visit(tab, 'the next visit', {waitLate: false});
  check(await tab.evaluate("document.documentElement.innerHTML.includes('the next build')"),
        'the next visit starts the new build');
  check(fetched().bytes === 0, 'the next visit fetched no file of the game from the network');
  roots['/'] = siteDir;
  await browser.send('Target.closeTarget', {targetId: tab.targetId});

  // The game installed from its page, in the browser's own profile (a context of its own is an
  // incognito one, where no page installs), and started as the phone's home screen starts it:
  // from the kept files. Headless Chromium opens the app without a window frame.
  const installTab = await openTab(undefined);
  await visit(installTab, 'the visit that installs the game');
  await installTab.waitFor('navigator.serviceWorker.controller !== null', 30000);
  const {appId, recommendedId} = await installTab.send('Page.getAppId');
  const manifestId = appId || recommendedId;
  await installTab.send('PWA.install', {manifestId});
  sent.paths = {};
  const known = new Set((await browser.send('Target.getTargets')).targetInfos.map((i) => i.targetId));
  await browser.send('PWA.launch', {manifestId});
  let appTarget;
  for (const end = Date.now() + 30000; !appTarget && Date.now() < end; await sleep(100))
    appTarget = (await browser.send('Target.getTargets')).targetInfos.find(
        (i) => i.type === 'page' && !known.has(i.targetId) && /dragrace\.html/.test(i.url));
  check(Boolean(appTarget), 'the installed game starts from the browser\'s apps');
  if (appTarget) {
    const {sessionId} =
        await browser.send('Target.attachToTarget', {targetId: appTarget.targetId, flatten: true});
    const app = new Tab(browser, sessionId, appTarget.targetId);
    await app.send('Runtime.enable');
    await app.send('Emulation.setDeviceMetricsOverride', kPhone);
    await app.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    check(Boolean(await app.waitFor('window.Module && Module.dragraceFirstScreenMs', 60000)),
          'the installed game shows its first screen');
    check(fetched().bytes === 0, 'the installed game fetched no file of the game from the network');
    await sleep(2000);
    await app.screenshot(join(outDir, 'web-installed.png'));
    await browser.send('Target.closeTarget', {targetId: appTarget.targetId});
  }
  await browser.send('Target.closeTarget', {targetId: installTab.targetId});

  // First visits, each in a browser of its own, slowed.
  const cold = async (what, options, extra = {}) => {
    const {browserContextId} = await browser.send('Target.createBrowserContext');
    const slowTab = await openTab(browserContextId, options);
    const run = await visit(slowTab, what, extra);
    record(what, run);
    await browser.send('Target.closeTarget', {targetId: slowTab.targetId});
    await browser.send('Target.disposeBrowserContext', {browserContextId});
  };
  await cold('first visit, CPU slowed 4x', {cpu: 4});
  await cold('first visit, 9 Mbps link, 60 ms latency', {link: throttled(9, 60)}, {waitLate: false});
  await cold('first visit, slow 4G: 1.6 Mbps, 150 ms latency', {link: throttled(1.6, 150)},
             {waitLate: false, loadingShot: 'web-loading.png'});
} catch (error) {
  check(false, 'the benchmark ran to its end: ' + error.stack);
} finally {
  await browser.close();
  server.close();
  if (temporary)
    rmSync(temporary, {recursive: true, force: true});
}
report.push(`benchmark run: ${((Date.now() - started) / 1000).toFixed(0)} s`);
writeFileSync(join(outDir, 'web-benchmark.txt'), report.join('\n') + '\n');
report.forEach((line) => console.log('measured: ' + line));
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
