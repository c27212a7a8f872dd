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

import {
  dumped_pictures,
  launch_chromium,
  page_alone,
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
  page_url = page_alone(built_page, scratch);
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

// A colon of the board's own in place of the shipped one, drawn cell by cell: two dots of face
// with a shade at their lower right.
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
  // The colon shipped beside the font is shown to start from; this board draws its own.
  assert.match(await page.textContent('#glyph-state'), /shipped/);
  await page.click('#glyph-clear');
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
    // Named as the content the user typed, not as the intro.toml the module wrote from it.
    const said = native_refusal(dir).replace(/^intro\.toml:(?:\d+:\d+:)? /, 'the content: ');
    assert.equal(await page.textContent('#message'), said, fault.name);
    assert.ok((await page.textContent('#why-not')).includes(said), fault.name);
    for (const id of ['get-com', 'get-html', 'get-diz', 'get-zip', 'get-toml', 'get-end', 'get-gif']) {
      assert.ok(await page.isDisabled(`#${id}`), `${id} with ${fault.name}`);
    }
    if (fault.marked) assert.equal(await page.textContent('#marked mark'), fault.marked);
    assert.match(await page.textContent('#preview-state'), /last good content/, fault.name);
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
      // The fault named as the loaded file's, until an edit makes the content the user's own.
      assert.equal(await page.textContent('#message'),
                   "ice.toml: end_screen: cannot read 'ice.ans': No such file or directory");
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
      // An edit makes it the user's own content, and a fault is named so.
      await page.fill('#scroll-text', 'Ice box \u00fc');
      await page.evaluate(() => window.builder.flush());
      assert.match(await page.textContent('#message'), /^the content: scroll_text: '\u00fc'/);
      await page.done();
    });

// Content files the page is given with a fault: a misspelt key, a table named for every object's
// prototype, a row whose quote and bracket would have ended its array, a glyph of one row.
const refused_loads = [
  ['misspelt.toml', 'name = "BOARD"\nscroll_txet = "call now"\n'],
  ['proto.toml', '[__proto__]\npolluted = 1\n'],
  ['row.toml', '[glyphs]\n":" = ["...\\"], \\"x\\" = [\\"", "", "", "", "", "", "", "", ""]\n'],
  ['one-row.toml', 'scroll_text = "call: now"\n[glyphs]\n":" = ["...##..."]\n'],
];

// The page after a fault or a failure: the reason shown, the preview saying it is the last good
// content, every download off (every button under Download, whatever files it offers).
async function assert_failed(page, what, said = null) {
  const message = await page.textContent('#message');
  if (said !== null) assert.equal(message, said, what);
  assert.notEqual(message, 'The content is good.', what);
  assert.equal(await page.evaluate(() => window.builder.good), false, what);
  assert.match(await page.textContent('#preview-state'), /last good content/, what);
  const offered = await page.evaluate(
      () => [...document.querySelectorAll('#downloads button')].map((b) => [b.id, b.disabled]));
  assert.ok(offered.length >= 6, what);
  for (const [id, disabled] of offered) assert.ok(disabled, `${id}: ${what}`);
}
// And after an edit that makes it good again: the downloads back, the preview current.
async function assert_good_again(page, what) {
  await page.fill('#scroll-text', `good again after ${what}`);
  await page.evaluate(() => window.builder.flush());
  assert.ok(await page.evaluate(() => window.builder.good), what);
  assert.equal(await page.textContent('#message'), 'The content is good.', what);
  assert.match(await page.textContent('#preview-state'), /as it is now/, what);
  assert.ok(!(await page.isDisabled('#get-toml')), what);
  const toml = await download(page, 'get-toml');
  assert.match(toml.bytes.toString(), new RegExp(`good again after ${what}`), what);
}

test(
    'a content file with a fault shows korvel-intro\'s line, keeps the content, stops downloads',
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
        assert.equal(await page.evaluate(() => window.builder.toml()), before, name);
        assert.equal(await page.inputValue('#scroll-text'), 'kept as it is', name);
        // Until the content is checked good again, nothing is offered as if it were the file's.
        await assert_failed(page, name, said);
        assert.equal(await page.evaluate(() => ({}).polluted), undefined, name);
      }
      await assert_good_again(page, 'a refused file');
      await page.done();
    });

// A screen of art with 600 KB of colour changes in it, which the module takes in a buffer it grows.
const big_ans = Buffer.from(
    '\x1b[1;31m'.repeat(600 * 1024 / 7) + 'the big one\r\n' + '\x1b[0;32mcall now\r\n', 'latin1');
