// The builder page's module in node, against the native program on the same content files: the
// same one-line refusal as `korvel-intro --headless --intro`, and for good content the same
// content block, FILE_ID.DIZ, name and the board's title as make's code builds (native_answer).
//
//   KORVEL_INTRO=build/default/korvel-intro KORVEL_BUILDER_MODULE=build/default/hosts/builder/korvel-builder.wasm \
//     KORVEL_NATIVE_ANSWER=build/default/tests/hosts/builder/native_answer KORVEL_SOURCE_DIR=. \
//     node tests/hosts/builder/builder_module_tests.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

const intro = process.env.KORVEL_INTRO;
const module_file = process.env.KORVEL_BUILDER_MODULE;
const native_answer = process.env.KORVEL_NATIVE_ANSWER;
const source_dir = process.env.KORVEL_SOURCE_DIR;
assert.ok(intro && module_file && native_answer && source_dir,
          'KORVEL_INTRO, KORVEL_BUILDER_MODULE, KORVEL_NATIVE_ANSWER and KORVEL_SOURCE_DIR are set');

// The pieces of an answer as the module numbers them.
const piece =
    {message: 0, block: 1, file_id: 2, name: 3, title: 4, program: 5, page: 6, gif: 7, zip: 8};

let scratch;
let compiled;
let exports;

// Nothing to import: the module must need nothing of the page.
const fresh_instance = () => new WebAssembly.Instance(compiled, {}).exports;

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-builder-'));
  compiled = new WebAssembly.Module(fs.readFileSync(module_file));
  exports = fresh_instance();
});
after(() => fs.rmSync(scratch, {recursive: true, force: true}));

// The page's side: each input through the module's buffer, the answer read back a piece at a time.
function put(bytes) {
  const at = exports.builder_buffer(bytes.length);
  // Taken after the call: growing the memory replaces its buffer.
  new Uint8Array(exports.memory.buffer, at, bytes.length).set(bytes);
}
function piece_bytes(which) {
  const at = exports.builder_answer(which);
  return Buffer.from(new Uint8Array(exports.memory.buffer, at, exports.builder_answer_size(which)));
}
function in_module(toml, files) {
  exports.builder_reset();
  put(Buffer.from(toml));
  exports.builder_set_content();
  for (const [name, bytes] of Object.entries(files)) {
    const name_bytes = Buffer.from(name);
    put(Buffer.concat([name_bytes, Buffer.from(bytes)]));
    exports.builder_add_file(name_bytes.length);
  }
  const good = exports.builder_check();
  assert.ok(good === 0 || good === 1, `builder_check gave ${good}`);
  const answer = {good: good === 1};
  for (const [name, which] of Object.entries(piece)) answer[name] = piece_bytes(which);
  return answer;
}

