// The builder page in Debian's firefox-esr, driven over WebDriver BiDi (playwright-core drives
// only its own Firefox build): a lone copy starts, unpacks its modules, runs the preview picture
// for picture as the headless run, refuses a fault with korvel-intro's line, and asks for nothing
// outside itself; and a board's page with a tune takes the chip's rate and its inline worklet.
//
//   KORVEL_INTRO=build/default/korvel-intro \
//   KORVEL_BUILDER_PAGE=build/default/hosts/builder/korvel-builder.html \
//   node --experimental-websocket tests/hosts/builder/builder_page_firefox.mjs
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  dumped_pictures,
  page_alone,
  picture_hash,
  requests_outside
} from '../web/browser_helpers.mjs';
import {chip_rate as rate, recorder_script} from '../web/sound_helpers.mjs';

const intro = path.resolve(process.env.KORVEL_INTRO);
const built_page = path.resolve(process.env.KORVEL_BUILDER_PAGE);
const firefox = process.env.FIREFOX || 'firefox-esr';
// For a board's page with a tune: the tool that writes its native samples, and the fixture.
const content_page = process.env.KORVEL_CONTENT_PAGE;
const music_content = process.env.KORVEL_MUSIC_CONTENT;

let scratch;
let page_url;
let browser;
let socket;
let context;
const requests = [];
const answers = new Map();
let next_id = 0;

function send(method, params) {
  return new Promise((resolve, reject) => {
    const id = ++next_id;
    answers.set(
        id,
        (message) =>
            (message.error ? reject(new Error(`${method}: ${message.message}`)) :
                             resolve(message.result)));
    socket.send(JSON.stringify({id, method, params}));
  });
}

// An expression's value in the page, promises awaited; a thrown error fails the test.
async function evaluate(expression) {
  const result = await send('script.evaluate', {expression, target: {context}, awaitPromise: true});
  if (result.type !== 'success')
    throw new Error(`${expression.slice(0, 80)}: ${JSON.stringify(result.exceptionDetails?.text)}`);
  return result.result.value;
}

before(async () => {
  assert.equal(
      typeof WebSocket, 'function', 'node needs WebSocket (node 22, or --experimental-websocket)');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-builder-firefox-'));
  page_url = page_alone(built_page, scratch);
  fs.mkdirSync(path.join(scratch, 'profile'));
  browser = spawn(
      firefox,
      [
        '--headless', '--no-remote', '--profile', path.join(scratch, 'profile'),
        '--remote-debugging-port', '0'
      ],
      {stdio: ['ignore', 'ignore', 'pipe']});
  // Firefox says where it listens once it is ready.
  const address = await new Promise((resolve, reject) => {
    let said = '';
    browser.stderr.on('data', (data) => {
      said += data;
      const found = /WebDriver BiDi listening on (ws:\/\/[^\s]+)/.exec(said);
      if (found) resolve(found[1]);
    });
    browser.on('exit', (code) => reject(new Error(`${firefox} exited (${code}): ${said}`)));
  });
  socket = new WebSocket(`${address}/session`);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve);
    socket.addEventListener('error', reject);
  });
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.id !== undefined && answers.has(message.id)) {
      answers.get(message.id)(message);
      answers.delete(message.id);
    } else if (message.method === 'network.beforeRequestSent') {
      requests.push(message.params.request.url);
    }
  });
  await send('session.new', {capabilities: {}});
  await send('session.subscribe', {events: ['network.beforeRequestSent']});
  context = (await send('browsingContext.getTree', {})).contexts[0].context;
});