// Content files deeper than any reader should follow: whether the reader refuses them or the
// module runs out of stack, the page fails and says so.
const deep_loads = [
  ['arrays.toml', 'a = ' + '['.repeat(10000) + ']'.repeat(10000) + '\n'],
  ['dotted.toml', 'a' + '.a'.repeat(200000) + ' = 1\n'],
  ['inline.toml', 'a = ' + '{a='.repeat(10000) + '1' + '}'.repeat(10000) + '\n'],
];

test(
    'whatever fails, the page says so and offers nothing until the content is good',
    {timeout: 90000}, async (t) => {
      await t.test('a 600 KB .ans after a small one is the one downloaded', async () => {
        const page = await open_builder();
        const files = [['small.ans', Buffer.from('small\r\n')], ['big.ans', big_ans]];
        for (const [name, bytes] of files) {
          await page.setInputFiles('#end-file', {name, mimeType: 'text/plain', buffer: bytes});
          await page.waitForFunction(
              (name) => document.getElementById('end-file-state').textContent.startsWith(name),
              name);
          await page.evaluate(() => window.builder.flush());
          assert.ok(
              await page.evaluate(() => window.builder.good), await page.textContent('#message'));
          const end = await download(page, 'get-end');
          assert.equal(end.name, name);
          assert.ok(end.bytes.equals(bytes), name);
        }
        // 600 KB that cannot be shown, after the small one: a fault, not the small one kept.
        const tall = Buffer.alloc(600 * 1024, 'row\r\n');
        await page.setInputFiles(
            '#end-file', {name: 'tall.ans', mimeType: 'text/plain', buffer: tall});
        await page.waitForFunction(() => document.getElementById('get-toml').disabled);
        await page.evaluate(() => window.builder.flush());
        await assert_failed(page, 'tall.ans');
        assert.match(await page.textContent('#message'), /'tall\.ans'/);
        await page.done();
      });
      await t.test('content files deeper than the reader follows', async () => {
        const page = await open_builder();
        for (const [name, text] of deep_loads) {
          await page.setInputFiles(
              '#end-file', {name, mimeType: 'text/plain', buffer: Buffer.from(text)});
          await page.waitForFunction(() => document.getElementById('get-toml').disabled);
          await assert_failed(page, name);
          assert.match(await page.textContent('#end-file-state'), new RegExp(`^${name}`), name);
          await assert_good_again(page, name);
        }
        await page.done();
      });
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

test('the editor as a board meets it', {timeout: 90000}, async (t) => {
  const page = await open_builder();

  await t.test('every glyph the text may use is listed, and is usable', async () => {
    await page.fill('#glyph-char', 'Q');  // upper case draws the font's lower case; redrawn here
    await page.click('#glyph-grid button[data-row="0"][data-column="0"]');
    await page.evaluate(() => window.builder.flush());
    const listed = await page.evaluate(
        () => [...document.querySelectorAll('#usable-glyphs figure')].map(
            (f) => [f.querySelector('figcaption').textContent, f.dataset.source]));
    const source = new Map(listed.map(([c, s]) => [c === '␣' ? ' ' : c, s]));
    assert.equal(source.size, listed.length, 'a character listed twice');
    // The font's letters, the glyphs shipped beside it (punctuation, an address's ':' and '/'),
    // and the board's own.
    for (const [c, from] of [['a', 'font'], [':', 'shipped'], ['/', 'shipped'], ['Q', 'own']]) {
      assert.equal(source.get(c), from, c);
    }
    // A text of every character listed is good, so the list names no glyph the text cannot use.
    await page.fill('#scroll-text', [...source.keys()].join(''));
    await page.evaluate(() => window.builder.flush());
    assert.ok(await page.evaluate(() => window.builder.good), await page.textContent('#message'));
  });

  await t.test('the glyph grid\'s cells have edges between them', async () => {
    await page.fill('#glyph-char', 'x');
    const edges = await page.evaluate(() => {
      const cells = [...document.querySelectorAll('#glyph-grid button')];
      const box = (i) => cells[i].getBoundingClientRect();
      return {
        across: box(1).left - box(0).right,
        down: box(8).top - box(0).bottom,
        grid: getComputedStyle(document.getElementById('glyph-grid')).backgroundColor,
        cells: [...new Set(cells.map((c) => getComputedStyle(c).backgroundColor))],
      };
    });
    assert.ok(edges.across >= 1 && edges.down >= 1, JSON.stringify(edges));
    assert.ok(!edges.cells.includes(edges.grid), JSON.stringify(edges));
  });

  await t.test('the character to draw is one character', async () => {
    await page.fill('#glyph-char', '');
    await page.focus('#glyph-char');
    await page.keyboard.type('ab');
    assert.equal([...(await page.inputValue('#glyph-char'))].length, 1);
    await page.fill('#glyph-char', '');
    await page.keyboard.insertText('cd');  // as a paste does
    assert.equal([...(await page.inputValue('#glyph-char'))].length, 1);
  });

  await t.test('each colour number is named whole', async () => {
    for (const key of ['background', 'face', 'shade', 'stars']) {
      for (const [i, part] of ['Red', 'Green', 'Blue'].entries()) {
        const field = page.getByRole('spinbutton', {name: `${part} of ${key}`, exact: true});
        assert.equal(await field.count(), 1, `${part} of ${key}`);
        assert.equal(await field.getAttribute('id'), `colour-${key}-${i}`);
      }
    }
  });
  await page.done();
});

test('loading a content file shows it in every control', {timeout: 60000}, async () => {
  const page = await open_builder();
  // Everything set to something the file does not say.
  await page.fill('#scroll-text', 'before the file: a long text to start later in');
  await page.fill('#name', 'BEFORE');
  await page.fill('#colour-face-1', '7');
  await page.fill('#glyph-char', '~');
  await page.click('#glyph-grid button[data-row="0"][data-column="0"]');
  await page.fill('#start-at', '20');
  await page.evaluate(() => window.builder.flush());
  const file = [
    'name = "LOADED"', 'scroll_text = "Loaded: ok"', '[colours]', 'face = [1, 2, 3]',
    'stars = [4, 5, 6]', '[glyphs]',
    `"k" = [${Array(9).fill('"#+#+#+#+"').join(', ')}]`, ''
  ].join('\n');
  await page.setInputFiles(
      '#end-file', {name: 'loaded.toml', mimeType: 'text/plain', buffer: Buffer.from(file)});
  await page.waitForFunction(
      () => document.getElementById('end-file-state').textContent === 'loaded.toml loaded');
  await page.evaluate(() => window.builder.flush());
  await page.fill('#glyph-char', 'k');
  const shown = await page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    return {
      text: value('scroll-text'),
      name: value('name'),
      count: document.getElementById('text-count').textContent,
      face: [0, 1, 2].map((i) => value(`colour-face-${i}`)),
      face_picker: value('colour-face'),
      stars: [0, 1, 2].map((i) => value(`colour-stars-${i}`)),
      own: [...document.querySelectorAll('#own-glyphs button')].map((b) => b.textContent),
      usable_own: [...document.querySelectorAll('#usable-glyphs figure[data-source=own]')].map(
          (f) => f.querySelector('figcaption').textContent),
      grid: [...document.querySelectorAll('#glyph-grid button')].slice(0, 2).map(
          (b) => b.getAttribute('aria-label')),
      end_kind: document.querySelector('input[name=end-kind]:checked').value,
      start_at: value('start-at'),
      start_max: document.getElementById('start-at').max,
    };
  });
  assert.deepEqual(shown, {
    text: 'Loaded: ok',
    name: 'LOADED',
    count: '10 characters, one pass 0.6 seconds',
    face: ['1', '2', '3'],
    face_picker: '#04080c',
    stars: ['4', '5', '6'],
    own: ['Edit \'k\''],
    usable_own: ['k'],
    grid: ['row 1, column 1: face', 'row 1, column 2: shade'],
    end_kind: 'own',
    start_at: '1',
    start_max: '10',
  });
  await page.done();
});

