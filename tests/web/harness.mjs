// What the browser tests share: the browser, a server for a published site, and the tally of
// "ok"/"FAIL" lines each test ends with.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(process.env.PLAYWRIGHT_PREFIX || '.', 'node_modules/'));
export const { chromium } = require('playwright-core');

// SwiftShader stands in for the GPU the machines lack; sound must start without a click.
export const CHROMIUM_FLAGS = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required'];

export function launch(extraArgs = []) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: [...CHROMIUM_FLAGS, ...extraArgs] });
}

let failures = 0;
export function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}

// Prints the test's verdict and exits with 1 if any check failed.
export function finish(name) {
  console.log(failures ? `${name}: ${failures} check(s) failed` : `${name}: all checks passed`);
  process.exit(failures ? 1 : 0);
}

// Serves DIR with the project's own server on a free port.
export function serve(dir) {
  const server = spawn(process.execPath, [join(here, '../../web/serve.mjs'), dir, '0']);
  return new Promise((resolveUrl, reject) => {
    server.stdout.on('data', (data) => {
      const m = /at (http\S+)/.exec(String(data));
      if (m) resolveUrl({ url: m[1], stop: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}
