// Assembles a show's page: a folder of static files any web server can publish.
//
//   node web/publish.mjs --out DIR --program DIR --assets DIR [--script FILE] [--title TEXT]
//                        [--editor FILE]
//
// With --editor (the bundled editor, see scripts/web.sh) the page also gets editor.html, where the
// show's script is edited beside the picture, and the player links to it.
// What the show may open goes into files/, each file named by a hash of its content, and
// show.json maps the paths the program opens (/assets/..., /show/...) to them; the page fetches
// a file only when the show opens it. The program, the page's script and its style are named by
// their hashes too, so a browser never mixes an old copy with a new one; index.html and show.json
// keep their names, and the page always asks the server whether show.json is current (see
// page.js). Only the script's folder is published with it, less dotfiles and what its
// .publishignore names (see ignorePatterns); the home folder and the file system's root are refused.
import { createHash } from 'node:crypto';
import {
  existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { homedir } from 'node:os';
import { basename, dirname, extname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { creditsPage } from './credits.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const IGNORE_FILE = '.publishignore';
// Beyond this a folder is more likely a home or project folder than a show.
const MAX_SHOW_BYTES = 256 * 1024 * 1024;

export class PublishError extends Error {}

// The patterns of an ignore file: one a line, '#' starts a comment. A pattern without a slash
// matches a file or folder of that name at any depth; one with a slash matches the path from
// the show's folder ('/' at its start anchors it there too); a slash at its end matches folders
// only. '*' matches within a name, '**' across folders, '?' one character.
export function ignorePatterns(text) {
  const patterns = [];
  for (let line of text.split(/\r?\n/)) {
    line = line.trim();
    if (!line || line.startsWith('#')) continue;
    const folderOnly = line.endsWith('/');
    if (folderOnly) line = line.slice(0, -1);
    const anchored = line.includes('/');
    if (line.startsWith('/')) line = line.slice(1);
    let source = '';
    for (let i = 0; i < line.length; i++) {
      const c = line[i];
      if (c === '*' && line[i + 1] === '*') {
        source += '.*';
        i++;
        if (line[i + 1] === '/') i++;
      } else if (c === '*') source += '[^/]*';
      else if (c === '?') source += '[^/]';
      else source += c.replace(/[.+^${}()|[\]\\]/g, '\\$&');
    }
    const regex = new RegExp(anchored ? `^${source}$` : `(^|/)${source}$`);
    patterns.push({ regex, folderOnly });
  }
  return patterns;
}

function ignored(patterns, path, isFolder) {
  return patterns.some((p) => (!p.folderOnly || isFolder) && p.regex.test(path));
}

// The files under `folder`, as paths relative to it: never a dotfile or anything in a dot-folder
// (judged by names inside `folder` only, wherever it sits), nor what `patterns` or `skip` name.
export function listFiles(folder, patterns = [], skip = () => false) {
  const files = [];
  const seen = new Set();   // folders by their real path: a link back up is walked once
  const walk = (relativeDir) => {
    const real = realpathSync(join(folder, relativeDir));
    if (seen.has(real)) return;
    seen.add(real);
    const entries = readdirSync(join(folder, relativeDir), { withFileTypes: true })
      .sort((a, b) => (a.name < b.name ? -1 : 1));
    for (const entry of entries) {
      if (entry.name.startsWith('.')) continue;
      const path = relativeDir ? `${relativeDir}/${entry.name}` : entry.name;
      const full = join(folder, path);
      let stats;
      try {
        stats = statSync(full);   // through links, as the show would open them
      } catch {
        continue;   // a dangling link opens nothing
      }
      if (skip(full) || ignored(patterns, path, stats.isDirectory())) continue;
      if (stats.isDirectory()) walk(path);
      else if (stats.isFile()) files.push({ path, full, size: stats.size });
    }
  };
  walk('');
  return files;
}

// The show's folder, refused where publishing it would publish far more than a show.
export function showFolder(script) {
  const folder = realpathSync(dirname(resolve(script)));
  const home = existsSync(homedir()) ? realpathSync(homedir()) : null;
  const where = folder === sep ? 'the file system\'s root' : folder === home ? `your home folder (${home})` : null;
  if (where) {
    throw new PublishError(`the script sits in ${where}, and a page publishes the whole folder its script is ` +
      `in. Move the show into a folder of its own (for example ${join(home || '/tmp', 'myshow', basename(script))}) ` +
      'and publish it from there.');
  }
  return folder;
}

function hashOf(bytes) {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 16);
}

// "my_first-show" -> "My First Show"
export function titleFromFolder(folder) {
  return basename(folder).split(/[-_\s]+/).filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1)).join(' ') || 'Show';
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function human(bytes) {
  if (bytes >= 1024 * 1024) return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${bytes} B`;
}

// What a folder published before holds that this publication replaces.
function clearEarlierPage(out) {
  if (!existsSync(out)) return;
  const entries = readdirSync(out);
  if (entries.length && !entries.includes('show.json')) {
    throw new PublishError(`'${out}' holds files that are not a page published here; give an empty or new folder`);
  }
  for (const name of entries) {
    if (name === 'files' || /^((index|editor|credits)\.html|show\.json|(aurelune|page|editor)\.[0-9a-f]{16}\.(js|wasm|css))$/.test(name)) {
      rmSync(join(out, name), { recursive: true, force: true });
    }
  }
}

export function publish({ out, program, assets, script, title, editor, root = resolve(here, '..') }) {
  out = resolve(out);
  const entries = listFiles(assets).map((f) => ({ ...f, at: `/assets/${f.path}` }));
  let scriptAt = null;
  if (script) {
    const folder = showFolder(script);
    const ignoreFile = join(folder, IGNORE_FILE);
    const patterns = existsSync(ignoreFile) ? ignorePatterns(readFileSync(ignoreFile, 'utf8')) : [];
    // A page published into the show's own folder is not part of the show.
    const outReal = existsSync(out) ? realpathSync(out) : out;
    const skip = (full) => full === outReal || full === out;
    const showFiles = listFiles(folder, patterns, skip);
    const scriptName = relative(folder, realpathSync(resolve(script))).split(sep).join('/');
    if (!showFiles.some((f) => f.path === scriptName)) {
      throw new PublishError(`the script '${script}' itself is left out (a dotfile, or named in ${IGNORE_FILE})`);
    }
    const total = showFiles.reduce((sum, f) => sum + f.size, 0);
    if (total > MAX_SHOW_BYTES) {
      throw new PublishError(`the script's folder '${folder}' holds ${human(total)} to publish; put the show in a ` +
        `folder of its own, or name what to leave out in ${join(folder, IGNORE_FILE)}`);
    }
    entries.push(...showFiles.map((f) => ({ ...f, at: `/show/${f.path}`, own: true })));
    scriptAt = `/show/${scriptName}`;
    title = title || titleFromFolder(folder);
  }
  title = title || 'Vellumo';

  clearEarlierPage(out);
  mkdirSync(join(out, 'files'), { recursive: true });
  const files = {};
  for (const entry of entries) {
    const bytes = readFileSync(entry.full);
    const name = `files/${hashOf(bytes)}${extname(entry.path).toLowerCase()}`;
    if (!existsSync(join(out, name))) writeFileSync(join(out, name), bytes);
    files[entry.at] = [name, entry.size];
  }

  // The program and the page's own files, each under a name its content gives.
  const hashed = (source, stem, ext) => {
    const bytes = readFileSync(source);
    const name = `${stem}.${hashOf(bytes)}.${ext}`;
    writeFileSync(join(out, name), bytes);
    return name;
  };
  const programJs = hashed(join(program, 'aurelune.js'), 'aurelune', 'js');
  const programWasm = hashed(join(program, 'aurelune.wasm'), 'aurelune', 'wasm');
  const pageJs = hashed(join(root, 'web/page.js'), 'page', 'js');
  const pageCss = hashed(join(root, 'web/page.css'), 'page', 'css');

  // The editor's code, and the embedded show's script for it to start from where the page
  // publishes no script of its own.
  let editorJs = null;
  let editorCss = null;
  let source = null;
  if (editor) {
    editorJs = hashed(editor, 'editor', 'js');
    editorCss = hashed(join(root, 'web/editor.css'), 'editor', 'css');
    if (!scriptAt) {
      const bytes = readFileSync(join(root, 'app/show/vellumo.lua'));
      source = `files/${hashOf(bytes)}.lua`;
      writeFileSync(join(out, source), bytes);
    }
  }

  const build = hashOf(JSON.stringify({ files, programJs, programWasm, pageJs, pageCss, editorJs, editorCss, title, scriptAt }));
  const manifest = { build, title, script: scriptAt, program: programJs, wasm: programWasm, files };
  if (source) manifest.source = source;
  writeFileSync(join(out, 'show.json'), JSON.stringify(manifest));

  // Both pages hold the same stage, so the page's script finds the same elements in each.
  const stage = readFileSync(join(root, 'web/stage.html'), 'utf8').trimEnd();
  const fill = (name) => readFileSync(join(root, 'web', name), 'utf8')
    .replace('{{stage}}', stage)
    .replaceAll('{{title}}', escapeHtml(title))
    .replaceAll('{{build}}', build)
    .replaceAll('{{edit}}', editor ? '<a id="edit" href="editor.html">Edit this show</a>' : '')
    .replace('page.css', pageCss)
    .replace('page.js', pageJs);
  writeFileSync(join(out, 'index.html'), fill('index.html'));
  if (editor) {
    writeFileSync(join(out, 'editor.html'), fill('editor.html')
      .replace('editor.css', editorCss)
      .replace('editor.js', editorJs));
  }
  writeFileSync(join(out, 'credits.html'),
    creditsPage(join(root, 'LICENSE'), join(assets, 'UnicaOne-Regular.LICENSE.txt')));

  return { out, title, build, entries, programWasm };
}

