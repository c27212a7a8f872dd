// The builder page in Debian's chromium (playwright-core from tests/hosts/web): content set
// through the page's own controls runs in its preview frame for frame as the native program runs
// the content file the page downloads, every download equals what the native program writes, a
// fault disables the downloads with the module's reason, and the page asks for nothing outside
// itself.
//
//   KORVEL_INTRO=build/default/korvel-intro \
//   KORVEL_BUILDER_PAGE=build/default/hosts/builder/korvel-builder.html \
//   KORVEL_BOARDS=tests/hosts/web/boards node tests/hosts/builder/builder_page_tests.mjs
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  dumped_pictures,
  launch_chromium,
  picture_hash,
  requests_outside
} from '../web/browser_helpers.mjs';

assert.ok(
    process.env.KORVEL_INTRO && process.env.KORVEL_BUILDER_PAGE && process.env.KORVEL_BOARDS,
    'KORVEL_INTRO, KORVEL_BUILDER_PAGE and KORVEL_BOARDS are needed');
// Absolute: the native program runs in each board's own directory.
const intro = path.resolve(process.env.KORVEL_INTRO);
const built_page = path.resolve(process.env.KORVEL_BUILDER_PAGE);
const boards = path.resolve(process.env.KORVEL_BOARDS);

let browser;
let scratch;
let page_url;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-builder-'));
  // The page alone in a directory of its own: nothing beside it to lean on.
  const alone = path.join(scratch, 'page');
  fs.mkdirSync(alone);
  fs.copyFileSync(built_page, path.join(alone, 'korvel-builder.html'));
  page_url = pathToFileURL(path.join(alone, 'korvel-builder.html')).href;
  browser = await launch_chromium();
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// The page, with every request it makes noted: only itself and its own blobs may appear.
async function open_builder(hash = '#manual', viewport = {
  width: 1280,
  height: 900
}) {
  const context = await browser.newContext({viewport, acceptDownloads: true});
  const page = await context.newPage();
  const errors = [];
  const requests = [];
  page.on('pageerror', (error) => errors.push(error));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(page_url + hash);
  await page.waitForFunction(() => window.builder !== undefined, null, {timeout: 10000});
  page.errors = errors;
  page.outside = () => requests_outside(requests, page_url, ['blob']);
  page.done = async () => {
    assert.deepEqual(page.errors, []);
    assert.deepEqual(page.outside(), [], 'the page asked for nothing outside itself');
    await context.close();
  };
  return page;
}

// Clicks a download button and gives the file's name and bytes.
async function download(page, id) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(`#${id}`)]);
  const where = path.join(scratch, 'downloads', file.suggestedFilename());
  await file.saveAs(where);
  return {name: file.suggestedFilename(), bytes: fs.readFileSync(where)};
}

// The colon the font lacks, drawn cell by cell: two dots of face with a shade at their lower right.
const colon_cells = [
  [1, 3, 1], [1, 4, 1], [2, 3, 1], [2, 4, 1], [2, 5, 2], [5, 3, 1], [5, 4, 1], [6, 3, 1], [6, 4, 1],
  [6, 5, 2]
];
const colon_rows = (() => {
  const rows = Array.from({length: 9}, () => [...'........']);
  for (const [y, x, clicks] of colon_cells) rows[y][x] = '.#+'[clicks];
  return rows.map((r) => r.join(''));
})();

// A board's content set through the controls: text with the new glyph, name, colours by number
// and by picker, the glyph by mouse and by keyboard, and the ANSI end screen from the file picker.
async function set_board(page) {
  await page.fill('#scroll-text', 'Board: call 555-0199 now: 24h');
  await page.fill('#name', 'BOARD1');
  await page.fill('#colour-background-2', '9');
  await page.fill('#colour-face', '#ff8000');  // snaps to 63, 32, 0
  await page.fill('#colour-stars-0', '63');
  await page.fill('#glyph-char', ':');
  for (const [y, x, clicks] of colon_cells) {
    const cell = `#glyph-grid button[data-row="${y}"][data-column="${x}"]`;
    if (y < 5) {
      for (let i = 0; i < clicks; ++i) await page.click(cell);
    } else {
      await page.focus(cell);
      for (let i = 0; i < clicks; ++i) await page.keyboard.press(i % 2 ? 'Enter' : 'Space');
    }
  }
  await page.setInputFiles('#end-file', path.join(boards, 'neon.ans'));
  await page.waitForFunction(() => document.getElementById('get-end').textContent === 'neon.ans');
  await page.evaluate(() => window.builder.flush());
}

