// Serves the web build on 127.0.0.1 with the headers its page needs: the profile's writer is a
// thread, and browsers share memory with a thread only on a cross-origin isolated page (COOP
// and COEP). Files that compress go out gzipped when the browser takes it, as a real host would.
// Usage: node tools/web/serve.mjs [PAGE_DIR] [--port N] [--also URL_PREFIX=DIR]...
import {createServer} from 'node:http';
import {readFile, stat} from 'node:fs/promises';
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
};
const kCompressible = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.wav', '.txt', '.scenario']);

/// Starts serving `roots` ({'/': dir, '/tests/': dir2}) on 127.0.0.1:`port` (0: any free
/// port). Resolves to {server, port, sent}: sent.paths holds, for each path answered, the
/// bytes sent and the file's own size.
export function serve(roots, port = 0) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  const gzipped = new Map();
  const sent = {paths: {}};
  const server = createServer(async (request, answer) => {
    const headers = {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cross-Origin-Resource-Policy': 'same-origin',
      'Cache-Control': 'no-cache',
    };
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      const prefix = prefixes.find((p) => path.startsWith(p));
      if (!prefix || request.method !== 'GET')
        throw Object.assign(new Error('not here'), {code: 'ENOENT'});
      const root = resolve(roots[prefix]);
      const file = normalize(join(root, path.slice(prefix.length) || 'dragrace.html'));
      if (file !== root && !file.startsWith(root + sep))
        throw Object.assign(new Error('outside'), {code: 'ENOENT'});
      if (!(await stat(file)).isFile())
        throw Object.assign(new Error('not a file'), {code: 'ENOENT'});
      let body = await readFile(file);
      const rawLength = body.length;
      const type = extname(file);
      headers['Content-Type'] = kTypes[type] || 'application/octet-stream';
      if (kCompressible.has(type) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        const key = file + ':' + rawLength;
        if (!gzipped.has(key))
          gzipped.set(key, gzipSync(body, {level: 9}));
        body = gzipped.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      answer.writeHead(200, headers);
      answer.end(body);
      sent.paths[path] = {bytes: body.length, rawBytes: rawLength};
    } catch (error) {
      const missing = error.code === 'ENOENT' || error.code === 'ENOTDIR';
      answer.writeHead(missing ? 404 : 500, {...headers, 'Content-Type': 'text/plain'});
      answer.end(missing ? 'not found\n' : 'error\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done({server, port: server.address().port, sent}));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const roots = {'/': 'build/web/page'};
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
