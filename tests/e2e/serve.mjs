// Serves a folder over http on 127.0.0.1, as a web server would put a
// gallery on the web: the right content types, and text compressed when
// the browser accepts it. Prints the port it listens on, then serves until
// it is stopped.
//
// Usage: node tests/e2e/serve.mjs FOLDER
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const root = path.resolve(process.argv[2] ?? '.');
const types = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.svg': 'image/svg+xml',
  '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.png': 'image/png', '.gif': 'image/gif', '.webp': 'image/webp',
};
const compressed = new Set(['.html', '.css', '.js', '.svg']);

const server = http.createServer((request, response) => {
  let file;
  try {
    file = path.join(root, decodeURIComponent(new URL(request.url, 'http://host').pathname));
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (!file.startsWith(root + path.sep) || !fs.statSync(file, { throwIfNoEntry: false })?.isFile()) {
    response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
    return;
  }
  const suffix = path.extname(file).toLowerCase();
  const headers = { 'content-type': types[suffix] ?? 'application/octet-stream', 'cache-control': 'max-age=3600' };
  const body = fs.readFileSync(file);
  if (compressed.has(suffix) && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
    response.writeHead(200, { ...headers, 'content-encoding': 'gzip', vary: 'accept-encoding' });
    response.end(zlib.gzipSync(body));
  } else {
    response.writeHead(200, headers).end(body);
  }
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