// What went into the page, for the one who publishes it: the show's own files, the largest
// first, and what a first visit downloads before the show starts.
export function summary(result) {
  const own = result.entries.filter((e) => e.own);
  const assets = result.entries.filter((e) => !e.own);
  const sum = (list) => list.reduce((total, e) => total + e.size, 0);
  const lines = [];
  if (own.length) {
    lines.push(`publish: the show's folder: ${own.length} file${own.length === 1 ? '' : 's'}, ${human(sum(own))}`);
    for (const e of [...own].sort((a, b) => b.size - a.size).slice(0, 5)) lines.push(`  ${human(e.size).padStart(10)}  ${e.path}`);
  }
  lines.push(`publish: the engine's assets: ${assets.length} files, ${human(sum(assets))} (each fetched only if the show opens it)`);
  const program = statSync(join(result.out, result.programWasm)).size;
  const first = gzipSync(readFileSync(join(result.out, result.programWasm))).length;
  lines.push(`publish: the program: ${human(program)} (${human(first)} gzipped), fetched before the show starts`);
  lines.push(`publish: "${result.title}" in ${result.out}`);
  return lines.join('\n');
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!['out', 'program', 'assets', 'script', 'title', 'editor'].includes(key) || argv[i + 1] === undefined) {
      throw new PublishError(`unknown or incomplete option '${argv[i]}'`);
    }
    options[key] = argv[i + 1];
  }
  for (const needed of ['out', 'program', 'assets']) {
    if (!options[needed]) throw new PublishError(`--${needed} is needed`);
  }
  return options;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    console.log(summary(publish(parseArguments(process.argv.slice(2)))));
  } catch (error) {
    if (!(error instanceof PublishError)) throw error;
    console.error(`web.sh: ${error.message}`);
    process.exit(2);
  }
}
