// Debian's headless Chromium driven over its DevTools protocol, for the browser tests: a
// browser of its own (a fresh profile), and tabs at a phone's landscape size with touch.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const kPhone = {width: 844, height: 390, deviceScaleFactor: 2, mobile: true};
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Chromium's DevTools protocol over a pipe (file descriptors 3 and 4): no network port.
export class Browser {
  constructor() {
    this.profileDir = mkdtempSync(join(tmpdir(), 'dragrace-chromium-'));
    this.process = spawn('chromium', [
      '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--remote-debugging-pipe', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=user-gesture-required', `--user-data-dir=${this.profileDir}`,
      'about:blank'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.process.stderr.on('data', () => {});
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1)) {
        const message = JSON.parse(buffer.subarray(0, end).toString());
        if (message.id && this.waiting.has(message.id)) {
          const {done, fail} = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          message.error ? fail(new Error(JSON.stringify(message.error))) : done(message.result);
        } else {
          this.listeners.forEach((listener) => listener(message));
        }
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId)
      message.sessionId = sessionId;
    this.process.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((done, fail) => this.waiting.set(id, {done, fail}));
  }
  async close() {
    const exited = new Promise((done) => this.process.once('exit', done));
    this.send('Browser.close').catch(() => {});
    if (!(await Promise.race([exited.then(() => true), sleep(5000)])))
      this.process.kill();
    await Promise.race([exited, sleep(2000)]);
    rmSync(this.profileDir, {recursive: true, force: true, maxRetries: 5, retryDelay: 200});
  }
}

// One tab, its console, and its page.
export class Tab {
  // In the browser's first context, or in `browserContextId` (a storage of its own).
  static async open(browser, browserContextId = undefined) {
    const {targetId} =
        await browser.send('Target.createTarget', {url: 'about:blank', browserContextId});
    const {sessionId} = await browser.send('Target.attachToTarget', {targetId, flatten: true});
    const tab = new Tab(browser, sessionId, targetId);
    await tab.send('Runtime.enable');
    await tab.send('Page.enable');
    await tab.send('Emulation.setDeviceMetricsOverride', kPhone);
    await tab.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    return tab;
  }
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.lines = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId)
        return;
      if (message.method === 'Runtime.consoleAPICalled')
        this.lines.push({
          type: message.params.type,
          text: message.params.args.map((a) => a.value ?? a.description ?? '').join(' '),
        });
      if (message.method === 'Runtime.exceptionThrown')
        this.lines.push({type: 'error', text: message.params.exceptionDetails.text + ' ' +
                         (message.params.exceptionDetails.exception?.description ?? '')});
    });
  }
  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }
  async go(url) {
    this.lines = [];
    await this.send('Page.navigate', {url});
  }
  async evaluate(expression) {
    const {result} =
        await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    return result.value;
  }
  async waitFor(expression, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const value = await this.evaluate(expression).catch(() => undefined);
      if (value)
        return value;
      await sleep(50);
    }
    return undefined;
  }
  async tap(x, y) {
    const point = [{x, y, id: 0}];
    await this.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: point});
    await this.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  }
  async screenshot(file) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    writeFileSync(file, Buffer.from(data, 'base64'));
  }
  errors() {
    return this.lines.filter((l) => l.type === 'error').map((l) => l.text);
  }
}