after(async () => {
  socket?.close();
  browser?.kill();
  if (browser)
    await new Promise(
        (resolve) => browser.exitCode !== null ? resolve() : browser.on('exit', resolve));
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

test(
    'in firefox: the preview as the headless run, a fault as korvel-intro says it',
    {timeout: 90000}, async () => {
      await send(
          'browsingContext.navigate', {context, url: page_url + '#manual', wait: 'complete'});
      await evaluate(`new Promise((resolve, reject) => {
    const began = Date.now();
    const wait = () => window.builder ? resolve(true) :
        Date.now() - began > 10000 ? reject(new Error(document.body.textContent)) : setTimeout(wait, 20);
    wait();
  })`);

      // The page's own content: the faithful intro, to Esc at frame 150 and through the fade.
      const esc_frame = 150;
      const dump = path.join(scratch, 'dump');
      const toml = await evaluate('window.builder.toml()');
      fs.writeFileSync(path.join(scratch, 'intro.toml'), toml);
      execFileSync(intro, [
        '--headless', '--frames', String(esc_frame), '--dump', dump, '--intro',
        path.join(scratch, 'intro.toml')
      ]);
      const hashes = dumped_pictures(dump).map((p) => picture_hash(p.indices, p.dac));
      assert.equal(hashes.length, esc_frame + 64);
      const differs = await evaluate(`(() => {
    const hash = ${picture_hash.toString()};
    const hashes = ${JSON.stringify(hashes)};
    const preview = window.builder.preview;
    for (let n = 1; n <= hashes.length; ++n) {
      if (n === ${esc_frame}) preview.key(1);
      preview.step(1);
      if (hash(preview.frame(), preview.dac()) !== hashes[n - 1]) return n;
    }
    preview.step(1);
    return preview.done && preview.end_screen_shown ? 0 : -1;
  })()`);
      assert.equal(
          differs, 0, differs > 0 ? `picture ${differs} differs` : 'the end screen is not shown');

      // A character without a glyph, typed into the text.
      const message = await evaluate(`(() => {
    const text = document.getElementById('scroll-text');
    text.value = 'call now ü';
    text.dispatchEvent(new Event('input'));
    window.builder.flush();
    return document.getElementById('message').textContent + '|' +
        document.getElementById('get-toml').disabled;
  })()`);
      fs.writeFileSync(path.join(scratch, 'intro.toml'), await evaluate('window.builder.toml()'));
      const native = spawnSync(
          intro, ['--headless', '--frames', '1', '--intro', 'intro.toml'], {cwd: scratch});
      assert.equal(native.status, 2);
      assert.equal(
          message,
          // Named as the content typed, not as the intro.toml the module wrote from it.
          native.stderr.toString()
                  .replace(/^korvel-intro: /, '')
                  .replace(/\n$/, '')
                  .replace(/^intro\.toml:(?:\d+:\d+:)? /, 'the content: ') +
              '|true');
      // The page, its own blobs and its empty data: icon only.
      assert.deepEqual(requests_outside(requests, page_url, ['blob', 'data']), []);
    });

// A board's page made with a tune: silent until a key (BiDi's input actions are a real gesture),
// then at the chip's own rate, and its worklet's output, through a recording node the test adds,
// the native synthesis sample for sample.
test('in firefox: a board page\'s tune after a key, as the native synthesis', {timeout: 60000},
     async (t) => {
       if (!content_page || !music_content) {
         t.skip('KORVEL_CONTENT_PAGE and KORVEL_MUSIC_CONTENT not given');
         return;
       }
       const made = path.join(scratch, 'made');
       execFileSync(intro, ['make', music_content, '--out', made]);
       const page = fs.readdirSync(made).find((name) => name.endsWith('.html'));
       const raw = path.join(scratch, 'native.raw');
       execFileSync(content_page, ['samples', music_content, String(rate), raw]);
       const bytes = fs.readFileSync(raw);
       const native = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);

       const url = pathToFileURL(path.join(made, page)).href;
       await send('browsingContext.navigate', {context, url: url + '#manual', wait: 'complete'});
       await evaluate(`new Promise((resolve, reject) => {
    const began = Date.now();
    const wait = () => window.korvel ? resolve(true) :
        Date.now() - began > 10000 ? reject(new Error(document.body.textContent)) : setTimeout(wait, 20);
    wait();
  })`);
       assert.equal(await evaluate('window.korvel.sound.state'), 'off');
       await send('input.performActions', {
         context,
         actions: [{
           type: 'key',
           id: 'keyboard',
           actions: [{type: 'keyDown', value: 'a'}, {type: 'keyUp', value: 'a'}]
         }]
       });
       // Firefox takes the chip's rate and loads the inline processor from a page on disk; with
       // no audio device (a bare test machine) its context stays suspended, and nothing plays.
       const said = await evaluate(`new Promise((resolve) => {
    const began = Date.now();
    const sound = window.korvel.sound;
    const wait = () => ['on', 'failed'].includes(sound.state) ||
            (sound.node && Date.now() - began > 3000) ?
        resolve([sound.state, sound.why, sound.context.sampleRate, sound.resampled,
                 sound.node !== null, sound.context.state].join('|')) : setTimeout(wait, 20);
    wait();
  })`);
       const [state, why, sample_rate, resampled, has_node, context_state] = said.split('|');
       assert.notEqual(state, 'failed', why);
       assert.deepEqual([sample_rate, resampled, has_node], [String(rate), 'false', 'true']);
       if (state !== 'on') {
         t.diagnostic(`firefox's AudioContext stayed ${context_state} (no audio device here): ` +
                      'its samples were not compared');
         return;
       }
       await evaluate(recorder_script('korvel'));
       const recorded = await evaluate(`(async () => {
    window.korvel.step(75);
    const heard_enough = () => {
      const all = window.recorded.flatMap((block) => [...block]);
      const heard = all.findIndex((value) => value !== 0);
      return heard >= 0 && all.length - heard >= ${rate} ? all : null;
    };
    return await new Promise((resolve) => {
      const wait = () => { const all = heard_enough(); all ? resolve(all.map((v) => v * 32768)) : setTimeout(wait, 50); };
      wait();
    });
  })()`);
       assert.equal(await evaluate('window.korvel.sound.first_sample'), 0);
       const heard = recorded.findIndex((value) => value !== 0);
       const quiet = native.findIndex((value) => value !== 0);
       const got = recorded.slice(heard, heard + rate - quiet);
       const want = [...native.subarray(quiet, rate)];
       const differ = got.findIndex((value, i) => value !== want[i]);
       assert.equal(differ, -1, `sample ${quiet + differ}: ${got[differ]}, natively ${want[differ]}`);
     });
