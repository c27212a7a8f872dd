// A board's tune in the page, in Debian's chromium: the page made by `korvel-intro make` carries
// it in the page with the music, the faithful page has no sound in it at all (no AudioContext,
// no sound exports, none made whatever is pressed), no sound starts before a gesture, and what
// the worklet plays, taken from its output by a recording node the test adds inside the page,
// is sample for sample what the native synthesis makes of the same run, from the first sample,
// or from the frame the gesture came in.
//
//   KORVEL_INTRO=... KORVEL_PAGE=... KORVEL_MUSIC_PAGE=... KORVEL_CONTENT_PAGE=... \
//     KORVEL_MUSIC_CONTENT=intro.toml node tests/hosts/web/sound_tests.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {launch_chromium} from './browser_helpers.mjs';
import {
  assert_plays_native,
  chip_rate as rate,
  contexts_made,
  counting_context,
  first_sample,
  recording,
  start_recording,
  wait_for_sound
} from './sound_helpers.mjs';

const intro = process.env.KORVEL_INTRO;
const page_file = process.env.KORVEL_PAGE;
const music_page_file = process.env.KORVEL_MUSIC_PAGE;
const content_page = process.env.KORVEL_CONTENT_PAGE;
const music_content = process.env.KORVEL_MUSIC_CONTENT;
assert.ok(intro && page_file && music_page_file && content_page && music_content,
          'KORVEL_INTRO, KORVEL_PAGE, KORVEL_MUSIC_PAGE, KORVEL_CONTENT_PAGE and ' +
              'KORVEL_MUSIC_CONTENT are needed');
const slot_pattern = /<script>const KORVEL_CONTENT = "([^"]*)";<\/script>/;

let browser;
let scratch;
let board_url;
let native;           // the native run's samples, Int16Array
let retrace_samples;  // the sample each retrace starts at

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-sound-'));
  browser = await launch_chromium();
  const out = path.join(scratch, 'made');
  execFileSync(intro, ['make', music_content, '--out', out]);
  const page = fs.readdirSync(out).find((name) => name.endsWith('.html'));
  board_url = pathToFileURL(path.join(out, page)).href;
  const raw = path.join(scratch, 'native.raw');
  retrace_samples = JSON.parse(
      execFileSync(content_page, ['samples', music_content, String(3 * rate), raw], {
        encoding: 'utf8'
      }));
  const bytes = fs.readFileSync(raw);
  native = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// A page opened with #manual, its AudioContexts counted from before its own script runs.
async function open(url) {
  const context = await counting_context(browser, {viewport: {width: 640, height: 480}});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url + '#manual');
  await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});
  return {page, errors, close: () => context.close()};
}