test(
    'a board set through the controls: downloads and preview as the native program',
    {timeout: 90000}, async (t) => {
      const page = await open_builder();
      await set_board(page);
      assert.ok(
          await page.evaluate(() => window.builder.good),
          await page.evaluate(() => window.builder.message));
      // The picker snapped to DAC values, and the numbers show them.
      assert.deepEqual(
          await Promise.all([0, 1, 2].map((i) => page.inputValue(`#colour-face-${i}`))),
          ['63', '32', '0']);
      assert.equal(await page.inputValue('#colour-face'), '#ff8200');

      const toml = await download(page, 'get-toml');
      assert.equal(toml.name, 'intro.toml');
      assert.equal(toml.bytes.toString(), await page.evaluate(() => window.builder.toml()));
      const text = toml.bytes.toString();
      assert.match(text, /^scroll_text = "Board: call 555-0199 now: 24h"$/m);
      assert.match(text, /^background = \[0, 0, 9\]$/m);
      assert.match(text, /^face = \[63, 32, 0\]$/m);
      assert.match(text, /^end_screen = "neon.ans"$/m);
      assert.ok(text.includes(`":" = [${colon_rows.map((r) => `"${r}"`).join(', ')}]`), text);
      const end = await download(page, 'get-end');
      assert.equal(end.name, 'neon.ans');
      assert.deepEqual(end.bytes, fs.readFileSync(path.join(boards, 'neon.ans')));

      // The content as a board would keep it, made natively.
      const board = path.join(scratch, 'board');
      fs.mkdirSync(board);
      fs.writeFileSync(path.join(board, 'intro.toml'), toml.bytes);
      fs.writeFileSync(path.join(board, 'neon.ans'), end.bytes);
      execFileSync(intro, ['make', 'intro.toml', '--out', 'made'], {cwd: board});
      const made = (name) => fs.readFileSync(path.join(board, 'made', name));

      const files =
          [['get-diz', 'FILE_ID.DIZ'], ['get-com', 'BOARD1.COM'], ['get-html', 'BOARD1.html']];
      for (const [id, name] of files) {
        await t.test(name, async (t) => {
          if (await page.isDisabled(`#${id}`)) {
            const why = await page.getAttribute(`#${id}`, 'title');
            assert.match(why, /not available in this build/);
            t.skip(`${name}: ${why}`);
            return;
          }
          const file = await download(page, id);
          assert.equal(file.name, name);
          assert.ok(file.bytes.equals(made(name)), `${name} differs from make's`);
        });
      }

      // NAME.ZIP, stamped with the browser's local clock when downloaded: make's bytes with
      // SOURCE_DATE_EPOCH at that stamp, read as UTC.
      await t.test('BOARD1.ZIP', async (t) => {
        if (await page.isDisabled('#get-zip')) {
          const why = await page.getAttribute('#get-zip', 'title');
          assert.match(why, /not available in this build/);
          t.skip(`BOARD1.ZIP: ${why}`);
          return;
        }
        const local_now = () => page.evaluate(() => {
          const now = new Date();
          return Math.floor(now.getTime() / 1000) - now.getTimezoneOffset() * 60;
        });
        const before = await local_now();
        const zip = await download(page, 'get-zip');
        const after = await local_now();
        assert.equal(zip.name, 'BOARD1.ZIP');
        const time = zip.bytes.readUInt16LE(10), date = zip.bytes.readUInt16LE(12);
        const stamp = Date.UTC((date >> 9) + 1980, (date >> 5 & 15) - 1, date & 31, time >> 11,
                               time >> 5 & 63, (time & 31) * 2) / 1000;
        assert.ok(stamp >= before - 2 && stamp <= after, `stamped ${stamp}, not ${before}..${after}`);
        execFileSync(intro, ['make', 'intro.toml', '--out', 'made-zip'],
                     {cwd: board, env: {...process.env, SOURCE_DATE_EPOCH: String(stamp)}});
        assert.ok(zip.bytes.equals(fs.readFileSync(path.join(board, 'made-zip', 'BOARD1.ZIP'))),
                  'BOARD1.ZIP differs from make\'s');
      });

      // Every picture of the preview, then the fade, as the headless run of the downloaded content.
      const esc_frame = 300;
      const dump = path.join(scratch, 'dump');
      const said = execFileSync(
          intro,
          ['--headless', '--frames', String(esc_frame), '--dump', dump, '--intro', 'intro.toml'],
          {cwd: board, encoding: 'utf8'});
      const hashes = dumped_pictures(dump).map((p) => picture_hash(p.indices, p.dac));
      assert.equal(hashes.length, esc_frame + 64);
      const result = await page.evaluate(({hash_source, esc_frame, hashes}) => {
        const hash = new Function(`return ${hash_source}`)();
        const preview = window.builder.preview;
        for (let n = 1; n <= hashes.length; ++n) {
          if (preview.done) return {ended_after: n - 1};
          if (n === esc_frame) preview.key(0x01);
          preview.step(1);
          if (hash(preview.frame(), preview.dac()) !== hashes[n - 1]) return {differs_at: n};
        }
        preview.step(1);
        return {done: preview.done, printed: preview.text(), shown: preview.end_screen_text()};
      }, {hash_source: picture_hash.toString(), esc_frame, hashes});
      // The ANSI screen is written into text memory, not printed; headless shows those cells as
      // text.
      const rows = (text) => text.split('\n').map((row) => row.trimEnd()).join('\n').trimEnd();
      assert.deepEqual(
          {...result, shown: rows(result.shown)}, {done: true, printed: '', shown: rows(said)});

      // The GIF of one pass, from a module of its own, against the capture host's.
      await t.test('the GIF of one pass', async (t) => {
        if (!(await page.evaluate(() => window.builder.has_gif))) {
          assert.ok(await page.isDisabled('#get-gif'));
          t.skip('this build of the builder module has no builder_gif: the page offers no GIF');
          return;
        }
        const passes = [...'Board: call 555-0199 now: 24h'].length * 4;
        execFileSync(
            intro, ['--record', 'one.gif', '--frames', String(passes), '--intro', 'intro.toml'],
            {cwd: board});
        const gif = await download(page, 'get-gif');
        assert.equal(gif.name, 'BOARD1.gif');
        assert.ok(
            gif.bytes.equals(fs.readFileSync(path.join(board, 'one.gif'))), 'the GIF differs');
      });
      await page.done();
    });

