// What the intro page's and the builder page's browser tests share: Debian's chromium found and
// started, the picture hash the pages run too, the headless program's dumped pictures, the check
// that a page asked for nothing outside itself, the end screen's pixels in a column, and a page
// copied alone into a directory of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {read_png} from './png.mjs';

function find_chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (Debian package chromium), nor CHROMIUM set');
}

// playwright-core from this folder's node_modules, whichever test imports this.
export function launch_chromium() {
  let chromium;
  try {
    ({chromium} = createRequire(import.meta.url)('playwright-core'));
  } catch (error) {
    throw new Error(
        `playwright-core is missing: run npm ci --prefix tests/hosts/web (${error.message})`);
  }
  return chromium.launch({
    executablePath: find_chromium(),
    headless: true,
    // No network here: keep chromium from trying its background services. Colours as sent.
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--force-color-profile=srgb'
    ],
  });
}

// Two independent 32-bit lanes over the indices, then the DAC; the same function runs in the page.
export function picture_hash(indices, dac) {
  let a = 0x811c9dc5;
  let b = 0x9e3779b9;
  for (const bytes of [indices, dac]) {
    for (let i = 0; i < bytes.length; ++i) {
      a = Math.imul(a ^ bytes[i], 0x01000193);
      b = Math.imul(b + bytes[i] + 1, 0x85ebca6b) ^ (b >>> 15);
    }
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

export const widen = (six_bits) => (six_bits << 2) | (six_bits >> 4);

// The pictures `--dump DIR` wrote, in order, as indices and six-bit DAC (an ANSI end screen's
// end.png is not one of them).
export function dumped_pictures(dir) {
  const files = fs.readdirSync(dir).filter((f) => /^[0-9]{5}\.png$/.test(f)).sort();
  return files.map((file, i) => {
    assert.equal(file, `${String(i + 1).padStart(5, '0')}.png`);
    const png = read_png(fs.readFileSync(path.join(dir, file)));
    assert.equal(png.colour_type, 3);
    assert.equal(png.palette.length, 768);
    const dac = png.palette.map((v) => v >> 2);
    assert.deepEqual(dac.map(widen), png.palette, 'the dump widens the DAC as a VGA shows it');
    return {indices: png.pixels, dac, palette: png.palette};
  });
}

// The requests that were for neither the page nor one of the schemes it may use on its own.
export function requests_outside(urls, page_url, own_schemes) {
  return urls.filter(
      (url) => !url.startsWith(page_url) && !own_schemes.some((s) => url.startsWith(s + ':')));
}

// The device pixel rows of the end screen's box (the element `selector`, 80 columns wide) where
// the middle of character column `column` is not the colour `rgb` in a screenshot: all but the
// box's first and last, which a box starting or ending between device pixels shades.
export async function column_gaps(page, selector, column, rgb) {
  const box = await page.evaluate((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  }, selector);
  const png = read_png(await page.screenshot({clip: box, scale: 'device'}));
  const x = Math.floor((column + 0.5) / 80 * png.width);
  const gaps = [];
  for (let y = 1; y < png.height - 1; ++y) {
    const at = (y * png.width + x) * png.channels;
    const pixel = [...png.pixels.subarray(at, at + 3)];
    if (pixel.some((value, i) => value !== rgb[i])) {
      gaps.push(`pixel row ${y} of ${png.height}: ${pixel.join(', ')}`);
    }
  }
  return gaps;
}

// A copy of the page file alone in scratch/page, nothing beside it to lean on: its file: URL.
export function page_alone(file, scratch) {
  const alone = path.join(scratch, 'page');
  fs.mkdirSync(alone);
  const copy = path.join(alone, path.basename(file));
  fs.copyFileSync(file, copy);
  return pathToFileURL(copy).href;
}