// The faithful page is built without the music, as KORVEL.COM is: its module has none of the
// exports that feed the sound and its script none of the sound's, where the music page has them.
test('the faithful page carries no sound, the music page does', () => {
  const sound_exports = /^korvel_(sound|tune|use_tune)/;
  const sound_script = /AudioContext|AudioWorklet|korvel_sound\(/g;
  const looked_at = [page_file, music_page_file].map((file) => {
    const html = fs.readFileSync(file, 'utf8');
    const wasm = Buffer.from(html.match(/const KORVEL_WASM = "([^"]*)";/)[1], 'base64');
    const exports = WebAssembly.Module.exports(new WebAssembly.Module(wasm)).map((e) => e.name);
    return {
      exports: exports.filter((name) => sound_exports.test(name)),
      script: [...new Set(html.replace(/const KORVEL_WASM = "[^"]*";/, '').match(sound_script))]
                  .sort(),
      all_exports: exports,
    };
  });
  const [faithful, music] = looked_at;
  assert.deepEqual(faithful.exports, [], 'the faithful module exports no sound function');
  assert.deepEqual(faithful.script, [], 'the faithful page\'s script makes no sound');
  assert.deepEqual(music.exports.sort(), [
    'korvel_sound', 'korvel_sound_first', 'korvel_sound_length', 'korvel_sound_rate',
    'korvel_tune_buffer', 'korvel_tune_capacity', 'korvel_use_tune'
  ]);
  assert.deepEqual(music.script, ['AudioContext', 'AudioWorklet', 'korvel_sound(']);
  // Everything else the two modules export is the same: the pages drive the intro alike.
  assert.deepEqual(music.all_exports.filter((name) => !sound_exports.test(name)).sort(),
                   [...faithful.all_exports].sort());
});

test('a faithful page makes no AudioContext, whatever is pressed or clicked', async () => {
  const {page, errors, close} = await open(pathToFileURL(path.resolve(page_file)).href);
  try {
    assert.equal(await page.evaluate(() => 'sound' in window.korvel), false, 'it has no sound');
    await page.evaluate(() => window.korvel.step(10));
    await page.keyboard.press('KeyA');
    await page.mouse.click(320, 240);
    await page.evaluate(() => window.korvel.step(200));
    assert.equal(await page.evaluate(() => window.korvel.done), true, 'the click was Esc');
    assert.equal(await contexts_made(page), 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a board\'s page made with a tune carries it, in the page with the music', () => {
  const html = fs.readFileSync(new URL(board_url), 'utf8');
  const slot = html.match(slot_pattern)[1];
  const tune = fs.readFileSync(path.join(path.dirname(music_content), 'tune.rad'));
  assert.equal(slot, '.' + tune.toString('base64'), 'the intro\'s own block, then the tune');
  // The rest is the music page as built, but for the board's title.
  const unmade = html.replace(slot_pattern, (all, text) => all.replace(text, ''))
                     .replace(/<title>[^<]*<\/title>/, '<title>Korvel BBS</title>');
  assert.ok(unmade === fs.readFileSync(music_page_file, 'utf8'), 'not the music page');
});

test('the worklet\'s first second equals the native synthesis, after a key', async () => {
  const {page, errors, close} = await open(board_url);
  try {
    await page.evaluate(() => window.korvel.step(0));
    assert.equal(await contexts_made(page), 0, 'no sound before a gesture');
    assert.equal(await page.evaluate(() => window.korvel.sound.state), 'off');
    await page.keyboard.press('KeyA');
    await wait_for_sound(page, 'korvel');
    assert.equal(await contexts_made(page), 1);
    await start_recording(page, 'korvel');
    // A little more than a second, all at once: the worklet plays it out in real time.
    await page.evaluate(() => window.korvel.step(75));
    assert.equal(await first_sample(page, 'korvel'), 0);
    assert_plays_native(await recording(page, rate), native, 0, rate);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a click turns the sound on at the frame it came in, and is not Esc', async () => {
  const {page, errors, close} = await open(board_url);
  try {
    const frame = 140;
    await page.evaluate((frame) => window.korvel.step(frame), frame);
    assert.equal(await contexts_made(page), 0, 'no sound before a gesture');
    await page.mouse.click(320, 240);
    await wait_for_sound(page, 'korvel');
    await start_recording(page, 'korvel');
    await page.evaluate(() => window.korvel.step(40));
    assert.equal(await first_sample(page, 'korvel'), retrace_samples[frame],
                 'the sound joins at the retrace the intro is at');
    assert_plays_native(await recording(page, rate / 2), native, retrace_samples[frame], rate / 2);
    await page.evaluate(() => window.korvel.step(200));
    assert.equal(await page.evaluate(() => window.korvel.done), false, 'the first click is no Esc');
    await page.mouse.click(320, 240);
    await page.evaluate(() => window.korvel.step(200));
    assert.equal(await page.evaluate(() => window.korvel.done), true, 'the second one is');
    assert.equal(await contexts_made(page), 1);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('Esc ends the intro and turns no sound on', async () => {
  const {page, errors, close} = await open(board_url);
  try {
    // Held over a few frames, as a key is, so that the intro's Esc test sees it down.
    await page.keyboard.down('Escape');
    await page.evaluate(() => window.korvel.step(5));
    await page.keyboard.up('Escape');
    await page.evaluate(() => window.korvel.step(200));
    assert.equal(await page.evaluate(() => window.korvel.done), true);
    assert.equal(await contexts_made(page), 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// A browser that will not run at the chip's rate: the page runs at the browser's own and gives
// it each retrace's samples as AudioBuffers at the chip's rate, for the browser to resample.
test('where the chip\'s rate is refused, the browser resamples the same samples', async () => {
  const context = await counting_context(browser, {viewport: {width: 640, height: 480}});
  await context.addInitScript(() => {
    const Made = window.AudioContext;
    window.buffered = [];
    window.AudioContext = class extends Made {
      constructor(options = {}) {
        if (options.sampleRate) throw new DOMException('not this rate', 'NotSupportedError');
        super(options);
      }
      createBuffer(channels, length, rate) {
        const buffer = super.createBuffer(channels, length, rate);
        window.buffered.push(buffer);
        return buffer;
      }
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(board_url + '#manual');
    await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => window.korvel.sound.state !== 'starting');
    const said = await page.evaluate(() => [window.korvel.sound.state,
                                            window.korvel.sound.resampled,
                                            window.korvel.sound.node]);
    assert.deepEqual(said, ['on', true, null]);
    await page.evaluate(() => window.korvel.step(75));
    const {rates, samples} = await page.evaluate(() => ({
      rates: [...new Set(window.buffered.map((buffer) => buffer.sampleRate))],
      samples: window.buffered.flatMap((buffer) => [...buffer.getChannelData(0)])
                   .map((value) => value * 32768),
    }));
    assert.deepEqual(rates, [rate]);
    assert.equal(samples.length, retrace_samples[75]);
    const differ = samples.findIndex((value, i) => value !== native[i]);
    assert.equal(differ, -1, `sample ${differ}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// What the synthesis costs the page's main thread: ten seconds of the intro stepped with the
// tune's sound on and on the faithful page, printed, not judged.
test('the synthesis\' cost in the page', async (t) => {
  const seconds = 10;
  const frames = Math.round(seconds * 70.0863);
  const timed = async (url, gesture) => {
    const {page, close} = await open(url);
    try {
      if (gesture) {
        await page.keyboard.press('KeyA');
        await wait_for_sound(page, 'korvel');
      }
      return await page.evaluate((frames) => {
        const began = performance.now();
        window.korvel.step(frames);
        return performance.now() - began;
      }, frames);
    } finally {
      await close();
    }
  };
  const with_tune = await timed(board_url, true);
  const faithful = await timed(pathToFileURL(path.resolve(page_file)).href, false);
  t.diagnostic(`${seconds} s of the intro: ${with_tune.toFixed(0)} ms with the tune's sound, ` +
               `${faithful.toFixed(0)} ms without: the synthesis about ` +
               `${((with_tune - faithful) / seconds).toFixed(1)} ms a second`);
});
