// The page in a real browser (Debian's chromium, driven by playwright-core): frame for frame the
// same pictures as the native headless run, shown on the canvas through the palette, at the VGA's
// rate in real time, and the end screen as text after Esc.
//
//   KORVEL_INTRO=build/default/korvel-intro KORVEL_PAGE=build/default/hosts/web/korvel-intro.html \
//     node tests/hosts/web/browser_tests.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {column_gaps, dumped_pictures, launch_chromium, picture_hash} from './browser_helpers.mjs';
import {read_png} from './png.mjs';

const intro = process.env.KORVEL_INTRO;
const page_file = process.env.KORVEL_PAGE;
assert.ok(intro && page_file, 'KORVEL_INTRO and KORVEL_PAGE name the native program and the page');
// For a board's own page: the tool that writes it and the board content files.
const content_page = process.env.KORVEL_CONTENT_PAGE;
const boards = process.env.KORVEL_BOARDS;
// The builder page, whose preview shows the end screen with the same script; not in every build.
const builder_page = process.env.KORVEL_BUILDER_PAGE;
const page_url = pathToFileURL(path.resolve(page_file)).href;

let browser;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-web-'));
  browser = await launch_chromium();
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// The native program's pictures for a run: each dumped PNG as indices and six-bit DAC.
function native_run(name, esc_frame, keys, more_args = []) {
  const dir = path.join(scratch, name);
  const args = ['--headless', '--frames', String(esc_frame), '--dump', dir, ...more_args];
  if (keys.length) {
    const list = keys.map(([frame, byte]) => `${frame}:${byte.toString(16).padStart(2, '0')}`);
    args.push('--keys', list.join(','));
  }
  const text = execFileSync(intro, args, {encoding: 'latin1', maxBuffer: 1 << 20});
  return {text, pictures: dumped_pictures(dir)};
}

async function open_page(hash = '', viewport = {
  width: 640,
  height: 480
}) {
  const page = await browser.newPage({viewport});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(page_url + hash);
  await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});
  page.errors = errors;
  return page;
}

// Steps the page through a whole run, one picture a step, with the bytes given to korvel.key
// before the step of their frame, and stops at the first picture that differs from the native one.
async function browser_run(page, esc_frame, keys, expected_hashes) {
  return page.evaluate(({hash_source, esc_frame, keys, expected_hashes}) => {
    const hash = new Function(`return ${hash_source}`)();
    const korvel = window.korvel;
    for (let n = 1; n <= expected_hashes.length; ++n) {
      if (korvel.done) return {ended_after: n - 1};
      for (const [frame, byte] of keys)
        if (frame === n) korvel.key(byte);
      if (n === esc_frame) korvel.key(0x01);
      korvel.step(1);
      const frame = korvel.frame();
      const dac = korvel.dac();
      if (hash(frame, dac) !== expected_hashes[n - 1]) {
        return {differs_at: n, frame: Array.from(frame), dac: Array.from(dac)};
      }
    }
    const pictures = korvel.pictures;
    korvel.step(5);  // after the exit nothing more happens
    return {done: korvel.done, text: korvel.text(), pictures, pictures_after: korvel.pictures};
  }, {hash_source: picture_hash.toString(), esc_frame, keys, expected_hashes});
}

function first_difference(expected, actual) {
  for (let i = 0; i < expected.length; ++i)
    if (expected[i] !== actual[i]) return i;
  return -1;
}

const key_cases = [
  // Esc already down when the first frame ends: one frame, then the fade.
  {name: 'esc-in-frame-1', esc_frame: 1, keys: []},
  // Pressed and released inside one frame, the Esc goes unseen; an A changes nothing.
  {name: 'hidden-esc', esc_frame: 60, keys: [[5, 0x01], [5, 0x81], [10, 0x1e], [10, 0x9e]]},
  // More keystrokes than the BIOS buffer holds, an extended key, a Shift, an Esc hidden by the key
  // after it, and keys during the fade, which wait in the keyboard until it ends.
  {
    name: 'keys-pile-up',
    esc_frame: 40,
    keys: [
      ...Array.from({length: 18}, (_, i) => [[2 + i, 0x10 + i], [2 + i, 0x90 + i]]).flat(),
      [7, 0xe0],
      [7, 0x48],
      [8, 0xe0],
      [8, 0xc8],
      [9, 0x2a],
      [11, 0xaa],
      [25, 0x01],
      [25, 0x1f],
      [26, 0x9f],
      [26, 0x81],
      [45, 0x1e],
      [45, 0x9e],
      [46, 0x39],
    ],
  },
  // The text's first pass and the start of the second, then the fade.
  {name: '2000-frames', esc_frame: 2000, keys: []},
];

