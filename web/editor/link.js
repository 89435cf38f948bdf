// A show carried in a link: the script, compressed with the browser's own deflate and written in
// base64url after "#show=", so it never reaches a server (a fragment is not sent).
//
//   const link = await showLink(location.href, text);    // null when too long; see LINK_LIMIT
//   const text = await scriptFromLink(location.hash);    // null without #show=; throws LinkError
//
// Only the script travels; what it opens (the engine's assets) is the page's own.

// The longest link handed out, in characters. Browsers keep far longer addresses, but the tools
// links travel through (mail, chat, issue trackers, servers' logs) cut or refuse them well below
// that; the embedded show, about 32 KB of Lua, needs some 12,000.
export const LINK_LIMIT = 32000;
// A link's script inflated past this is not a script a person wrote.
const MAX_SCRIPT_BYTES = 4 * 1024 * 1024;
const PREFIX = '#show=';

export class LinkError extends Error {}

async function through(stream, bytes) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  const reader = piped.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > MAX_SCRIPT_BYTES) {
      reader.cancel();
      throw new LinkError(`it unpacks to more than ${MAX_SCRIPT_BYTES / 1024 / 1024} MB`);
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

export function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
    throw new LinkError('its text is not base64url (it may have been cut or changed on its way)');
  }
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The page's address with the script in its fragment; null when that is longer than LINK_LIMIT.
export async function showLink(pageUrl, script) {
  const packed = await through(new CompressionStream('deflate-raw'), new TextEncoder().encode(script));
  const base = pageUrl.split('#')[0];
  const link = base + PREFIX + toBase64Url(packed);
  return link.length > LINK_LIMIT ? null : link;
}

// The script a link's fragment carries, or null when it carries none.
export async function scriptFromLink(hash) {
  if (!hash.startsWith(PREFIX)) return null;
  const packed = fromBase64Url(hash.slice(PREFIX.length));
  if (!packed.length) throw new LinkError('it carries no show');
  let bytes;
  try {
    bytes = await through(new DecompressionStream('deflate-raw'), packed);
  } catch (error) {
    if (error instanceof LinkError) throw error;
    throw new LinkError('its show is not whole (the link may have been cut short)');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new LinkError('its show is not text');
  }
}
