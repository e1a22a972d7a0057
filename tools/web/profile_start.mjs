// What keeps the page's main thread busy in the game's first seconds: a first visit in Debian's
// headless Chromium at a phone's landscape size, sampled by DevTools' profiler from the start of
// the navigation until the late files are in and a few seconds have passed. Prints every
// stretch of 50 ms and more in which the main thread never went idle, from the first screen on,
// with the functions that took most of it (their own time and the time of what they called).
// The program's functions have their names in a build linked with --profiling-funcs.
// Usage: node tools/web/profile_start.mjs SITE_DIR [--cpu N] [--seconds S]
import {serve} from './serve.mjs';
import {Browser, Tab, kPhone, sleep} from '../../tests/web/chromium.mjs';

const args = process.argv.slice(2);
const siteDir = args[0];
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at > 0 ? Number(args[at + 1]) : fallback;
};
if (!siteDir) {
  console.error('usage: node tools/web/profile_start.mjs SITE_DIR [--cpu N] [--seconds S]');
  process.exit(2);
}
const cpu = option('--cpu', 1);
const seconds = option('--seconds', 4);

const {server, port} = await serve({'/': siteDir});
const browser = new Browser();
try {
  const {browserContextId} = await browser.send('Target.createBrowserContext');
  const tab = await Tab.open(browser, browserContextId);
  if (cpu !== 1)
    await tab.send('Emulation.setCPUThrottlingRate', {rate: cpu});
  await tab.send('Profiler.enable');
  await tab.send('Profiler.setSamplingInterval', {interval: 200});
  await tab.send('Profiler.start');
  await tab.go(`http://127.0.0.1:${port}/dragrace.html`);
  // The time of each of the game's frames (browser::RunFrames), kept from its first frame.
  await tab.waitFor('window.Module && (Module.dragraceFrameMs = Module.dragraceFrameMs || [])', 60000);
  const shown = await tab.waitFor('window.Module && Module.dragraceFirstScreenMs', 120000);
  for (let t = Date.now() + 10000; Date.now() < t && !(await tab.evaluate('Module.dragraceFirstTapMs'));)
    await tab.tap(kPhone.width * 0.5, kPhone.height * 0.04);
  await sleep(seconds * 1000);
  const {profile} = await tab.send('Profiler.stop');
  console.log(`first screen at ${Math.round(shown)} ms after the navigation began`);
  const frames = await tab.evaluate('Module.dragraceFrameMs');
  console.log('the first frames (ms): ' + frames.slice(0, 40).map((t) => t.toFixed(0)).join(' '));
  console.log(`frames: ${frames.length}; longest after the first: ` +
              `${Math.max(...frames.slice(1)).toFixed(0)} ms`);
  report(profile);
} finally {
  await browser.close();
  server.close();
}

function report(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  for (const n of profile.nodes)
    for (const c of n.children || [])
      nodes.get(c).parent = n.id;
  const name = (n) => n.callFrame.functionName || `(${n.callFrame.url.split('/').pop() || 'anonymous'})`;
  // Busy stretches: consecutive samples in which the thread was not idle (the browser's own
  // work, "(program)", counts as busy).
  let t = profile.startTime;
  const stretches = [];
  let open = null;
  profile.samples.forEach((id, i) => {
    t += profile.timeDeltas[i];
    const n = nodes.get(id);
    const busy = n.callFrame.functionName !== '(idle)';
    if (busy) {
      if (!open)
        stretches.push(open = {start: t, end: t, samples: []});
      open.end = t;
      open.samples.push([id, profile.timeDeltas[i + 1] ?? 0]);
    } else {
      open = null;
    }
  });
  const first = profile.startTime;
  console.log('busy stretches of 20 ms and more (ms from the start of the profile: ms busy):\n  ' +
              stretches.filter((s) => s.end - s.start >= 20000)
                  .map((s) => `${((s.start - first) / 1000).toFixed(0)}: ${((s.end - s.start) / 1000).toFixed(0)}`)
                  .join(', '));
  for (const s of stretches) {
    const ms = (s.end - s.start) / 1000;
    if (ms < 50)
      continue;
    const inclusive = new Map();
    const own = new Map();
    for (const [id, dt] of s.samples) {
      const seen = new Set();
      let n = nodes.get(id);
      own.set(name(n), (own.get(name(n)) || 0) + dt);
      for (; n; n = nodes.get(n.parent)) {
        if (seen.has(name(n)))
          continue;
        seen.add(name(n));
        inclusive.set(name(n), (inclusive.get(name(n)) || 0) + dt);
      }
    }
    const top = (m, k) => [...m].sort((a, b) => b[1] - a[1]).slice(0, k)
        .map(([f, us]) => `    ${(us / 1000).toFixed(1).padStart(7)} ms  ${f}`).join('\n');
    console.log(`\nbusy ${ms.toFixed(0)} ms, from ${((s.start - first) / 1000).toFixed(0)} ms of the profile`);
    console.log('  with what it called:\n' + top(inclusive, 40));
    console.log('  own:\n' + top(own, 15));
  }
}