for (const {name, esc_frame, keys} of key_cases) {
  test(`${name}: every picture and DAC as the native run's`, {timeout: 60000}, async () => {
    const native = native_run(name, esc_frame, keys);
    assert.equal(native.pictures.length, esc_frame + 64);
    const hashes = native.pictures.map((p) => picture_hash(p.indices, p.dac));
    const page = await open_page('#manual');
    const result = await browser_run(page, esc_frame, keys, hashes);
    if (result.differs_at !== undefined) {
      const expected = native.pictures[result.differs_at - 1];
      const pixel = first_difference(expected.indices, result.frame);
      const component = first_difference(expected.dac, result.dac);
      assert.fail(
          `picture ${result.differs_at} differs: ` +
          (pixel >= 0 ? `first at row ${Math.floor(pixel / 320)}, column ${pixel % 320} ` +
                   `(${result.frame[pixel]}, native ${expected.indices[pixel]})` :
                        `DAC component ${component} (${result.dac[component]}, ` +
                   `native ${expected.dac[component]})`));
    }
    assert.equal(result.ended_after, undefined, `the program ended after ${result.ended_after}`);
    assert.ok(result.done, 'the program has exited after the last fade pass');
    assert.equal(result.pictures, esc_frame + 64);
    assert.equal(result.pictures_after, result.pictures);
    assert.equal(result.text, native.text);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('step(n) runs n frames at once, the fade one pass a step', {timeout: 30000}, async () => {
  const native = native_run('steps', 700, []);
  const page = await open_page('#manual');
  const plan = [[500, 500], [137, 637], [62, 699], [1, 700], [1, 701], [62, 763]];
  for (const [steps, picture] of plan) {
    const seen = await page.evaluate(({steps, picture}) => {
      if (picture === 700) window.korvel.key(0x01);  // reaches the controller in frame 700
      window.korvel.step(steps);
      return {
        frame: Array.from(window.korvel.frame()),
        dac: Array.from(window.korvel.dac()),
        done: window.korvel.done
      };
    }, {steps, picture});
    const expected = native.pictures[picture - 1];
    assert.equal(first_difference(expected.indices, seen.frame), -1, `picture ${picture}`);
    assert.deepEqual(seen.dac, Array.from(expected.dac), `DAC of picture ${picture}`);
    assert.equal(seen.done, false);
  }
  assert.equal(await page.evaluate(() => (window.korvel.step(1), window.korvel.done)), true);
  await page.close();
});

test('the canvas shows the frame through the DAC, 4:3, crisp and centred', async () => {
  const native = native_run('canvas', 300, []);
  const expected = native.pictures[299];
  const page = await open_page('#manual', {width: 960, height: 720});
  const canvas_mismatch = await page.evaluate(({indices, palette}) => {
    window.korvel.step(300);
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    for (let i = 0; i < 320 * 200; ++i) {
      const want =
          [palette[indices[i] * 3], palette[indices[i] * 3 + 1], palette[indices[i] * 3 + 2], 255];
      if (want.some((v, c) => rgba[i * 4 + c] !== v)) return i;
    }
    return -1;
  }, {indices: Array.from(expected.indices), palette: Array.from(expected.palette)});
  assert.equal(canvas_mismatch, -1, 'canvas pixel differs from the palette colour of its index');

  // At 960 x 720 each column takes 3 screen pixels and each row 3.6: the centre of every frame
  // pixel on the screen shows exactly its colour, with no smoothing.
  const shot = read_png(await page.screenshot({type: 'png'}));
  assert.equal(shot.width, 960);
  let wrong = 0;
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const at = (Math.floor(y * 3.6 + 1.8) * 960 + x * 3 + 1) * shot.channels;
      const index = expected.indices[y * 320 + x];
      for (let c = 0; c < 3; ++c)
        if (shot.pixels[at + c] !== expected.palette[index * 3 + c]) ++wrong;
    }
  }
  assert.equal(wrong, 0, 'screen pixels that do not show their frame pixel\'s colour');

  // A window that is not 4:3: the largest whole scale that fits, centred on black.
  await page.setViewportSize({width: 1000, height: 700});
  // The page lays itself out again on its resize event, which may come after this call returns.
  await page.waitForFunction(
      () => document.getElementById('screen').getBoundingClientRect().width !== 960, null,
      {timeout: 5000});
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {
      x: r.x,
      y: r.y,
      width: r.width,
      height: r.height,
      background: getComputedStyle(document.body).backgroundColor
    };
  });
  assert.deepEqual(box, {x: 180, y: 110, width: 640, height: 480, background: 'rgb(0, 0, 0)'});
  await page.close();
});