// The native refusal of a content file, without "korvel-intro: " and the newline.
function native_refusal(dir) {
  const native =
      spawnSync(intro, ['--headless', '--frames', '1', '--intro', 'intro.toml'], {cwd: dir});
  assert.equal(native.status, 2);
  return native.stderr.toString().replace(/^korvel-intro: /, '').replace(/\n$/, '');
}

const tall_ans = Buffer.from(
    Array.from({length: 31}, (_, i) => `\x1b[3${i % 8}mrow ${i}\r\n`).join(''), 'latin1');
const faults = [
  {name: 'a character without a glyph', text: 'call now ü ok', marked: 'ü'},
  {name: 'ANSI art taller than the screen', file: ['tall.ans', tall_ans]},
  {name: 'typed text with a dollar', typed: 'call us\nfor $5\n'},
  // Quotes, brackets and backslashes stay in their strings: the fault is the one they are.
  {name: 'quotes and brackets in the text', text: 'call "] = [x] \\" now \u00fc', marked: '\u00fc'},
  {name: 'a quote and a bracket in the name', board_name: 'B"]\\'},
];

test('a fault disables the downloads and says what the module says', {timeout: 60000}, async () => {
  for (const fault of faults) {
    const page = await open_builder();
    if (fault.text) await page.fill('#scroll-text', fault.text);
    if (fault.board_name) await page.fill('#name', fault.board_name);
    if (fault.file) {
      await page.setInputFiles(
          '#end-file', {name: fault.file[0], mimeType: 'text/plain', buffer: fault.file[1]});
      await page.waitForFunction(
          (name) => document.getElementById('get-end').textContent === name, fault.file[0]);
    }
    if (fault.typed) await page.fill('#end-grid', fault.typed);
    await page.evaluate(() => window.builder.flush());
    const dir = path.join(scratch, 'fault');
    fs.rmSync(dir, {recursive: true, force: true});
    fs.mkdirSync(dir);
    fs.writeFileSync(
        path.join(dir, 'intro.toml'), await page.evaluate(() => window.builder.toml()));
    if (fault.file) fs.writeFileSync(path.join(dir, fault.file[0]), fault.file[1]);
    if (fault.typed) fs.writeFileSync(path.join(dir, 'end.txt'), fault.typed);
    const said = native_refusal(dir);
    assert.equal(await page.textContent('#message'), said, fault.name);
    assert.ok((await page.textContent('#why-not')).includes(said), fault.name);
    for (const id of ['get-com', 'get-html', 'get-diz', 'get-zip', 'get-toml', 'get-end', 'get-gif']) {
      assert.ok(await page.isDisabled(`#${id}`), `${id} with ${fault.name}`);
    }
    if (fault.marked) assert.equal(await page.textContent('#marked mark'), fault.marked);
    if (fault.file) assert.match(said, /rows/);
    await page.done();
  }
});

