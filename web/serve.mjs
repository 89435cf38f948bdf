// Serves a built page folder on 127.0.0.1 with the types a browser insists on (application/wasm
// for the program). Only files inside the folder are served. A file named by its content's hash
// (files/, aurelune.<hash>.js) never changes and may be kept; anything else is asked for again.
//
//   node web/serve.mjs DIR [PORT [PAGE]]     PORT 0 (the default) picks a free one
// Prints "Serving DIR at http://127.0.0.1:PORT/" once it listens, and PAGE's address after it.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';

const root = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 0);
const named = process.argv[4];
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.ogg': 'audio/ogg',
  '.txt': 'text/plain; charset=utf-8',
  '.lua': 'text/plain; charset=utf-8',
  '.gltf': 'model/gltf+json',
};
const HASHED = /(^|\/)(files\/[0-9a-f]{16}(\.[^/]*)?|[a-z]+\.[0-9a-f]{16}\.[a-z]+)$/;

const server = createServer((request, response) => {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  let file = resolve(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) {
    response.writeHead(403).end();
    return;
  }
  try {
    if (statSync(file).isDirectory()) file = join(file, 'index.html');
    const size = statSync(file).size;
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Content-Length': size,
      'Cache-Control': HASHED.test(path) ? 'public, max-age=31536000, immutable' : 'no-cache',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  } catch {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
  }
});

server.on('error', (error) => {
  console.error(error.code === 'EADDRINUSE' ? `serve: port ${port} is taken; give another (0 picks a free one)`
    : `serve: ${error.message}`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`Serving ${root} at http://127.0.0.1:${server.address().port}/`);
  if (named) console.log(`Open http://127.0.0.1:${server.address().port}/${named}`);
});