test('keys become set-1 scan codes, releases with 80h, extended ones after E0h', async () => {
  const page = await open_page('#manual');
  const cases = [
    ['KeyA', [0x1e], [0x9e]],
    ['Escape', [0x01], [0x81]],
    ['Digit0', [0x0b], [0x8b]],
    ['ShiftRight', [0x36], [0xb6]],
    ['F11', [0x57], [0xd7]],
    ['Numpad7', [0x47], [0xc7]],
    ['ArrowUp', [0xe0, 0x48], [0xe0, 0xc8]],
    ['NumpadEnter', [0xe0, 0x1c], [0xe0, 0x9c]],
    ['ControlRight', [0xe0, 0x1d], [0xe0, 0x9d]],
    ['Delete', [0xe0, 0x53], [0xe0, 0xd3]],
    ['PrintScreen', [0xe0, 0x2a, 0xe0, 0x37], [0xe0, 0xb7, 0xe0, 0xaa]],
    ['Pause', [0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5], []],
  ];
  for (const [code, press, release] of cases) {
    if (code === 'F11') continue;  // it also asks the browser for full screen
    await page.keyboard.down(code);
    assert.deepEqual(await page.evaluate(() => window.korvel.waiting), press, `${code} down`);
    await page.keyboard.up(code);
    assert.deepEqual(
        await page.evaluate(() => window.korvel.waiting), [...press, ...release], `${code} up`);
    await page.evaluate(() => window.korvel.step(1));
    assert.deepEqual(await page.evaluate(() => window.korvel.waiting), [], 'delivered by the step');
  }
  assert.equal(await page.evaluate(() => window.korvel.done), false);
  await page.close();
});