// A directory holding intro.toml and the case's other files, as a board would have them.
let case_number = 0;
function board(toml, files) {
  const dir = path.join(scratch, `case-${++case_number}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'intro.toml'), toml);
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), {recursive: true});
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  return dir;
}

const art = (name) => fs.readFileSync(path.join(source_dir, 'tests/content/ansi', name));
const colon = '[glyphs]\n":" = ["........", "...##...", "...##...", "........", "........", ' +
              '"...##...", "...##...", "........", "........"]\n';
const glyph = (character) =>
  `"${character}" = ["..####..", ".##..##.", ".##..##+", ".######+", ".##+.##+", ".##+.##+", ` +
  `".##+.##+", "..++..++", "........"]\n`;
const nested = (depth) => 'x = ' + '['.repeat(depth) + ']'.repeat(depth) + '\n';
const rows = (n, row) => Array.from({length: n}, (_, i) => row(i)).join('');

// Content with a fault, each refused with its own line. The reader's own cases, without those
// only a disk has (a directory or a FIFO named as the end screen), and what the page adds: files
// too large, art too tall, nesting too deep, bytes that are no UTF-8.
const refused = [
  ['nmae = "X"\n'],
  ['name = "X"\n[extra]\n'],
  ['name = 5\n'],
  ['name = ""\n'],
  ['name = "MYBOARD12"\n'],
  ['name = "myboard"\n'],
  ['name = "A\\u0007"\n'],
  ['name = "X"\nname = "Y"\n'],
  ['scroll_text = ""\n'],
  ['scroll_text = ["a"]\n'],
  ['name = "X"\n\nscroll_text = "hi \u00fc"\n'],
  ['scroll_text = "a~b"\n'],
  ['scroll_text = "{\u00fc}"\n[glyphs]\n' + glyph('\u00fc')],
  ['scroll_text = "a\u20acb"\n'],
  ['scroll_text = "a\\nb"\n'],
  [`scroll_text = "${'a'.repeat(8001)}"\n`],
  ['[colours]\nred = [1, 2, 3]\n'],
  ['colours = 3\n'],
  ['[colours]\nface = [1, 2]\n'],
  ['[colours]\nface = "blue"\n'],
  ['[colours]\nstars = [1, 64, 3]\n'],
  ['[colours]\nshade = [1, 2, -1]\n'],
  ['[colours]\nbackground = [1, 2.5, 3]\n'],
  ['[colours]\nbackground = [1, 1e999, 3]\n'],
  ['[colours]\nbackground = [1, 1e-400, 3]\n'],
  ['glyphs = 1\n'],
  ['[glyphs]\nab = []\n'],
  ['[glyphs]\n"\\t" = []\n'],
  ['[glyphs]\n"x" = "#"\n'],
  ['[glyphs]\n"x" = [1, 2, 3, 4, 5, 6, 7, 8, 9]\n'],
  ['[glyphs]\n"x" = ["........", ".......", "", "", "", "", "", "", ""]\n'],
  ['[glyphs]\n"x" = ["...o....", "", "", "", "", "", "", "", ""]\n'],
  ['end_screen = "end.png"\n'],
  ['end_screen = ".ans"\n'],
  ['end_screen = "/etc/motd.txt"\n'],
  // What a content file passed around must not make either read: a NUL that would end the name
  // when opened, a path out of the content file's directory.
  ['end_screen = "../../../../proc/self/environ\\u0000.ans"\n'],
  ['end_screen = "../x.ans"\n', {'x.ans': 'x'}],
  ['end_screen = "art/../../x.ans"\n', {'art/end.ans': 'x'}],
  ['end_screen = "/etc/passwd.txt"\n'],
  ['end_screen = "missing.ans"\n'],
  ['end_screen = "art/../missing.txt"\n', {'art/end.txt': 'x\n'}],
  ['end_screen = "huge.ans"\n', {'huge.ans': 'x'.repeat((1 << 20) + 1)}],
  ['end_screen = "dollar.txt"\n', {'dollar.txt': 'fine\nUS$ 5\n'}],
  ['end_screen = "wide.txt"\n', {'wide.txt': 'w'.repeat(81) + '\r\n'}],
  ['end_screen = "tall.txt"\n', {'tall.txt': 'row\n'.repeat(26)}],
  ['end_screen = "escape.txt"\n', {'escape.txt': '\x1b[31mred\n'}],
  ['end_screen = "tall.ans"\n', {'tall.ans': rows(31, (i) => `\x1b[3${i % 8}mrow ${i}\r\n`)}],
  ['scroll_text = "abc"\nthis is not toml\n'],
  [nested(300)],
  [nested(33)],
  // What toml++ 3.3 must not be given: a key of 200,000 parts (its stack), a character it takes
  // for unreachable where it looks for white space, what its assertions stop at.
  ['a' + '.a'.repeat(199999) + ' = 1\n'],
  ['# ' + 'x'.repeat(64 * 1024) + '\n'],
  ['[colours]\nface = [1, 2, 3\u00e9]\n'],
  ['x = -\'\ufefb\'\n'],
  ['scroll_text = """a \\\n  \u00e9"""\n'],
  ['[`a]\n'],
  ['[[[a]]]\n'],
  ['x = [1, }]\n'],
  ['x = 1979-05-27T&3:32:00\n'],
  ['x = [1979-05-27 0]\n'],
  ['x = [\u20292]\n'],
  // Messages that point at the fix.
  ['[colors]\n'],
  ['[colours]\nfaec = [1, 2, 3]\n'],
  ['[colours]\nface = [255, 0, 0]\n'],
  [Buffer.from([0x6e, 0x61, 0x6d, 0x65, 0x20, 0x3d, 0x20, 0x22, 0xff, 0x22, 0x0a])],
  ['# ' + 'x'.repeat(1 << 20) + '\n'],
  // What a reader of the page's own once let through: a table named for the prototype of every
  // object, and a row whose quote and bracket would end its array if written back unescaped.
  ['[__proto__]\npolluted = 1\n'],
  ['[glyphs]\n":" = ["...\\"], \\"x\\" = [\\"", "", "", "", "", "", "", "", ""]\n'],
];

test('refuses every fault with the line korvel-intro says', () => {
  for (const [toml, files = {}] of refused) {
    const shown = String(toml).slice(0, 60);
    const dir = board(toml, files);
    const native = spawnSync(intro, ['--headless', '--frames', '1', '--intro', 'intro.toml'],
                             {cwd: dir});
    assert.equal(native.status, 2, `korvel-intro took ${shown}`);
    const said = native.stderr.toString();
    assert.match(said, /^korvel-intro: .*\n$/, shown);
    const answer = in_module(toml, files);
    assert.equal(answer.good, false, `the module took ${shown}`);
    assert.equal(answer.message.toString(), said.slice('korvel-intro: '.length, -1), shown);
    for (const name of ['block', 'file_id', 'name', 'title', 'program', 'page', 'gif', 'zip']) {
      assert.equal(answer[name].length, 0, `${name} after a refusal of ${shown}`);
    }
  }
  // Nor is there a ZIP of content refused, whatever was good before.
  assert.equal(in_module('', {}).good, true);
  assert.equal(in_module('name = 5\n', {}).good, false);
  assert.equal(exports.builder_zip(1700000000), 0);
  assert.equal(piece_bytes(piece.zip).length, 0);
  assert.match(piece_bytes(piece.message).toString(), /no good content/);
});

// Good content, each as a board might write it.
function accepted() {
  const init = fs.mkdtempSync(path.join(scratch, 'init-'));
  const made = spawnSync(intro, ['make', '--init', init]);
  assert.equal(made.status, 0, made.stderr.toString());
  const faithful_toml = fs.readFileSync(path.join(init, 'intro.toml'));
  return [
    [''],
    [faithful_toml, {'end.txt': fs.readFileSync(path.join(init, 'end.txt'))}],
    ['name = "MY_BRD-2"\nscroll_text = "my board: Telnet"\nend_screen = "art/end.ans"\n' +
         '[colours]\nbackground = [1, 2, 3]\nface = [0, 0, 63]\nshade = [63, 0, 0]\n' +
         'stars = [10, 20, 30]\n' + colon,
     {'art/end.ans': art('colours.ans')}],
    ['name = "SAUCE"\nend_screen = "sauce.ans"\n', {'sauce.ans': art('sauce.ans')}],
    ['end_screen = "./screens/../END.ANS"\n', {'END.ANS': art('blink_ice.ans'), 'screens/x': ''}],
    ['end_screen = "end.txt"\n', {'end.txt': rows(25, (i) => String(i).repeat(80 / String(i).length) + '\r\n')}],
    ['end_screen = "end.txt"\n', {'end.txt': '\n\n   call us\n'}],
    // Latin-1, one byte a character; a capital drawn with its small letter's glyph.
    ['scroll_text = "\u00c4rger \u00e4 Stra\u00dfe"\n[glyphs]\n' + glyph('\u00e4') + glyph('\u00df')],
    [`scroll_text = "${'korvel '.repeat(1143).slice(0, 8000)}"\n`],
    ['[colours]\nface = [63, 63, 63]\n# 2.5 1e999 in a comment\n'],
    // The board's title, address and FILE_ID.DIZ, code page 437.
    ['name = "NEON"\ntitle = "Neon \u2591 caf\u00e9"\naddress = "telnet neon.example:23"\n' +
     '[file_id]\nlines = ["\u2554\u2550\u2557 NEON", "", "call \\"us\\""]\n'],
    board_fixture(),
  ];
}

// The board of every host's tests, its files as they are.
function board_fixture() {
  const dir = path.join(source_dir, 'tests/fixtures/board');
  return [fs.readFileSync(path.join(dir, 'intro.toml')),
          {'end.ans': fs.readFileSync(path.join(dir, 'end.ans'))}];
}

test('gives the block, FILE_ID.DIZ, name and title that make\'s code builds, and make\'s files', () => {
  for (const [toml, files = {}] of accepted()) {
    const shown = String(toml).slice(0, 60);
    const dir = board(toml, files);
    const native = path.join(dir, 'native');
    fs.mkdirSync(native);
    const built = spawnSync(native_answer, ['intro.toml', native], {cwd: dir});
    assert.equal(built.status, 0, `${shown}: ${built.stderr}`);

    const answer = in_module(toml, files);
    assert.equal(answer.good, true, `${shown}: ${answer.message}`);
    assert.equal(answer.message.length, 0, shown);
    assert.ok(answer.block.equals(fs.readFileSync(path.join(native, 'block'))), `block of ${shown}`);
    assert.ok(answer.file_id.equals(fs.readFileSync(path.join(native, 'FILE_ID.DIZ'))),
              `FILE_ID.DIZ of ${shown}`);
    assert.equal(answer.name.toString(), fs.readFileSync(path.join(native, 'name')).toString(), shown);
    assert.ok(answer.title.equals(fs.readFileSync(path.join(native, 'title'))), `title of ${shown}`);

    // The downloads: what make writes, byte for byte; the ZIP, made when the page downloads it,
    // with the moment make takes from SOURCE_DATE_EPOCH (2023-11-14 22:13:20).
    const made_dir = path.join(dir, 'made');
    const epoch = 1700000000;
    const made = spawnSync(intro, ['make', 'intro.toml', '--out', made_dir],
                           {cwd: dir, env: {...process.env, SOURCE_DATE_EPOCH: String(epoch)}});
    assert.equal(made.status, 0, `make of ${shown}: ${made.stderr}`);
    const name = answer.name.toString();
    const made_file = (file) => fs.readFileSync(path.join(made_dir, file));
    assert.deepEqual(fs.readdirSync(made_dir).sort(),
                     [`${name}.COM`, `${name}.html`, 'FILE_ID.DIZ', `${name}.ZIP`].sort());
    assert.ok(answer.program.equals(made_file(`${name}.COM`)), `${name}.COM of ${shown}`);
    assert.ok(answer.page.equals(made_file(`${name}.html`)), `${name}.html of ${shown}`);
    assert.ok(answer.file_id.equals(made_file('FILE_ID.DIZ')), `make's FILE_ID.DIZ of ${shown}`);
    assert.equal(answer.zip.length, 0, 'the ZIP waits for its time');
    assert.equal(exports.builder_zip(epoch), 1, piece_bytes(piece.message).toString());
    assert.ok(piece_bytes(piece.zip).equals(made_file(`${name}.ZIP`)), `${name}.ZIP of ${shown}`);
  }
});

test('forgets what it was given before, and keeps the last file of a name', () => {
  const toml = 'end_screen = "end.txt"\n';
  let answer = in_module(toml, {'end.txt': 'first\n'});
  assert.equal(answer.good, true, answer.message.toString());
  answer = in_module(toml, {});
  assert.equal(answer.message.toString(),
               "intro.toml:1:14: end_screen: cannot read 'end.txt': No such file or directory");

  // The same name again, spelled another way, replaces the file.
  answer = in_module(toml, {'end.txt': 'a $ sign\n', './end.txt': 'no sign\n'});
  assert.equal(answer.good, true, answer.message.toString());
  const alone = in_module(toml, {'end.txt': 'no sign\n'});
  assert.ok(answer.block.equals(alone.block));

  // Each answer is its own: a title from art does not outlive the art, and the faithful intro's
  // title is its own again.
  const titled = in_module('end_screen = "s.ans"\n', {'s.ans': art('sauce.ans')});
  assert.equal(titled.title.toString(), 'A small title');
  assert.equal(in_module('', {}).title.toString(), 'Korvel BBS');
});

// The GIF of one pass, 4 frames a character of the scroll text: the faithful 234 characters and
// the board's 93, with a printed and an ANSI end screen. Each run is made in a fresh instance, as
// the page makes it.
test('makes the GIF of one pass that korvel-intro --record makes', () => {
  const init = path.join(scratch, 'gif-init');
  const made = spawnSync(intro, ['make', '--init', init]);
  assert.equal(made.status, 0, made.stderr.toString());
  const cases = [
    {dir: init, end: 'end.txt', frames: 4 * 234},
    {dir: path.join(source_dir, 'tests/fixtures/board'), end: 'end.ans', frames: 4 * 93},
  ];
  for (const {dir, end, frames} of cases) {
    const files = {[end]: fs.readFileSync(path.join(dir, end))};
    exports = fresh_instance();
    const answer = in_module(fs.readFileSync(path.join(dir, 'intro.toml')), files);
    assert.equal(answer.good, true, `${dir}: ${answer.message}`);
    assert.equal(exports.builder_gif_frames(), frames, dir);
    assert.equal(exports.builder_gif(), 1, `${dir}: ${piece_bytes(piece.message)}`);
    const gif = piece_bytes(piece.gif);

    // Without --frames: the recording's own default is the same pass of the same text.
    const recorded = path.join(scratch, `recorded-${path.basename(dir)}.gif`);
    const env = {...process.env};
    delete env.KORVEL_TEXT_FONT;  // the fonts the module embeds are the default ones
    const native =
        spawnSync(intro, ['--record', recorded, '--intro', 'intro.toml'], {cwd: dir, env});
    assert.equal(native.status, 0, native.stderr.toString());
    assert.ok(gif.equals(fs.readFileSync(recorded)), `the GIF of ${dir}`);

    // The intro's state is spent: a second GIF in the same instance is refused, not made wrong.
    assert.equal(exports.builder_gif(), 0);
    assert.match(piece_bytes(piece.message).toString(), /new one/);
    assert.equal(piece_bytes(piece.gif).length, 0);
  }
  // Nor is there one of content the module refused.
  exports = fresh_instance();
  assert.equal(in_module('name = 5\n', {}).good, false);
  assert.equal(exports.builder_gif_frames(), 0);
  assert.equal(exports.builder_gif(), 0);
  assert.equal(piece_bytes(piece.gif).length, 0);
});

// The page's side of the fields (hosts/builder/page_fields.h): the module writes intro.toml from
// them and reads a content file given to the page back into them.
function reply() {
  return Buffer.from(new Uint8Array(exports.memory.buffer, exports.builder_reply(),
                                    exports.builder_reply_size()));
}
function read_content(name, toml) {
  const name_bytes = Buffer.from(name);
  put(Buffer.concat([name_bytes, Buffer.from(toml)]));
  const good = exports.builder_read_content(name_bytes.length);
  assert.ok(good === 0 || good === 1, `builder_read_content gave ${good}`);
  return {good: good === 1, reply: reply()};
}
function set_fields(fields) {
  exports.builder_reset();
  put(Buffer.from(fields));
  const good = exports.builder_set_fields();
  assert.ok(good === 0 || good === 1, `builder_set_fields gave ${good}`);
  return {good: good === 1, reply: reply()};
}
const field = (key, value) => `${key} ${Buffer.byteLength(value)}\n${value}\n`;

test('reads a content file given to the page with the line korvel-intro refuses it with', () => {
  exports = fresh_instance();
  for (const [toml, files = {}] of refused) {
    const shown = String(toml).slice(0, 60);
    const dir = board(toml, files);
    fs.renameSync(path.join(dir, 'intro.toml'), path.join(dir, 'given.toml'));
    const native = spawnSync(intro, ['--headless', '--frames', '1', '--intro', 'given.toml'],
                             {cwd: dir});
    const said = native.stderr.toString().slice('korvel-intro: '.length, -1);
    // The page asks for the end screen after the content file, so only its name is read here.
    if (/: end_screen: (cannot read|.* row|.* rows)|^[^:]*\.(ans|txt)/.test(said)) continue;
    const read = read_content('given.toml', toml);
    assert.equal(read.good, false, `the module took ${shown}`);
    assert.equal(read.reply.toString(), said, shown);
  }
});

test('a content file read into fields and written back builds the same content', () => {
  for (const [toml, files = {}] of accepted()) {
    const shown = String(toml).slice(0, 60);
    exports = fresh_instance();
    const original = in_module(toml, files);
    const read = read_content('intro.toml', toml);
    assert.equal(read.good, true, `${shown}: ${read.reply}`);
    const fields = read.reply;
    // Every key is filled in, the end screen's as the file names it.
    for (const key of ['name', 'scroll_text', 'background', 'face', 'shade', 'stars']) {
      assert.ok(fields.includes(`${key} `), `${key} in the fields of ${shown}`);
    }
    const written = set_fields(fields);
    assert.equal(written.good, true, `${shown}: ${written.reply}`);
    const again = in_module(written.reply, files);
    assert.equal(again.good, true, `${shown}: ${again.message}`);
    assert.ok(again.block.equals(original.block), `the block of ${shown} written back`);
    // And what was written reads back as the same fields.
    assert.ok(read_content('intro.toml', written.reply).reply.equals(fields), shown);
  }
});

test('fields written as intro.toml: escaped, and malformed ones refused', () => {
  exports = fresh_instance();
  const hostile = field('name', 'A"]\nscroll_text = "x') +
                  field('scroll_text', 'ok"\n[__proto__]\n') + field('glyph', ':') +
                  field('row', '..\\"], "x" = ["');
  const written = set_fields(hostile);
  assert.equal(written.good, true, written.reply.toString());
  assert.equal(written.reply.toString(),
               'name = "A\\"]\\u000ascroll_text = \\"x"\n' +
                   'scroll_text = "ok\\"\\u000a[__proto__]\\u000a"\n\n[glyphs]\n' +
                   '":" = ["..\\\\\\"], \\"x\\" = [\\""]\n');
  const malformed = [
    'name 3\nAB\n', 'name 2\nABC\n', 'name 99999999\nA\n', 'name\n', 'name x\n\n', 'name -1\n\n',
    'name 1\nA', field('name', 'A') + field('name', 'B'), field('colour', '1 2 3'),
    field('face', '1 2 64'), field('face', '1 2'), field('face', '1 2 3 4'),
    field('face', ' 1 2 3'),
    field('row', '........'), field('glyph', ':') + field('row', '.').repeat(10),
    field('scroll_text', 'a') + field('scroll_text', 'b'),
  ];
  for (const fields of malformed) {
    const answer = set_fields(fields);
    assert.equal(answer.good, false, JSON.stringify(fields));
    assert.match(answer.reply.toString(), /^the fields/, JSON.stringify(fields));
  }
});