test(
    'the preview starts later in the text as if it had run to there', {timeout: 60000},
    async () => {
      const text = 'a long text of a board, checked from its middle without waiting';
      const later = 30;
      const frames = (later - 1) * 4;
      const pages = [];
      for (const start_at of [later, 1]) {
        const page = await open_builder();
        await page.fill('#scroll-text', text);
        await page.evaluate(() => window.builder.flush());
        if (start_at !== 1) await page.fill('#start-at', String(start_at));
        pages.push(page);
      }
      const [started_later, from_start] = pages;
      const shown = async (page) => {
        const [indices, dac] = await page.evaluate(() => [
          Array.from(window.builder.preview.frame()), Array.from(window.builder.preview.dac())
        ]);
        return picture_hash(indices, dac);
      };
      const first = await shown(from_start);
      assert.notEqual(await shown(started_later), first, 'started at the beginning all the same');
      // The one started later shows what the other shows once it has run that far, and on.
      await from_start.evaluate((n) => window.builder.preview.step(n), frames);
      for (const step of [0, 1, 40]) {
        for (const page of pages) await page.evaluate((n) => window.builder.preview.step(n), step);
        assert.equal(await shown(started_later), await shown(from_start), `${step} frames on`);
      }
      // Another edit keeps the place; a start past the text's end is brought back to its end.
      await started_later.fill('#scroll-text', 'short');
      await started_later.evaluate(() => window.builder.flush());
      assert.equal(await started_later.inputValue('#start-at'), '5');
      for (const page of pages) await page.done();
    });