test(
    'in real time about 70 frames a second; Esc fades to the end screen', {timeout: 30000},
    async () => {
      const native = native_run('text', 1, []);
      const page = await open_page();
      await page.waitForFunction(() => window.korvel.retraces >= 10, null, {timeout: 10000});
      const rate = await page.evaluate(
          () => new Promise((resolve) => {
            const from = {retraces: window.korvel.retraces, ms: performance.now()};
            setTimeout(
                () => resolve({
                  per_second: (window.korvel.retraces - from.retraces) * 1000 /
                      (performance.now() - from.ms),
                  retraces: window.korvel.retraces,
                  pictures: window.korvel.pictures,
                  busy_ms: window.korvel.busy_ms,
                  first_picture_ms: window.korvel.first_picture_ms,
                }),
                3000);
          }));
      console.log(
          `# ${rate.per_second.toFixed(2)} frames/s, ` +
          `${(rate.busy_ms / rate.retraces).toFixed(3)} ms main thread a frame, ` +
          `first picture ${rate.first_picture_ms.toFixed(0)} ms after navigation`);
      assert.ok(rate.per_second > 66 && rate.per_second < 74, `${rate.per_second} frames a second`);
      assert.equal(rate.pictures, rate.retraces, 'every retrace computed, each one picture');

      // Held long enough for a frame's Esc test to see it, as a person presses it.
      await page.keyboard.down('Escape');
      await page.waitForTimeout(100);
      await page.keyboard.up('Escape');
      await page.waitForFunction(() => window.korvel.done, null, {timeout: 10000});
      const screen = await page.evaluate(() => {
        const text = document.getElementById('text');
        const selection = window.getSelection();
        selection.selectAllChildren(text);
        const span = text.querySelector('span');
        return {
          canvas_hidden: document.getElementById('screen').hidden,
          text_hidden: text.hidden,
          rows: text.textContent.split('\n'),
          selected: selection.toString(),
          colour: getComputedStyle(span).color,
          background: getComputedStyle(span).backgroundColor,
          printed: window.korvel.text(),
        };
      });
      assert.ok(screen.canvas_hidden && !screen.text_hidden, 'the text screen replaces the canvas');
      assert.equal(screen.printed, native.text);
      // The CR LF leaves row 1 empty; the 16 lines of 80 fill rows 2 to 17.
      const lines = native.text.slice(2, 2 + 16 * 80).match(/.{80}/g);
      assert.equal(screen.rows.length, 25);
      assert.equal(screen.rows[0], ' '.repeat(80));
      assert.deepEqual(screen.rows.slice(1, 17), lines);
      assert.ok(screen.rows.slice(17).every((row) => row === ' '.repeat(80)));
      assert.ok(screen.selected.includes(lines[9].trim()), 'the telephone number can be selected');
      assert.equal(screen.colour, 'rgb(170, 170, 170)', 'light grey, DOS\'s colour 7');
      assert.equal(screen.background, 'rgb(0, 0, 0)');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

// The page served as a person would put it on the web, opened on a phone: a tap is the Esc there
// is no key for, the picture takes the screen's width, the page asks the server for nothing but
// itself (its icon is inside it), and a huge step is refused instead of freezing the tab.
test('on a phone: a tap is Esc, the width is filled, nothing else is fetched', async () => {
  const requested = [];
  const server = http.createServer((request, response) => {
    requested.push(request.url);
    if (request.url !== '/korvel-intro.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
    response.end(fs.readFileSync(page_file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const context = await browser.newContext(
      {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/korvel-intro.html#manual`);
    await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});

    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {x: r.x, width: r.width, height: r.height};
    });
    assert.deepEqual(box, {x: 0, width: 390, height: 292.5}, 'the picture fills the width, 4:3');

    const refused = await page.evaluate(() => {
      try {
        window.korvel.step(1e9);
        return null;
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    });
    assert.match(refused ?? '', /^RangeError: korvel\.step takes 0 to 100000 frames/);

    await page.evaluate(() => window.korvel.step(10));
    await page.touchscreen.tap(195, 400);
    // Down and up come together; the Esc still stays down for the frames after the tap.
    const seen = await page.evaluate(() => {
      window.korvel.step(200);
      return {done: window.korvel.done, pictures: window.korvel.pictures};
    });
    assert.deepEqual(seen, {done: true, pictures: 11 + 64}, 'Esc seen in the frame after the tap');
    assert.deepEqual(requested, ['/korvel-intro.html'], 'requests other than the page itself');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    server.close();
  }
});

// A board's own page, as make writes it: the content in the page's slot, shown frame for frame
// as the native program shows that content file, titled after it, its ANSI end screen cell for
// cell in the virtual PC's characters and colours, and nothing fetched from anywhere.
const board_cases = [
  // The blink bit on: attribute bit 7 leaves the background dark.
  {file: 'neon.toml', esc_frame: 700, title: 'Neon & <Friends> café', bright_backgrounds: false},
  // iCE colours: bit 7 is the bright half of the backgrounds. No SAUCE title, so the name.
  {file: 'ice.toml', esc_frame: 300, title: 'ICEBOX', bright_backgrounds: true},
];

async function board_page(file, esc_frame, title, bright_backgrounds) {
  assert.ok(content_page && boards, 'KORVEL_CONTENT_PAGE and KORVEL_BOARDS are set');
  const content = path.join(boards, file);
  const html = path.join(scratch, file.replace('.toml', '.html'));
  execFileSync(content_page, ['page', content, html]);
  const native = native_run(`board-${file}`, esc_frame, [], ['--intro', content]);
  assert.equal(native.pictures.length, esc_frame + 64);
  const machine = JSON.parse(execFileSync(content_page, ['cells', content], {encoding: 'utf8'}));
  assert.equal(machine.blink, !bright_backgrounds);

  const requested = [];
  const server = http.createServer((request, response) => {
    requested.push(request.url);
    if (request.url !== '/board.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
    response.end(fs.readFileSync(html));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const page = await browser.newPage({viewport: {width: 640, height: 480}});
  const errors = [];
  const page_requests = [];
  page.on('pageerror', (error) => errors.push(error));
  page.on('request', (request) => page_requests.push(request.url()));
  try {
    const url = `http://127.0.0.1:${server.address().port}/board.html`;
    await page.goto(`${url}#manual`);
    await page.waitForFunction(() => window.korvel !== undefined, null, {timeout: 10000});
    assert.equal(await page.title(), title);

    const hashes = native.pictures.map((p) => picture_hash(p.indices, p.dac));
    const result = await browser_run(page, esc_frame, [], hashes);
    assert.equal(result.differs_at, undefined, `picture ${result.differs_at} differs`);
    assert.ok(result.done, 'the program has exited after the last fade pass');
    assert.equal(result.text, '', 'the end screen is written, not printed');

    const shown = await page.evaluate(() => {
      const text = document.getElementById('text');
      // Blinking characters and the cursor held where they start, shown.
      for (const animation of document.getAnimations()) {
        animation.pause();
        animation.currentTime = 0;
      }
      const cells = [];
      for (const run of text.querySelectorAll('span')) {
        const style = getComputedStyle(run);
        const cell = {
          colour: style.color,
          background: style.backgroundColor,
          cursor: run.classList.contains('cursor'),
          blinking: run.classList.contains('blinking')
        };
        for (const _ of run.textContent) cells.push(cell);
      }
      window.getSelection().selectAllChildren(text);
      return {
        hidden: text.hidden,
        rows: text.textContent.split('\n'),
        selected: window.getSelection().toString(),
        cells
      };
    });
    assert.ok(!shown.hidden);

    // The characters: the native run's text, its rows from the first with anything on it.
    const lines = native.text.split('\n');
    assert.equal(lines.pop(), '');
    const rows = shown.rows.map((row) => row.replace(/[ \u00a0]+$/, ''));
    const first = rows.findIndex((row) => row !== '');
    assert.deepEqual(
        rows.slice(first, first + lines.length),
        lines.map((line) => Buffer.from(line, 'latin1').toString('utf8')));
    assert.ok(rows.slice(first + lines.length).every((row) => row === ''));
    assert.ok(shown.selected.includes('Neon BBS  24h  telnet'), 'the text can be selected');

    // The colours: every cell's attribute through the text palette, as the machine has them.
    const rgb = (colour) => `rgb(${colour >> 16}, ${(colour >> 8) & 255}, ${colour & 255})`;
    assert.equal(shown.cells.length, 80 * 25);
    let bit_7 = 0;
    let bright = 0;
    const wrong = [];
    shown.cells.forEach((cell, i) => {
      const attribute = machine.cells[2 * i + 1];
      // With the blink bit on, attribute bit 7 blinks the character, as in the other hosts.
      if (cell.blinking !== (machine.blink && (attribute & 0x80) !== 0)) {
        wrong.push(`row ${Math.floor(i / 80)} column ${i % 80}: blinking ${cell.blinking}`);
      }
      const background = attribute >> 4 & (machine.blink ? 7 : 15);
      if (attribute & 0x80) ++bit_7;
      if (background >= 8) ++bright;
      const colour = rgb(machine.colours[attribute & 15]);
      // A full block that does not blink is painted as its cell's background, in its colour.
      const full_block = machine.cells[2 * i] === 0xDB && !cell.blinking;
      const paper = full_block ? colour : rgb(machine.colours[background]);
      if (cell.colour !== colour || cell.background !== paper) {
        wrong.push(
            `row ${Math.floor(i / 80)} column ${i % 80}: ${cell.colour} on ` +
            `${cell.background}, not ${colour} on ${paper}`);
      }
    });
    assert.deepEqual(wrong.slice(0, 5), []);
    assert.ok(bit_7 >= 64, 'cells with attribute bit 7');
    assert.equal(bright > 0, bright_backgrounds);
    const cursor = shown.cells.findIndex((cell) => cell.cursor);
    assert.equal(cursor, machine.cursor[0] * 80 + machine.cursor[1]);

    assert.deepEqual(requested, ['/board.html'], 'asked of the server');
    assert.deepEqual(page_requests, [url], 'requests the page made');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    server.close();
  }
}

for (const {file, esc_frame, title, bright_backgrounds} of board_cases) {
  test(
      `a board's page, ${file}: its pictures, title and end screen as natively`, {timeout: 60000},
      () => board_page(file, esc_frame, title, bright_backgrounds));
}

// A slot that does not hold a whole content block stops the page with a message, rather than
// running the intro on tables that point past what is there.
test('a board\'s page with a damaged content slot says so', async () => {
  const html = path.join(scratch, 'damaged-source.html');
  execFileSync(content_page, ['page', path.join(boards, 'neon.toml'), html]);
  const page_text = fs.readFileSync(html, 'utf8');
  const slot = /(<script>const KORVEL_CONTENT = ")([^"]*)(";<\/script>)/;
  const block = Buffer.from(page_text.match(slot)[2], 'base64');
  const cases = [
    ['shorter than its table', block.subarray(0, 20), /^its content is damaged$/],
    ['cut short', block.subarray(0, 1000), /^its content is damaged$/],
    ['its last byte missing', block.subarray(0, block.length - 1), /^its content is damaged$/],
    ['too large', Buffer.alloc(100000, 1), /^its content is 100000 bytes, more than the \d+ /],
  ];
  for (const [name, bytes, message] of cases) {
    const damaged = path.join(scratch, `damaged-${name.replaceAll(' ', '-')}.html`);
    fs.writeFileSync(damaged, page_text.replace(slot, `$1${bytes.toString('base64')}$3`));
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(damaged).href + '#manual');
    await page.waitForFunction(
        () => document.body.textContent.includes('could not start'), null, {timeout: 10000});
    const said = await page.evaluate(() => document.body.textContent);
    // Only the message counts, not the white space the page's markup leaves around it.
    const reason = said.trim().replace('The Korvel BBS intro could not start: ', '');
    assert.match(reason, message, name);
    assert.deepEqual(errors, [reason], name);
    assert.equal(await page.evaluate(() => window.korvel), undefined, name);
    await page.close();
  }
});

// The end screen's rows touch, as in DOS, the window and the recordings: a column of full blocks
// through all 25 rows (blocks.toml's, white on blue) shows neither the page's black nor the
// cells' blue between them, at whole and fractional device pixel ratios, where rows fall between
// device pixels. In a board's page as make writes it (the intro's own end screen, printed text,
// is shown by the same script and template) and in the builder's preview.
const touching_cases = [
  {name: '640 x 480, rows of 19.2 pixels', viewport: {width: 640, height: 480}, scale: 1},
  {name: '800 x 600 at 125 %', viewport: {width: 800, height: 600}, scale: 1.25},
  {name: '1000 x 700 at 150 %', viewport: {width: 1000, height: 700}, scale: 1.5},
  {name: 'a phone at 300 %', viewport: {width: 390, height: 844}, scale: 3},
];
const block_columns = [39, 40];
const white = [255, 255, 255];

// The gaps in the block columns of the end screen a page shows once `ready` holds and `show_end`
// has ended the intro.
async function block_column_gaps(viewport, scale, url, ready, show_end) {
  const context = await browser.newContext({viewport, deviceScaleFactor: scale});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  try {
    await page.goto(url);
    await page.waitForFunction(ready, null, {timeout: 10000});
    await show_end(page);
    await page.waitForFunction(
        () => !document.getElementById('text').hidden, null, {timeout: 10000});
    // The cursor's blinking held still.
    await page.evaluate(() => document.getAnimations().forEach((a) => a.pause()));
    const gaps = [];
    for (const column of block_columns) {
      const found = await column_gaps(page, '#text', column, white);
      gaps.push(...found.slice(0, 3).map((gap) => `column ${column}, ${gap}`));
    }
    assert.deepEqual(errors, []);
    return gaps;
  } finally {
    await context.close();
  }
}

test('the end screen\'s rows touch: a column of full blocks has no gaps', async (t) => {
  const out = path.join(scratch, 'blocks');
  execFileSync(intro, ['make', path.join(boards, 'blocks.toml'), '--out', out]);
  const url = pathToFileURL(path.join(out, 'BLOCKS.html')).href + '#manual';
  for (const {name, viewport, scale} of touching_cases) {
    await t.test(`BLOCKS.html, ${name}`, async () => {
      const gaps = await block_column_gaps(
          viewport, scale, url, () => window.korvel !== undefined, (page) => page.evaluate(() => {
            window.korvel.key(1);
            window.korvel.step(100);
          }));
      assert.deepEqual(gaps, []);
    });
  }
  if (!builder_page) {
    t.diagnostic('the builder\'s preview left out: this build has no builder page');
    return;
  }
  const builder_url = pathToFileURL(path.resolve(builder_page)).href + '#manual';
  for (const scale of [1, 1.5]) {
    await t.test(`the builder's preview, at ${scale * 100} %`, async () => {
      const gaps = await block_column_gaps(
          {width: 1280, height: 900}, scale, builder_url, () => window.builder !== undefined,
          async (page) => {
            await page.setInputFiles('#end-file', path.join(boards, 'blocks.ans'));
            await page.waitForFunction(
                () => document.getElementById('get-end').textContent === 'blocks.ans');
            await page.evaluate(() => {
              window.builder.flush();
              window.builder.preview.key(1);
              window.builder.preview.step(100);
            });
          });
      assert.deepEqual(gaps, []);
    });
  }
});
