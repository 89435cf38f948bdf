// The page's credits and licences: the project's own licence, the show's font with its licence,
// and the licence of every library compiled into the program, each from the Debian package it was
// built from, so what the page says is what the build used.
import { readFileSync } from 'node:fs';

// What the program links, and the Debian package whose copyright file covers it.
const libraries = [
  ['Lua 5.3', 'runs the show script', 'liblua5.3-dev'],
  ['FreeType', 'draws the text', 'libfreetype-dev'],
  ['libogg and libvorbis', 'decode the music', 'libogg-dev', 'libvorbis-dev'],
  ['stb', 'decodes the pictures', 'libstb-dev'],
  ['GLM', 'vector and matrix arithmetic', 'libglm-dev'],
  ['picojson', 'reads the model', 'picojson-dev'],
  ['Emscripten', 'its C and C++ runtime and the glue to the browser', 'emscripten'],
];

const escape = (text) =>
  text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const read = (path) => escape(readFileSync(path, 'utf8'));
const copyright = (pkg) => read(`/usr/share/doc/${pkg}/copyright`);

export function creditsPage(projectLicence, fontLicence) {
  const sections = libraries.map(([name, role, ...packages]) => {
    const texts = packages.map((pkg) => `<pre>${copyright(pkg)}</pre>`).join('\n');
    return `<details><summary>${escape(name)}: ${escape(role)}</summary>\n${texts}\n</details>`;
  });

  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Credits and licences</title>
<link rel="icon" href="data:,">
<style>
  body { margin: 2em auto; max-width: 50em; padding: 0 1em; background: #000; color: #ddd; font: 15px/1.45 sans-serif; }
  a { color: #9bd; }
  pre { white-space: pre-wrap; font: 12px/1.35 monospace; background: #111; padding: 0.8em; }
  summary { cursor: pointer; margin: 0.4em 0; }
</style>
</head>
<body>
<p><a href="./">Back to the show</a></p>
<h1>Credits and licences</h1>
<h2>Aurelune</h2>
<p>The engine, the show's script and its music, pictures and model, made by the project's own
generator, are free software under the zlib licence:</p>
<pre>${read(projectLicence)}</pre>
<h2>The font</h2>
<p>The lettering is Eurofurence, from Debian's <code>fonts-eurofurence</code> package, under its own licence:</p>
<details><summary>Eurofurence: SIL Open Font License 1.1</summary>
<pre>${read(fontLicence)}</pre>
</details>
<h2>Libraries in the program</h2>
<p>The program is built for the browser from these libraries' Debian source packages; each keeps its own licence.</p>
${sections.join('\n')}
</body>
</html>
`;
}
