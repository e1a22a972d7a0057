// The game in a real browser: Debian's headless Chromium loads the web build from 127.0.0.1 at
// a phone's landscape size, plays a scripted race with taps (the scenario runner inside the
// page), checks its printed result against the desktop build's for the same script and seed,
// reloads the page and finds the money saved in the browser's storage, then opens the game as
// a player would, measures it, pauses it (turned upright, hidden) and saves screenshots, and
// finds a purchase kept when the page is hidden and closed right after it. The pass the desktop
// build recorded of that race (OUT_DIR/pass.json) replays in the page to the finish step the
// desktop's replay printed (OUT_DIR/desktop_replay.txt). Last, passes shared from the page: the
// telemetry page's EXPORT offers the race's best pass as a download, and the map's IMPORT,
// tapped, opens the page's file picker, whose file (that pass of the desktop's) is a race on the
// map, there again after a reload.
// What the page downloads and how fast it starts: tests/web/page_benchmark.mjs.
// Usage: node tests/web/browser_test.mjs SITE_DIR EXPECTED_OUTPUT OUT_DIR
import {existsSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join, dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from '../../tools/web/serve.mjs';
import {Browser, Tab, kPhone, sleep} from './chromium.mjs';

const [siteDir, expectedFile, outDir] = process.argv.slice(2);
if (!siteDir || !expectedFile || !outDir) {
  console.error('usage: node tests/web/browser_test.mjs SITE_DIR EXPECTED_OUTPUT OUT_DIR');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const kProfile = '/libsdl/dragrace/dragrace/profile.db';
let failures = 0;
let passes = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  ok ? passes++ : failures++;
}

// The centre of the garage's exit control on a screen of `screen` CSS pixels: the control sits
// at (16, 134) from the top left of the garage's 1280 x 720 layout and is 150 x 76, and the
// layout scales between the width's and the height's ratio (tools/scenes/garage.py, match 0.5).
function exitControl(screen) {
  const scale = Math.sqrt((screen.width / 1280) * (screen.height / 720));
  return {x: (16 + 75) * scale, y: (134 + 38) * scale};
}

// Centres of the controls that buy a new player's first air filter stage, as exitControl: the
// engine shop in the main menu's row (the third of eight, its share of the width less the race
// control's 272), the air filter in the engine panel (the first of six, 176 apart, above the
// bottom edge) and the buy control on the stage card at the bottom right.
function airFilterControls(screen) {
  const scale = Math.sqrt((screen.width / 1280) * (screen.height / 720));
  const width = screen.width / scale;
  const height = screen.height / scale;
  const at = (x, y) => ({x: x * scale, y: (height - y) * scale});
  return {
    engine: at((2.5 / 8) * (width - 272) + 16, 86),
    airFilter: at(width / 2 - 2.5 * 176, 118 + 78 / 2),
    buy: at(width - 16 - 340 / 2, 16 + 500 / 2 - 78),
  };
}

// Centres of the garage's RACE control, which opens the race map (at the bottom right, 220 x 104,
// 24 from the right and 34 from the bottom), and of the map's IMPORT A PASS control (the map sits
// 22 below the middle, and the control 283.8 left of the map's middle and 211.2 above it), as
// exitControl.
function mapControls(screen) {
  const scale = Math.sqrt((screen.width / 1280) * (screen.height / 720));
  const width = screen.width / scale;
  const height = screen.height / scale;
  const at = (x, y) => ({x: x * scale, y: (height - y) * scale});
  return {
    race: at(width - 24 - 220 / 2, 34 + 104 / 2),
    import: at(width / 2 - 283.8, height / 2 + 189.2),
  };
}

function printed(lines) {
  // The lines a scenario prints, without the game's log lines ("info: ...").
  return lines.filter((l) => l.type === 'log' && !/^(info|warning|error): /.test(l.text))
      .map((l) => l.text.replace(/^scenario \/tests\/web\//, 'scenario '));
}

// The frame times a script measured ("frame times: ..."): they differ from run to run.
const isFrameTimes = (line) => /^frame times: /.test(line);

async function runScenario(tab, base, script, profile = kProfile, extra = '') {
  await tab.go(
      `${base}/dragrace.html?scenario=tests/web/${script}&seed=1&profile=${profile}${extra}`);
  const done = await tab.waitFor(
      'window.Module && Module.dragraceStorage && Module.dragraceStorage.saves > 0 && ' +
      '!Module.dragraceStorage.busy', 60000);
  if (!done)
    console.log('  storage: ' + JSON.stringify(await tab.evaluate('Module.dragraceStorage')) +
                '\n  page: ' + tab.lines.map((l) => l.type + ' ' + l.text).join('\n  page: '));
  return {done: Boolean(done), lines: tab.lines.slice()};
}

const {server, port} = await serve({'/': siteDir, '/tests/web/': here, '/test-out/': outDir});
const base = `http://127.0.0.1:${port}`;
const browser = new Browser();
try {
  await browser.send('Target.setDiscoverTargets', {discover: false});
  const tab = await Tab.open(browser);

  // 1. A whole race with taps, run by the scenario runner inside the page, every frame drawn on
  // the page's canvas (as the desktop build drew it in a window) and timed.
  const race = await runScenario(tab, base, 'web_race.scenario', kProfile, '&window');
  const desktopLines = readFileSync(expectedFile, 'utf8').split('\n').filter(Boolean)
      .map((l) => l.replace(/^scenario .*\/web_race\.scenario/, 'scenario web_race.scenario'));
  const expected = desktopLines.filter((l) => !isFrameTimes(l));
  const raceLines = printed(race.lines);
  const got = raceLines.filter((l) => !isFrameTimes(l));
  const desktopFrames = desktopLines.find(isFrameTimes) ?? 'frame times: not measured';
  const browserFrames = raceLines.find(isFrameTimes) ?? 'frame times: not measured';
  check(race.done, 'the scripted race ran in the page and its profile reached browser storage');
  check(JSON.stringify(got) === JSON.stringify(expected),
        'the race printed what the desktop build printed for the same script and seed');
  if (JSON.stringify(got) !== JSON.stringify(expected)) {
    console.log('  desktop:\n    ' + expected.join('\n    '));
    console.log('  browser:\n    ' + got.join('\n    '));
    console.log('  errors:\n    ' + tab.errors().join('\n    '));
  }

  // 2. A reload finds the prize in the saved game.
  const saved = await runScenario(tab, base, 'web_saved.scenario');
  const savedLines = printed(saved.lines);
  check(savedLines.some((l) => /^scenario .*web_saved\.scenario: \d+ commands, all passed$/.test(l)),
        'after a reload the money won is in the saved game: ' + savedLines.join(' | '));

  // 3. No adverts in a page: a new player's race from the boot scene, and back to the garage.
  const adverts = await runScenario(tab, base, 'web_adverts.scenario', kProfile + '-adverts');
  const advertLines = printed(adverts.lines);
  check(advertLines.some((l) => /^scenario .*web_adverts\.scenario: \d+ commands, all passed$/.test(l)),
        'the page starts no advert provider and no advert covers it after a race: ' +
            [...advertLines, ...adverts.lines.filter((l) => l.type === 'error').map((l) => l.text)]
                .join(' | '));

  // 4. No local race in a page: the lobby says so and offers neither host nor join.
  const lobby = await runScenario(tab, base, 'web_lobby.scenario', kProfile + '-lobby', '&window');
  const lobbyLines = printed(lobby.lines);
  check(lobbyLines.some((l) => /^scenario .*web_lobby\.scenario: \d+ commands, all passed$/.test(l)),
        'the local-race tab says "Local races need the desktop game" without host and join: ' +
            [...lobbyLines, ...lobby.lines.filter((l) => l.type === 'error').map((l) => l.text)]
                .join(' | '));
  // The script's own picture of the tab, read back from the canvas's WebGL drawing.
  const png = await tab.evaluate(
      "(() => { try { const b = FS.readFile('/web-lobby.png'); let s = ''; " +
      'for (let i = 0; i < b.length; i += 32768) ' +
      's += String.fromCharCode.apply(null, b.subarray(i, i + 32768)); ' +
      "return btoa(s); } catch (e) { return ''; } })()");
  check(Boolean(png), 'the lobby drawn on the page\'s canvas was saved as a picture');
  if (png)
    writeFileSync(join(outDir, 'web-lobby.png'), Buffer.from(png, 'base64'));

  // 5. The desktop's pass of the race replayed in the page: the line it prints is the desktop's
  // replay's, to the finish step.
  const desktopReplay = readFileSync(join(outDir, 'desktop_replay.txt'), 'utf8').trim();
  tab.lines.length = 0;
  await tab.go(`${base}/dragrace.html?replay=test-out/pass.json`);
  const replayStart = Date.now();
  let replayLine;
  while (!replayLine && Date.now() - replayStart < 60000) {
    replayLine = tab.lines.map((l) => l.text).find((t) => /: replayed |did not finish|^dragrace: /.test(t));
    if (!replayLine)
      await sleep(100);
  }
  check(replayLine === desktopReplay,
        `the desktop's pass replays in the page to its finish step: "${replayLine}" ` +
            `(desktop: "${desktopReplay}")`);

  // 6. The game as a player opens it: loading bar, first screen, first tap answered.
  await tab.go(`${base}/dragrace.html`);
  const start = Date.now();
  const shown = await tab.waitFor('window.Module && Module.dragraceFirstScreenMs', 60000);
  let tapMs;
  while (!tapMs && Date.now() - start < 60000) {
    await tab.tap(kPhone.width * 0.5, kPhone.height * 0.04);
    tapMs = await tab.evaluate('Module.dragraceFirstTapMs');
    if (!tapMs)
      await sleep(20);
  }
  check(Boolean(shown), `the first screen was up ${Math.round(shown)} ms after loading began`);
  check(Boolean(tapMs), `the first screen answered a tap ${Math.round(tapMs)} ms after loading began`);

  // The songs come after the first screen, and the game takes them.
  const songs = await tab.evaluate('Object.keys(Module.dragraceFiles.late)');
  await tab.waitFor(`(() => { try { return ${JSON.stringify(songs)}.every(
      (p) => FS.stat('/generated/' + p).size > 0); } catch (e) { return false; } })()`, 60000);
  await sleep(500);
  // Emscripten warns once when the game thread waits for the profile's writer (a flush).
  const errors = tab.errors().filter((e) => !/^Blocking on the main thread/.test(e));
  check(!errors.length, 'no errors in the page: ' + errors.join(' | '));

  // 7. Frame times of the garage on screen.
  await tab.evaluate('Module.dragraceFrameMs = []');
  await sleep(3000);
  const frames = await tab.evaluate('Module.dragraceFrameMs.slice()');
  frames.sort((a, b) => a - b);
  const mean = frames.reduce((a, b) => a + b, 0) / Math.max(frames.length, 1);
  const p95 = frames[Math.floor(frames.length * 0.95)] ?? 0;
  await tab.screenshot(join(outDir, 'web-garage-landscape.png'));

  // 8. The page pauses the game under the "Turn your phone" card (a screen of any size held
  // upright sees it) and while the page is hidden: the game's clock stands (no frame, no step,
  // no routine, no race time), its sound is suspended, and a finger on a control when the pause
  // began is let go, so lifting it afterwards taps nothing. Then the game goes on from where it
  // stood, without a catch-up of the time it was paused.
  await tab.evaluate('Module.dragraceClocks = []');
  const lastClock = () => tab.evaluate('Module.dragraceClocks[Module.dragraceClocks.length - 1]');
  const soundStates = () => tab.evaluate(
      "typeof AL === 'undefined' ? '' : Object.values(AL.contexts).map((c) => c.audioCtx.state).join(' ')");
  const turnShown = () => tab.evaluate(
      "getComputedStyle(document.getElementById('turn')).display !== 'none'");
  const exitAt = exitControl(kPhone);
  const playing = await soundStates();
  check(/^running( running)*$/.test(playing), `the game's sound plays after the first tap: "${playing}"`);
  async function paused(what, begin, end) {
    await tab.send('Input.dispatchTouchEvent',
                   {type: 'touchStart', touchPoints: [{x: exitAt.x, y: exitAt.y, id: 0}]});
    await sleep(200);
    await begin();
    await sleep(300);
    const first = await lastClock();
    const sound = await soundStates();
    await sleep(1500);
    const last = await lastClock();
    check(Boolean(first && last) && first.frames === last.frames && first.steps === last.steps &&
              first.seconds === last.seconds,
          `${what}: the game's clock stands (${JSON.stringify(first)} then ${JSON.stringify(last)})`);
    check(/^suspended( suspended)*$/.test(sound), `${what}: the game's sound is suspended: "${sound}"`);
    await end();
    await sleep(500);
    await tab.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await sleep(500);
    const clocks = await tab.evaluate('Module.dragraceClocks.splice(0)');
    const next = clocks.find((c) => last && c.seconds > last.seconds);
    check(Boolean(next) && next.seconds - last.seconds < 0.1,
          `${what}: the game goes on from where it stood, without catching up ` +
              `(${JSON.stringify(last)} then ${JSON.stringify(next)})`);
    const resumed = await soundStates();
    check(/^running( running)*$/.test(resumed), `${what}: the sound plays again: "${resumed}"`);
    check(await tab.evaluate("getComputedStyle(document.getElementById('ended')).display === 'none'"),
          `${what}: the finger held on the exit control was let go: lifting it later taps nothing`);
  }
  const upright = {...kPhone, width: kPhone.height, height: kPhone.width};
  await paused('a phone turned upright', async () => {
    await tab.send('Emulation.setDeviceMetricsOverride', upright);
    await sleep(300);
    check(await turnShown(), 'a phone held upright sees the "Turn your phone" card');
    await tab.screenshot(join(outDir, 'web-portrait.png'));
  }, () => tab.send('Emulation.setDeviceMetricsOverride', kPhone));
  check(!(await turnShown()), 'a phone turned back to landscape sees the game again');
  await tab.screenshot(join(outDir, 'web-garage-resumed.png'));
  const tablet = {width: 1200, height: 1600, deviceScaleFactor: 1, mobile: true};
  await paused('a tablet of 1200 x 1600 held upright', async () => {
    await tab.send('Emulation.setDeviceMetricsOverride', tablet);
    await sleep(300);
    check(await turnShown(), 'a screen of 1200 x 1600 held upright sees the "Turn your phone" card');
    await tab.screenshot(join(outDir, 'web-portrait-tablet.png'));
  }, () => tab.send('Emulation.setDeviceMetricsOverride', kPhone));
  let other;
  await paused('a hidden page', async () => {
    // A tab opened over the game's hides its page, which then gets no frames.
    other = (await browser.send('Target.createTarget', {url: 'about:blank'})).targetId;
    await sleep(300);
    check(await tab.evaluate('document.hidden'), 'the page is hidden under another tab');
  }, async () => {
    await browser.send('Target.activateTarget', {targetId: tab.targetId});
    await browser.send('Target.closeTarget', {targetId: other});
  });

  const report = [
    `first screen up: ${Math.round(shown)} ms; first tap answered: ${Math.round(tapMs)} ms`,
    `garage frame in the browser (headless Chromium, SwiftShader WebGL): mean ` +
        `${mean.toFixed(2)} ms, 95th percentile ${p95.toFixed(2)} ms over ${frames.length} frames`,
    `race of web_race.scenario on the desktop, in a window: ${desktopFrames}`,
    `race of web_race.scenario in the browser, on the page's canvas: ${browserFrames}`,
  ];
  writeFileSync(join(outDir, 'web-measurements.txt'), report.join('\n') + '\n');
  report.forEach((line) => console.log('measured: ' + line));

  // 9. The garage's exit control: a page cannot close its tab, so the game saves, stops, and
  // the page says the tab can be closed; playing again reloads the page into the garage.
  await tab.send('Emulation.setDeviceMetricsOverride', kPhone);
  await sleep(300);
  const beforeExit = await tab.evaluate('Module.dragraceStorage.saves');
  const exit = exitControl(kPhone);
  await tab.tap(exit.x, exit.y);
  const ended = await tab.waitFor(
      "getComputedStyle(document.getElementById('ended')).display !== 'none'", 10000);
  check(Boolean(ended), 'the exit control ends the game with the "You can close this tab" card');
  const saved2 = await tab.waitFor(
      `Module.dragraceStorage.saves > ${beforeExit} && !Module.dragraceStorage.busy`, 10000);
  check(Boolean(saved2), 'leaving the game copies the saved game to browser storage');
  const framesAtEnd = await tab.evaluate('Module.dragraceFrameMs.length');
  await sleep(500);
  check(await tab.evaluate(`Module.dragraceFrameMs.length === ${framesAtEnd}`),
        'the game runs no frame after it has ended');
  await tab.screenshot(join(outDir, 'web-ended.png'));
  const again = await tab.evaluate(
      "(() => { const r = document.getElementById('again').getBoundingClientRect(); " +
      'return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()');
  await tab.tap(again.x, again.y);
  const reloaded = await tab.waitFor(
      "window.Module && Module.dragraceFirstScreenMs && getComputedStyle(document.getElementById('ended')).display === 'none'",
      60000);
  check(Boolean(reloaded), 'playing again reloads the page into the garage');

  // 10. A phone may close or kill a hidden tab without handing it another frame: what the game
  // keeps reaches the browser's storage when the page is hidden. A new player (a storage of its
  // own) buys the first air filter stage, the page's frames stop right after the frame that
  // bought it (as a hide at that moment stops them), the page is hidden under another tab and
  // closed without coming back, and a new page on the same storage finds the purchase.
  const {browserContextId} = await browser.send('Target.createBrowserContext');
  const buyer = await Tab.open(browser, browserContextId);
  await buyer.go(`${base}/dragrace.html`);
  await buyer.waitFor('window.Module && Module.dragraceFirstScreenMs', 60000);
  await sleep(3000);
  const shop = airFilterControls(kPhone);
  await buyer.tap(shop.engine.x, shop.engine.y);
  await sleep(1500);
  await buyer.tap(shop.airFilter.x, shop.airFilter.y);
  await sleep(1500);
  const copiesBefore = await buyer.evaluate('Module.dragraceStorage.saves');
  await buyer.evaluate(
      "document.addEventListener('touchend', () => requestAnimationFrame(() => { " +
      'Module.pauseMainLoop(); Module.dragraceStopped = true; }), {capture: true, once: true})');
  await buyer.send('Input.dispatchTouchEvent',
                   {type: 'touchStart', touchPoints: [{x: shop.buy.x, y: shop.buy.y, id: 0}]});
  await sleep(200);
  await buyer.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  check(Boolean(await buyer.waitFor('Module.dragraceStopped', 5000)),
        'the page ran the frame that heard the finger lift from the buy control, then stopped');
  const cover = (await browser.send('Target.createTarget', {url: 'about:blank', browserContextId}))
      .targetId;
  await sleep(300);
  check(await buyer.evaluate('document.hidden'), 'the page that bought is hidden under another tab');
  check(Boolean(await buyer.waitFor(
            `Module.dragraceStorage.saves > ${copiesBefore} && !Module.dragraceStorage.busy`, 5000)),
        'hiding the page copies the saved game to browser storage');
  await browser.send('Target.closeTarget', {targetId: buyer.targetId});
  await browser.send('Target.closeTarget', {targetId: cover});
  const reopened = await Tab.open(browser, browserContextId);
  const kept = printed((await runScenario(reopened, base, 'web_hidden_saved.scenario')).lines);
  check(kept.some((l) => /^scenario .*web_hidden_saved\.scenario: \d+ commands, all passed$/.test(l)),
        'a purchase made just before the page was hidden and closed is in the saved game: ' +
            kept.join(' | '));

  // 11. A pass shared from the page: the telemetry page's EXPORT offers the hatch's best pass
  // (of the race of step 1) as a download named as the desktop names the file.
  await browser.send('Target.activateTarget', {targetId: tab.targetId});
  const downloads = join(resolve(outDir), 'downloads');
  rmSync(downloads, {recursive: true, force: true});
  const begun = [];
  browser.listeners.push((message) => {
    if (message.method === 'Browser.downloadWillBegin')
      begun.push(message.params.suggestedFilename);
  });
  await browser.send('Browser.setDownloadBehavior',
                     {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  const exported = printed((await runScenario(tab, base, 'web_share.scenario')).lines);
  check(exported.some((l) => /^scenario .*web_share\.scenario: \d+ commands, all passed$/.test(l)),
        'the telemetry page\'s EXPORT in a page says where it wrote the pass: ' + exported.join(' | '));
  const kExported = 'dragrace-hatch-11.960.json';
  await tab.waitFor(`Module.dragraceDownloads.length > 0`, 5000);
  const offered = await tab.evaluate('Module.dragraceDownloads.slice()');
  const written = await tab.evaluate(
      `(() => { try { return FS.readFile('/Downloads/${kExported}', {encoding: 'utf8'}); } ` +
      "catch (e) { return ''; } })()");
  let downloaded = '';
  for (let waited = 0; !downloaded && waited < 5000; waited += 100) {
    await sleep(100);
    const file = join(downloads, kExported);
    downloaded = existsSync(file) ? readFileSync(file, 'utf8') : '';
  }
  check(JSON.stringify(offered) === JSON.stringify([kExported]) &&
            JSON.stringify(begun) === JSON.stringify([kExported]),
        `the page offered the exported pass as one download, ${kExported}: ` +
            `${JSON.stringify(offered)}, the browser began ${JSON.stringify(begun)}`);
  check(Boolean(written) && downloaded === written,
        `the downloaded file is the pass the game wrote (${downloaded.length} bytes)`);

  // 12. A pass shared with the player: the map's IMPORT, tapped by the player, opens the page's
  // file picker; the file chosen there (the desktop's pass of the race of step 1) is a race on
  // the map, and after a reload it still is, from the browser's storage.
  await tab.go(`${base}/dragrace.html`);
  await tab.waitFor('window.Module && Module.dragraceFirstScreenMs', 60000);
  await sleep(3000);
  await tab.send('Page.setInterceptFileChooserDialog', {enabled: true});
  const chooser = new Promise((done) => browser.listeners.push((message) => {
    if (message.sessionId === tab.sessionId && message.method === 'Page.fileChooserOpened')
      done(message.params);
  }));
  const onMap = mapControls(kPhone);
  await tab.tap(onMap.race.x, onMap.race.y);
  await sleep(1500);
  await tab.screenshot(join(outDir, 'web-map.png'));
  const savesBefore = await tab.evaluate('Module.dragraceStorage.saves');
  await tab.tap(onMap.import.x, onMap.import.y);
  const opened = await Promise.race([chooser, sleep(5000).then(() => undefined)]);
  check(Boolean(opened) && opened.mode === 'selectSingle',
        'the map\'s IMPORT opens the page\'s file picker: ' + JSON.stringify(opened));
  if (opened) {
    await tab.send('DOM.setFileInputFiles',
                   {files: [resolve(join(outDir, 'pass.json'))], backendNodeId: opened.backendNodeId});
    check(Boolean(await tab.waitFor(
              `Module.dragraceStorage.saves > ${savesBefore} && !Module.dragraceStorage.busy`, 10000)),
          'the imported pass is copied to the browser\'s storage');
    await sleep(500);
    await tab.screenshot(join(outDir, 'web-imported.png'));
  }
  await tab.send('Page.setInterceptFileChooserDialog', {enabled: false});
  const importErrors = tab.errors().filter((e) => !/^Blocking on the main thread/.test(e));
  check(!importErrors.length, 'no errors in the page that imported: ' + importErrors.join(' | '));
  const kept2 = printed((await runScenario(tab, base, 'web_shared_saved.scenario')).lines);
  check(kept2.some((l) => /^scenario .*web_shared_saved\.scenario: \d+ commands, all passed$/.test(l)),
        'after a reload the imported pass is a race on the map: ' + kept2.join(' | '));
} catch (error) {
  check(false, 'the browser test ran to its end: ' + error.stack);
} finally {
  await browser.close();
  server.close();
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
