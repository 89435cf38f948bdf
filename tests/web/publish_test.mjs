// What web/publish.mjs puts on a page and what it refuses, without a browser:
//   node tests/web/publish_test.mjs
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import {
  PublishError, ignorePatterns, listFiles, publish, showFolder, titleFromFolder,
} from '../../web/publish.mjs';

function tree(root, files) {
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

const scratch = mkdtempSync(join(tmpdir(), 'publish-test-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

test('ignore patterns match names anywhere, paths from the show, folders by a slash', () => {
  const cases = [
    // pattern, path, is a folder, ignored
    ['*.mp4', 'render.mp4', false, true],
    ['*.mp4', 'takes/render.mp4', false, true],
    ['*.mp4', 'render.mp4.txt', false, false],
    ['drafts/', 'drafts', true, true],
    ['drafts/', 'drafts', false, false],
    ['drafts/', 'old/drafts', true, true],
    ['/drafts', 'old/drafts', true, false],
    ['notes/private.txt', 'notes/private.txt', false, true],
    ['notes/private.txt', 'more/notes/private.txt', false, false],
    ['**/cache', 'a/b/cache', true, true],
    ['data/**/*.raw', 'data/x/y/z.raw', false, true],
    ['data/**/*.raw', 'data/z.raw', false, true],
    ['take?.wav', 'take1.wav', false, true],
    ['take?.wav', 'take10.wav', false, false],
    ['a.b', 'aXb', false, false],
  ];
  for (const [pattern, path, folder, expected] of cases) {
    const [p] = ignorePatterns(pattern);
    const got = (!p.folderOnly || folder) && p.regex.test(path);
    assert.equal(got, expected, `${pattern} on ${path}${folder ? '/' : ''}`);
  }
  assert.deepEqual(ignorePatterns('# a comment\n\n   \n'), []);
});

test('a folder under a hidden one is listed whole but for its own dotfiles and what is ignored', () => {
  const show = tree(join(scratch, '.hidden', 'show'), {
    'show.lua': '', 'data/a.txt': '', 'data/.draft': '', '.env': '', '.git/config': '',
    'drafts/big.bin': '', 'render.mp4': '', 'site/index.html': '',
  });
  symlinkSync('..', join(show, 'data', 'up'));   // a link back up is walked once
  const names = listFiles(show, ignorePatterns('drafts/\n*.mp4'), (full) => full === join(show, 'site'))
    .map((f) => f.path);
  assert.deepEqual(names, ['data/a.txt', 'show.lua']);
});

test('the home folder and the root are refused, a folder of its own is not', () => {
  const home = tree(join(scratch, 'home'), { 'show.lua': '', 'myshow/show.lua': '' });
  const saved = process.env.HOME;
  process.env.HOME = home;
  try {
    assert.throws(() => showFolder(join(home, 'show.lua')), (e) => e instanceof PublishError &&
      /your home folder/.test(e.message) && /folder of its own/.test(e.message));
    assert.equal(showFolder(join(home, 'myshow', 'show.lua')), join(home, 'myshow'));
  } finally {
    process.env.HOME = saved;
  }
  assert.throws(() => showFolder('/show.lua'), /the file system's root/);
});

test('titles come from the folder\'s name', () => {
  for (const [folder, title] of [['myshow', 'Myshow'], ['my_first-show', 'My First Show'], ['/x/night drive', 'Night Drive']]) {
    assert.equal(titleFromFolder(folder), title);
  }
});

test('a page names its files by their content, and a republished page replaces the old one', () => {
  const program = tree(join(scratch, 'program'), { 'aurelune.js': 'program', 'aurelune.wasm': 'wasm' });
  const assets = tree(join(scratch, 'assets'), {
    'music.ogg': 'music', 'UnicaOne-Regular.LICENSE.txt': 'font licence', 'copy.ogg': 'music',
  });
  const show = tree(join(scratch, 'night_drive'), { 'show.lua': 'first', 'cover.png': 'cover' });
  const out = join(scratch, 'out');
  const first = publish({ out, program, assets, script: join(show, 'show.lua') });
  const manifest = JSON.parse(readFileSync(join(out, 'show.json'), 'utf8'));
  assert.equal(first.title, 'Night Drive');
  assert.equal(manifest.script, '/show/show.lua');
  assert.deepEqual(Object.keys(manifest.files).sort(),
    ['/assets/UnicaOne-Regular.LICENSE.txt', '/assets/copy.ogg', '/assets/music.ogg', '/show/cover.png', '/show/show.lua']);
  // The same content is one file.
  assert.equal(manifest.files['/assets/music.ogg'][0], manifest.files['/assets/copy.ogg'][0]);
  assert.match(manifest.files['/show/cover.png'][0], /^files\/[0-9a-f]{16}\.png$/);
  const index = readFileSync(join(out, 'index.html'), 'utf8');
  assert.match(index, /<title>Night Drive<\/title>/);
  assert.match(index, /property="og:title" content="Night Drive"/);
  assert.match(index, /<h1 id="title">Night Drive<\/h1>/);
  assert.doesNotMatch(index, /\{\{/, 'every placeholder is filled');
  assert.match(index, new RegExp(`name="aurelune-build" content="${manifest.build}"`));
  for (const name of [manifest.program, manifest.wasm, ...index.match(/page\.[0-9a-f]{16}\.(js|css)/g)]) {
    assert.ok(readdirSync(out).includes(name), name);
  }

  writeFileSync(join(show, 'show.lua'), 'second');
  const second = publish({ out, program, assets, script: join(show, 'show.lua'), title: '<Second>' });
  assert.notEqual(second.build, first.build);
  const files = readdirSync(join(out, 'files')).map((name) => `files/${name}`);
  assert.equal(files.length, 4);
  assert.ok(!files.includes(manifest.files['/show/show.lua'][0]), 'the old script is gone');
  assert.match(readFileSync(join(out, 'index.html'), 'utf8'), /<title>&lt;Second&gt;<\/title>/);

  const other = tree(join(scratch, 'not-a-page'), { 'notes.txt': '' });
  assert.throws(() => publish({ out: other, program, assets }), /not a page published here/);
});