test(
    'a content file loads whole, its end screen asked for by name and dropped', {timeout: 60000},
    async () => {
      const page = await open_builder();
      await page.setInputFiles('#end-file', path.join(boards, 'ice.toml'));
      await page.waitForSelector('#need-file:not([hidden])');
      assert.match(await page.textContent('#needed-label'), /'ice\.ans'/);
      await page.evaluate(() => window.builder.flush());
      assert.match(await page.textContent('#message'), /cannot read 'ice\.ans': No such file/);
      assert.ok(await page.isDisabled('#get-toml'), 'no downloads before the end screen is there');
      // Dropped on the page, the art becomes the file the content file asked for.
      await page.evaluate(([name, bytes]) => {
        const files = new DataTransfer();
        files.items.add(new File([new Uint8Array(bytes)], name));
        document.body.dispatchEvent(
            new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
      }, ['dropped.ans', [...fs.readFileSync(path.join(boards, 'ice.ans'))]]);
      await page.waitForFunction(() => !document.getElementById('get-toml').disabled);
      const end = await download(page, 'get-end');
      assert.equal(end.name, 'ice.ans');
      assert.deepEqual(end.bytes, fs.readFileSync(path.join(boards, 'ice.ans')));
      assert.equal(await page.inputValue('#scroll-text'), 'Ice box: cold/fast! ~');
      assert.equal(await page.inputValue('#colour-face-1'), '50');
      // What the page made of it builds the same block as the file itself: the DIZ shows the name
      // and the pictures stay those of the file (checked here through the first 50 frames).
      const dir = path.join(scratch, 'ice');
      fs.mkdirSync(dir);
      fs.writeFileSync(
          path.join(dir, 'intro.toml'), await page.evaluate(() => window.builder.toml()));
      fs.copyFileSync(path.join(boards, 'ice.ans'), path.join(dir, 'ice.ans'));
      for (const [which, where] of [['page', dir], ['file', boards]]) {
        const dump = path.join(scratch, `ice-${which}`);
        execFileSync(intro, [
          '--headless', '--frames', '50', '--dump', dump, '--intro',
          path.join(where, which === 'page' ? 'intro.toml' : 'ice.toml')
        ]);
      }
      for (const f of fs.readdirSync(path.join(scratch, 'ice-file'))) {
        assert.ok(
            fs.readFileSync(path.join(scratch, 'ice-file', f))
                .equals(fs.readFileSync(path.join(scratch, 'ice-page', f))),
            f);
      }
      await page.done();
    });

// Content files the page is given with a fault: a misspelt key, a table named for every object's
// prototype, a row whose quote and bracket would have ended its array.
const refused_loads = [
  ['misspelt.toml', 'name = "BOARD"\nscroll_txet = "call now"\n'],
  ['proto.toml', '[__proto__]\npolluted = 1\n'],
  ['row.toml', '[glyphs]\n":" = ["...\\"], \\"x\\" = [\\"", "", "", "", "", "", "", "", ""]\n'],
];

test(
    'a content file with a fault shows korvel-intro\'s line and changes nothing',
    {timeout: 60000}, async () => {
      const page = await open_builder();
      await page.fill('#scroll-text', 'kept as it is');
      await page.evaluate(() => window.builder.flush());
      const before = await page.evaluate(() => window.builder.toml());
      const dir = path.join(scratch, 'refused-loads');
      fs.mkdirSync(dir);
      for (const [name, text] of refused_loads) {
        fs.writeFileSync(path.join(dir, name), text);
        const native =
            spawnSync(intro, ['--headless', '--frames', '1', '--intro', name], {cwd: dir});
        assert.equal(native.status, 2, name);
        const said = native.stderr.toString().replace(/^korvel-intro: /, '').replace(/\n$/, '');
        await page.setInputFiles('#end-file', path.join(dir, name));
        await page.waitForFunction(
            (said) => document.getElementById('end-file-state').textContent === said, said);
        await page.evaluate(() => window.builder.flush());
        assert.equal(await page.evaluate(() => window.builder.toml()), before, name);
        assert.equal(await page.inputValue('#scroll-text'), 'kept as it is', name);
        assert.ok(await page.evaluate(() => window.builder.good), name);
        assert.equal(await page.evaluate(() => ({}).polluted), undefined, name);
      }
      await page.done();
    });

test(
    'keyboard, narrow and zoomed: every control is labelled and reachable', {timeout: 60000},
    async () => {
      for (const viewport of [{width: 390, height: 844}, {width: 640, height: 450}]) {
        const page = await open_builder('#manual', viewport);
        const unlabelled = await page.evaluate(
            () => [...document.querySelectorAll('input, textarea, button')]
                      .filter(
                          (e) =>
                              !(e.labels?.length || e.getAttribute('aria-label') ||
                                e.textContent.trim()))
                      .map((e) => e.id || e.outerHTML.slice(0, 60)));
        assert.deepEqual(unlabelled, []);
        // Nothing wider than the page: no sideways scrolling at 390 pixels or at 200 % of 1280.
        assert.ok(
            await page.evaluate(
                () => document.documentElement.scrollWidth <= window.innerWidth + 1),
            `wider than ${viewport.width}`);
        // Tab walks through the editor to the preview's buttons and the downloads.
        const reached = [];
        for (let i = 0; i < 60; ++i) {
          await page.keyboard.press('Tab');
          reached.push(await page.evaluate(
              () => document.activeElement.id || document.activeElement.dataset.row));
        }
        // In the order they are seen on a narrow page: the preview, the editor, the downloads.
        const order = [
          'end-button', 'scroll-text', 'name', 'colour-face', 'glyph-char', '0', 'end-file',
          'end-grid', 'get-diz', 'get-toml'
        ];
        const at = order.map((id) => reached.indexOf(id));
        assert.ok(
            at.every((n, i) => n >= 0 && (i === 0 || n > at[i - 1])),
            `Tab goes ${reached.join(' ')}`);
        // Enter on the End button, or Esc, ends the preview.
        await page.focus('#end-button');
        await page.keyboard.press(viewport.width < 500 ? 'Enter' : 'Escape');
        await page.evaluate(() => window.builder.preview.step(80));
        assert.ok(await page.evaluate(() => window.builder.preview.end_screen_shown));
        await page.done();
      }
    });

test(
    'figures: page size, edit to restarted preview, making each download', {timeout: 60000},
    async (t) => {
      const page = await open_builder('');
      const restart = [];
      for (let i = 0; i < 5; ++i) {
        await page.fill('#scroll-text', `figures ${i} call now`);
        await page.waitForFunction(
            (n) => window.builder.timings.restart_ms.length > n, restart.length);
        restart.push(
            await page.evaluate((n) => window.builder.timings.restart_ms[n], restart.length));
      }
      for (const id of ['get-diz', 'get-toml', 'get-com', 'get-html', 'get-zip', 'get-gif']) {
        if (!(await page.isDisabled(`#${id}`))) await download(page, id);
      }
      const made = await page.evaluate(() => window.builder.timings.downloads);
      t.diagnostic(`korvel-builder.html: ${fs.statSync(built_page).size} bytes`);
      t.diagnostic(`edit to the restarted preview's first frame: ${
          restart.map((ms) => ms.toFixed(1)).join(', ')} ms`);
      for (const [name, ms] of Object.entries(made))
        t.diagnostic(`making ${name}: ${ms.toFixed(1)} ms`);
      await page.done();
    });

test('the typed end screen starts as the intro\'s own end.txt', {timeout: 60000}, async () => {
  const init = path.join(scratch, 'init');
  execFileSync(intro, ['make', '--init', init]);
  const page = await open_builder();
  const own = fs.readFileSync(path.join(init, 'end.txt'));
  assert.equal(await page.inputValue('#end-grid'), own.toString('latin1'));
  await page.check('input[name=end-kind][value=typed]');
  await page.evaluate(() => window.builder.flush());
  const end = await download(page, 'get-end');
  assert.equal(end.name, 'end.txt');
  assert.ok(end.bytes.equals(own), 'the typed screen is not make --init\'s end.txt');
  await page.done();
});
