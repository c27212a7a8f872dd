// A board's tune in the page, in Debian's chromium: the page made by `korvel-intro make` carries
// it, no sound starts before a gesture (no AudioContext at all on the faithful page), and what
// the worklet plays, taken from its output by a recording node the test adds inside the page,
// is sample for sample what the native synthesis makes of the same run, from the first sample,
// or from the frame the gesture came in.
//
//   KORVEL_INTRO=... KORVEL_PAGE=... KORVEL_CONTENT_PAGE=... KORVEL_MUSIC_CONTENT=intro.toml \
//     node tests/hosts/web/sound_tests.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {launch_chromium} from './browser_helpers.mjs';

const intro = process.env.KORVEL_INTRO;
const page_file = process.env.KORVEL_PAGE;
const content_page = process.env.KORVEL_CONTENT_PAGE;
const music_content = process.env.KORVEL_MUSIC_CONTENT;
assert.ok(intro && page_file && content_page && music_content,
          'KORVEL_INTRO, KORVEL_PAGE, KORVEL_CONTENT_PAGE and KORVEL_MUSIC_CONTENT are needed');

const rate = 49716;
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

// A page whose AudioContexts are counted from before its own script runs.
async function open(url) {
  const context = await browser.newContext({viewport: {width: 640, height: 480}});
  await context.addInitScript(() => {
    window.audio_contexts_made = 0;
    const Made = window.AudioContext;
    window.AudioContext = class extends Made {
      constructor(...args) {
        super(...args);
        ++window.audio_contexts_made;
      }
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url + '#manual');
  await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});
  return {page, errors, close: () => context.close()};
}

const contexts_made = (page) => page.evaluate(() => window.audio_contexts_made);

async function wait_for_sound(page) {
  await page.waitForFunction(() => window.korvel.sound.state !== 'starting', null, {timeout: 10000});
  const {state, why, sample_rate, resampled} = await page.evaluate(() => ({
    state: window.korvel.sound.state,
    why: window.korvel.sound.why,
    sample_rate: window.korvel.sound.context.sampleRate,
    resampled: window.korvel.sound.resampled,
  }));
  assert.equal(state, 'on', why);
  // The chip's own rate: nothing between the synthesis and the output is resampled.
  assert.equal(sample_rate, rate);
  assert.equal(resampled, false);
}

// A recording node after the page's worklet: every sample its output gives, as the chip's
// integers, once `count` of them have come after the first that is not silence.
async function start_recording(page) {
  await page.evaluate(async () => {
    const {context, node} = window.korvel.sound;
    const source = `registerProcessor('recorder', class extends AudioWorkletProcessor {
      process(inputs) {
        const channel = inputs[0][0];
        if (channel) this.port.postMessage(channel.slice());
        return true;
      }
    });`;
    await context.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(source));
    const recorder = new AudioWorkletNode(
        context, 'recorder',
        {numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit'});
    window.recorded = [];
    recorder.port.onmessage = (event) => window.recorded.push(event.data);
    node.connect(recorder);
    recorder.connect(context.destination);
    window.recorder = recorder;
  });
}

async function recording(page, count) {
  await page.waitForFunction((count) => {
    let heard = -1;
    let total = 0;
    for (const block of window.recorded) {
      for (let i = 0; i < block.length; ++i, ++total) {
        if (heard < 0 && block[i] !== 0) heard = total;
      }
    }
    return heard >= 0 && total - heard >= count;
  }, count, {timeout: 20000});
  const floats = await page.evaluate(() => window.recorded.flatMap((block) => [...block]));
  const samples = floats.map((value) => value * 32768);
  assert.ok(samples.every(Number.isInteger), 'every sample is one of the chip\'s integers');
  return samples;
}

// The recorded stream is silence until the first sample sent, then the native run's samples
// from `first` on: compared from the first that is not silence in both, over `count` of the
// native run's samples, so that one lost or added sample anywhere fails.
function assert_plays_native(samples, first, count) {
  const expected = [...native.subarray(first, first + count)];
  const quiet = expected.findIndex((value) => value !== 0);
  assert.ok(quiet >= 0, 'the tune is heard in the compared stretch');
  const heard = samples.findIndex((value) => value !== 0);
  const got = samples.slice(heard, heard + count - quiet);
  const want = expected.slice(quiet);
  const differ = got.findIndex((value, i) => value !== want[i]);
  assert.equal(differ, -1,
               `sample ${first + quiet + differ}: the worklet played ${got[differ]}, natively ` +
                   `${want[differ]}`);
  assert.equal(got.length, want.length);
}

test('a faithful page makes no AudioContext, whatever is pressed or clicked', async () => {
  const {page, errors, close} = await open(pathToFileURL(path.resolve(page_file)).href);
  try {
    assert.equal(await page.evaluate(() => window.korvel.sound), null);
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

test('a board\'s page made with a tune carries it', () => {
  const html = fs.readFileSync(new URL(board_url), 'utf8');
  const slot = html.match(/<script>const KORVEL_CONTENT = "([^"]*)";<\/script>/)[1];
  const tune = fs.readFileSync(path.join(path.dirname(music_content), 'tune.rad'));
  assert.equal(slot, '.' + tune.toString('base64'), 'the intro\'s own block, then the tune');
});

test('the worklet\'s first second equals the native synthesis, after a key', async () => {
  const {page, errors, close} = await open(board_url);
  try {
    await page.evaluate(() => window.korvel.step(0));
    assert.equal(await contexts_made(page), 0, 'no sound before a gesture');
    assert.equal(await page.evaluate(() => window.korvel.sound.state), 'off');
    await page.keyboard.press('KeyA');
    await wait_for_sound(page);
    assert.equal(await contexts_made(page), 1);
    await start_recording(page);
    // A little more than a second, all at once: the worklet plays it out in real time.
    await page.evaluate(() => window.korvel.step(75));
    assert.equal(await page.evaluate(() => window.korvel.sound.first_sample), 0);
    assert_plays_native(await recording(page, rate), 0, rate);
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
    await wait_for_sound(page);
    await start_recording(page);
    await page.evaluate(() => window.korvel.step(40));
    assert.equal(await page.evaluate(() => window.korvel.sound.first_sample),
                 retrace_samples[frame], 'the sound joins at the retrace the intro is at');
    assert_plays_native(await recording(page, rate / 2), retrace_samples[frame], rate / 2);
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
        await wait_for_sound(page);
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
