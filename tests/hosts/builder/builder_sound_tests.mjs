// A board's tune in the builder page, in Debian's chromium: a tune dropped on the page goes into
// the content file it saves as the music key and into the NAME.html it makes, the preview plays
// it only after a click, sample for sample as the native synthesis makes the saved content, and
// a file the player's reader refuses is refused with korvel-intro's own line.
//
//   KORVEL_INTRO=... KORVEL_BUILDER_PAGE=... KORVEL_CONTENT_PAGE=... KORVEL_MUSIC_DIR=... \
//     node tests/hosts/builder/builder_sound_tests.mjs
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch_chromium, page_alone} from '../web/browser_helpers.mjs';
import {
  assert_plays_native,
  chip_rate,
  contexts_made,
  counting_context,
  first_sample,
  recording,
  start_recording,
  wait_for_sound
} from '../web/sound_helpers.mjs';

const intro = path.resolve(process.env.KORVEL_INTRO);
const built_page = path.resolve(process.env.KORVEL_BUILDER_PAGE);
const content_page = path.resolve(process.env.KORVEL_CONTENT_PAGE);
const music_dir = path.resolve(process.env.KORVEL_MUSIC_DIR);
const tune = fs.readFileSync(path.join(music_dir, 'tune.rad'));

let browser;
let scratch;
let page_url;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-builder-sound-'));
  page_url = page_alone(built_page, scratch);
  browser = await launch_chromium();
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

async function open_builder() {
  const context =
      await counting_context(browser, {viewport: {width: 1280, height: 900}, acceptDownloads: true});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(page_url + '#manual');
  await page.waitForFunction(() => window.builder !== undefined, null, {timeout: 10000});
  page.done = async () => {
    assert.deepEqual(errors, []);
    await context.close();
  };
  return page;
}

// A file dropped on the page, as a user drops one: no gesture of its own.
async function drop(page, name, bytes) {
  await page.evaluate(([name, bytes]) => {
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(
        new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
  }, [name, [...bytes]]);
  await page.waitForFunction(
      (name) => document.getElementById('music-state').textContent.startsWith(name), name);
  await page.evaluate(() => window.builder.flush());
}

// The content the page saves, in a directory with its tune, as a sysop would keep them.
async function saved(page, name) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir, {recursive: true});
  const toml = await page.evaluate(() => window.builder.toml());
  fs.writeFileSync(path.join(dir, 'intro.toml'), toml);
  return {dir, toml};
}

test('a dropped tune is saved, made into NAME.html and played after a click as natively',
     {timeout: 60000}, async () => {
       const page = await open_builder();
       await drop(page, 'tune.rad', tune);
       assert.equal(await page.evaluate(() => window.builder.good), true,
                    await page.evaluate(() => window.builder.message));
       const {dir, toml} = await saved(page, 'good');
       assert.match(toml, /^music = "tune\.rad"$/m);
       fs.writeFileSync(path.join(dir, 'tune.rad'), tune);

       // No sound until a gesture; the drop was none.
       assert.equal(await page.evaluate(() => window.builder.preview.tuned), true);
       assert.equal(await contexts_made(page), 0);
       await page.click('#h-music');
       await wait_for_sound(page, 'builder');
       await start_recording(page, 'builder');
       await page.evaluate(() => window.builder.preview.step(75));
       assert.equal(await first_sample(page, 'builder'), 0);

       const raw = path.join(scratch, 'native.raw');
       execFileSync(content_page, ['samples', path.join(dir, 'intro.toml'), String(chip_rate), raw]);
       const bytes = fs.readFileSync(raw);
       const native = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
       assert_plays_native(await recording(page, chip_rate), native, 0, chip_rate);
       assert.equal(await contexts_made(page), 1);

       // Its NAME.html carries the tune, as make writes it.
       const [file] = await Promise.all([page.waitForEvent('download'), page.click('#get-html')]);
       const html = fs.readFileSync(await file.path(), 'utf8');
       const made = path.join(scratch, 'made');
       execFileSync(intro, ['make', path.join(dir, 'intro.toml'), '--out', made]);
       assert.equal(html, fs.readFileSync(path.join(made, file.suggestedFilename()), 'utf8'));
       assert.ok(html.includes('.' + tune.toString('base64') + '";</script>'));

       // Taken out again, the content says no music and the preview is silent.
       await page.click('#music-remove');
       await page.evaluate(() => window.builder.flush());
       assert.doesNotMatch(await page.evaluate(() => window.builder.toml()), /music/);
       assert.equal(await page.evaluate(() => window.builder.preview.tuned), false);
       await page.done();
     });

// Files the player's reader refuses, each with korvel-intro's line for the same content file.
const header = Buffer.from('RAD by REALiTY!!', 'latin1');
const bad_tunes = [
  {name: 'noise.rad', bytes: Buffer.from(Array.from({length: 4096}, (_, i) => (i * 151 + 7) & 255))},
  {name: 'two.rad', bytes: Buffer.concat([header, Buffer.from([0x21, 0x06, 0x00])])},
  {name: 'short.rad', bytes: tune.subarray(0, 40)},
];

test('a bad tune is refused with the reader\'s one line', {timeout: 60000}, async () => {
  for (const {name, bytes} of bad_tunes) {
    const page = await open_builder();
    await drop(page, name, bytes);
    const {dir} = await saved(page, `bad-${name}`);
    fs.writeFileSync(path.join(dir, name), bytes);
    const native =
        spawnSync(intro, ['--headless', '--frames', '1', '--intro', 'intro.toml'], {cwd: dir});
    assert.equal(native.status, 2, name);
    const line = native.stderr.toString().replace(/^korvel-intro: /, '').replace(/\n$/, '');
    assert.match(line, /^intro\.toml:\d+:\d+: music: /, name);
    const said = line.replace(/^intro\.toml:(?:\d+:\d+:)? /, 'the content: ');
    assert.equal(await page.textContent('#message'), said, name);
    assert.ok(await page.isDisabled('#get-html'), name);
    assert.equal(await contexts_made(page), 0, name);
    await page.done();
  }
});

// A content file naming a tune loads whole and asks for the tune by its name.
test('a content file with music asks for its tune by name', {timeout: 60000}, async () => {
  const page = await open_builder();
  await page.setInputFiles('#end-file', path.join(music_dir, 'intro.toml'));
  await page.waitForFunction(
      () => document.getElementById('music-state').textContent.includes('load it'));
  assert.match(await page.textContent('#music-state'), /'tune\.rad'/);
  await page.setInputFiles(
      '#music-file', {name: 'other-name.rad', mimeType: 'application/octet-stream', buffer: tune});
  await page.waitForFunction(
      () => document.getElementById('music-state').textContent.includes('bytes'));
  await page.evaluate(() => window.builder.flush());
  assert.equal(await page.evaluate(() => window.builder.good), true,
               await page.evaluate(() => window.builder.message));
  assert.match(await page.evaluate(() => window.builder.toml()), /^music = "tune\.rad"$/m);
  await page.done();
});
