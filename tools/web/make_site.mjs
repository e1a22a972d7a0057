// Makes the site a host serves from the web build's page (build/web/page): every file the game
// loads under a name that carries its content's hash (so a host may keep it for a year), the
// page with its table of those names and sizes (the loading screen counts them) and the game's
// logo, the web app manifest with icons drawn from the game's icon, and the service worker with
// the list of files it keeps. Each file that compresses gets its Brotli form beside it
// ("dragrace.<hash>.wasm.br"), made once here at the highest quality, as a host that serves
// precompressed files sends it. The site is written afresh each time.
// Usage: node tools/web/make_site.mjs PAGE_DIR SITE_DIR RASTERISE_JS
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {brotliCompress, constants, crc32, deflateSync} from 'node:zlib';
import {promisify} from 'node:util';

const [pageDir, siteDir, rasterise] = process.argv.slice(2);
if (!pageDir || !siteDir || !rasterise) {
  console.error('usage: node tools/web/make_site.mjs PAGE_DIR SITE_DIR RASTERISE_JS');
  process.exit(2);
}
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const webRoom = join(root, 'src', 'platform', 'web');
const kBackground = '#1e2530';
// What the page waits for before the game starts, in the order it needs them.
const kEarly = ['dragrace.data.js', 'dragrace.js', 'dragrace.wasm', 'dragrace.data',
                'dragrace.worker.js'];

const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 16);
// "dir/name.ext" as "dir/name.<hash>.ext".
function hashedName(path, bytes) {
  const at = path.lastIndexOf('.');
  return `${path.slice(0, at)}.${hashOf(bytes)}${path.slice(at)}`;
}
const written = [];
function put(path, bytes) {
  mkdirSync(dirname(join(siteDir, path)), {recursive: true});
  writeFileSync(join(siteDir, path), bytes);
  written.push(path);
}
function putHashed(path, bytes) {
  const name = hashedName(path, bytes);
  put(name, bytes);
  return {url: name, bytes: bytes.length};
}

rmSync(siteDir, {recursive: true, force: true});
mkdirSync(siteDir, {recursive: true});
const early = {};
for (const name of kEarly)
  early[name] = putHashed(name, readFileSync(join(pageDir, name)));
const late = {};
// late.txt: a file a line, in the order the page fetches them; an image's size follows its path.
for (const line of readFileSync(join(pageDir, 'late.txt'), 'utf8').split('\n').filter(Boolean)) {
  const path = line.split('\t')[0];
  late[path] = putHashed(`late/${path}`, readFileSync(join(pageDir, 'late', path)));
}

