// Serves the web build's site on 127.0.0.1 as a production host would: with the headers its
// page needs (the profile's writer is a thread, and browsers share memory with a thread only on a
// cross-origin isolated page: COOP and COEP); files whose name carries their content's hash kept
// by the browser for a year without asking again (immutable), everything else asked again each
// time (no-cache) and answered "304 Not Modified" when the browser's copy is the same (ETag,
// Last-Modified); files that compress go out in Brotli when the browser takes it and the site
// holds their Brotli form beside them ("x.wasm.br", as make_site.mjs writes it: a host's
// precompressed files), else gzipped when the browser takes that.
// Usage: node tools/web/serve.mjs [SITE_DIR] [--port N] [--also URL_PREFIX=DIR]...
import {createHash} from 'node:crypto';
import {createServer} from 'node:http';
import {access, readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {gzipSync} from 'node:zlib';
import {fileURLToPath} from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.wav': 'audio/wav',
  '.txt': 'text/plain; charset=utf-8',
  '.scenario': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
const kCompressible = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.wav', '.txt', '.scenario',
                               '.svg', '.json', '.webmanifest']);
// A name the build gave a file from its content: "dragrace.0123456789abcdef.wasm".
const kHashed = /\.[0-9a-f]{16}\.[A-Za-z0-9]+$/;
export const kForever = 'public, max-age=31536000, immutable';

/// Starts serving `roots` ({'/': dir, '/tests/': dir2}) on 127.0.0.1:`port` (0: any free
/// port). Resolves to {server, port, sent}: sent.paths holds, for each path answered, the
/// answers (a count), the whole ones among them (200), the last one's status, the bytes of the
/// bodies sent in all, and the file's own size.
export function serve(roots, port = 0) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  const gzipped = new Map();
  const tags = new Map();
  const sent = {paths: {}};
  const note = (path, status, bytes, rawBytes) => {
    const seen = sent.paths[path] || (sent.paths[path] = {answers: 0, whole: 0, bytes: 0, rawBytes});
    seen.answers++;
    seen.whole += status === 200 ? 1 : 0;
    seen.status = status;
    seen.bytes += bytes;
  };
  const server = createServer(async (request, answer) => {
    const headers = {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cross-Origin-Resource-Policy': 'same-origin',
      'Cache-Control': 'no-cache',
    };
    let path = '';
    try {
      path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      const prefix = prefixes.find((p) => path.startsWith(p));
      if (!prefix || (request.method !== 'GET' && request.method !== 'HEAD'))
        throw Object.assign(new Error('not here'), {code: 'ENOENT'});
      const root = resolve(roots[prefix]);
      const file = normalize(join(root, path.slice(prefix.length) || 'dragrace.html'));
      if (file !== root && !file.startsWith(root + sep))
        throw Object.assign(new Error('outside'), {code: 'ENOENT'});
      const info = await stat(file);
      if (!info.isFile())
        throw Object.assign(new Error('not a file'), {code: 'ENOENT'});
      let body = await readFile(file);
      const rawLength = body.length;
      const type = extname(file);
      headers['Content-Type'] = kTypes[type] || 'application/octet-stream';
      if (kHashed.test(path))
        headers['Cache-Control'] = kForever;
      // The tag names the content; a compressed answer has a tag of its own.
      const key = `${file}:${info.size}:${info.mtimeMs}`;
      if (!tags.has(key))
        tags.set(key, createHash('sha256').update(body).digest('base64url').slice(0, 22));
      const accepted = kCompressible.has(type) ? request.headers['accept-encoding'] || '' : '';
      const br = /\bbr\b/.test(accepted) && await access(file + '.br').then(() => true, () => false);
      const gzip = !br && /\bgzip\b/.test(accepted);
      headers['ETag'] = `"${tags.get(key)}${br ? '-br' : gzip ? '-gz' : ''}"`;
      headers['Last-Modified'] = new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString();
      if (kCompressible.has(type))
        headers['Vary'] = 'Accept-Encoding';
      const tagged = request.headers['if-none-match'];
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (tagged ? tagged.split(/\s*,\s*/).some((t) => t.replace(/^W\//, '') === headers['ETag'] || t === '*')
                 : since >= Math.floor(info.mtimeMs / 1000) * 1000) {
        answer.writeHead(304, headers);
        answer.end();
        note(path, 304, 0, rawLength);
        return;
      }
      if (br) {
        body = await readFile(file + '.br');
        headers['Content-Encoding'] = 'br';
      } else if (gzip) {
        if (!gzipped.has(key))
          gzipped.set(key, gzipSync(body, {level: 9}));
        body = gzipped.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      answer.writeHead(200, headers);
      answer.end(request.method === 'HEAD' ? undefined : body);
      note(path, 200, request.method === 'HEAD' ? 0 : body.length, rawLength);
    } catch (error) {
      const missing = error.code === 'ENOENT' || error.code === 'ENOTDIR';
      answer.writeHead(missing ? 404 : 500, {...headers, 'Content-Type': 'text/plain'});
      answer.end(missing ? 'not found\n' : 'error\n');
      note(path, missing ? 404 : 500, 0, 0);
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done({server, port: server.address().port, sent}));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const roots = {'/': 'build/web/site'};
  let port = 8080;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') {
      port = Number(args[++i]);
    } else if (args[i] === '--also') {
      const [prefix, dir] = args[++i].split('=');
      roots[prefix.endsWith('/') ? prefix : prefix + '/'] = dir;
    } else {
      roots['/'] = args[i];
    }
  }
  const {port: used} = await serve(roots, port);
  console.log(`serve: the game is at http://127.0.0.1:${used}/dragrace.html (Ctrl-C stops)`);
}