// A PNG of straight RGBA pixels, unfiltered rows.
function png(size, rgba) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y)
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(rows, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

// The icons, from the game's own icon: as it is (its rounded square on a clear ground), and
// for a launcher's mask (any shape cut from the middle 80 %) on a full square of the game's
// background with the dial inside the mask's safe circle.
const iconSvg = readFileSync(join(root, 'content', 'art', 'ui', 'app_icon.svg'), 'utf8');
const iconBody = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(iconSvg)[1];
const [, iconWidth, iconHeight] = /viewBox="0 0 (\d+) (\d+)"/.exec(iconSvg).map(Number);
function onGround(scale) {
  const left = (iconWidth * (1 - scale)) / 2;
  const top = (iconHeight * (1 - scale)) / 2;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${iconWidth}" height="${iconHeight}" ` +
         `viewBox="0 0 ${iconWidth} ${iconHeight}"><rect width="${iconWidth}" ` +
         `height="${iconHeight}" fill="${kBackground}"/><g transform="translate(${left} ${top}) ` +
         `scale(${scale})">${iconBody}</g></svg>`;
}
const work = mkdtempSync(join(tmpdir(), 'dragrace-site-'));
function icon(name, svg, size) {
  const svgFile = join(work, `${name}.svg`);
  const rgbaFile = join(work, `${name}.rgba`);
  writeFileSync(svgFile, svg);
  const run = spawnSync('node', ['--no-experimental-fetch', rasterise, svgFile, rgbaFile, String(size)],
                        {stdio: ['ignore', 'inherit', 'inherit']});
  if (run.status !== 0)
    throw new Error(`the icon ${name} was not drawn`);
  return putHashed(`icons/${name}.png`, png(size, readFileSync(rgbaFile)));
}
let icons;
let touchIcon;
try {
  icons = [
    {...icon('icon-192', iconSvg, 192), sizes: '192x192', purpose: 'any'},
    {...icon('icon-512', iconSvg, 512), sizes: '512x512', purpose: 'any'},
    {...icon('icon-maskable-512', onGround(0.72), 512), sizes: '512x512', purpose: 'maskable'},
  ];
  // A phone that rounds the corners itself takes a full square.
  touchIcon = icon('icon-touch-180', onGround(0.9), 180);
} finally {
  rmSync(work, {recursive: true, force: true});
}

const manifest = JSON.parse(readFileSync(join(webRoom, 'manifest.webmanifest'), 'utf8'));
manifest.icons = icons.map(({url, sizes, purpose}) => ({src: url, sizes, type: 'image/png', purpose}));
const manifestText = JSON.stringify(manifest, null, 2) + '\n';
put('manifest.webmanifest', manifestText);

// The page: the table of files, the icons and the logo. The logo's SVG goes in as it is.
const logo = readFileSync(join(root, 'content', 'art', 'ui', 'logo.svg'), 'utf8')
                 .replace(/^<svg /, '<svg class="logo" role="img" aria-label="Drag Race" ');
const table = JSON.stringify({early, late});
let page = readFileSync(join(pageDir, 'dragrace.html'), 'utf8');
const fill = (marker, text) => {
  if (!page.includes(marker))
    throw new Error(`the page has no ${marker}: was it made from src/platform/web/shell.html?`);
  page = page.replace(marker, () => text);
};
fill('%%files%%', table);
fill('%%icon%%', icons[0].url);
fill('%%touch-icon%%', touchIcon.url);
fill('%%logo%%', logo.trim());
put('dragrace.html', page);

// The worker keeps every file but itself; its cache is named after all of them.
const kept = ['dragrace.html', 'manifest.webmanifest', ...Object.values(early).map((f) => f.url),
              ...Object.values(late).map((f) => f.url), ...icons.map((f) => f.url), touchIcon.url];
const cacheName = 'dragrace-' + hashOf(JSON.stringify(kept) + hashOf(page) + hashOf(manifestText));
const worker = readFileSync(join(webRoom, 'service_worker.js'), 'utf8')
                   .replace('%%cache%%', cacheName)
                   .replace('%%files%%', () => JSON.stringify(kept));
put('service-worker.js', worker);
// The Brotli forms, made side by side on node's thread pool; a file they do not make smaller
// (the PNG icons) goes out as it is.
const kCompressible = /\.(html|js|wasm|data|wav|svg|webmanifest)$/;
const brotli = promisify(brotliCompress);
await Promise.all(written.filter((path) => kCompressible.test(path)).map(async (path) => {
  const bytes = readFileSync(join(siteDir, path));
  const packed = await brotli(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11,
                                               [constants.BROTLI_PARAM_LGWIN]: 24,
                                               [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length}});
  if (packed.length < bytes.length)
    writeFileSync(join(siteDir, path + '.br'), packed);
}));
const sum = (files) => Object.values(files).reduce((a, f) => a + f.bytes, 0);
console.log(`make_site: ${siteDir}: ${Object.keys(early).length} files before the first screen ` +
            `(${(sum(early) / 1048576).toFixed(2)} MB), ${Object.keys(late).length} after it ` +
            `(${(sum(late) / 1048576).toFixed(2)} MB), cache ${cacheName}`);
