// What the page's and the builder's sound tests share: AudioContexts counted from before a page's
// own script runs, a recording node after the page's worklet, and the comparison of what it
// recorded with the native synthesis.
import assert from 'node:assert/strict';

export const chip_rate = 49716;

// Which page's sound: the intro page's window.korvel.sound or the builder's preview's.
const sound_of = (where) =>
    where === 'korvel' ? window.korvel.sound : window.builder.preview.sound;

// A browser context whose pages count the AudioContexts they make.
export async function counting_context(browser, options) {
  const context = await browser.newContext(options);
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
  return context;
}

export const contexts_made = (page) => page.evaluate(() => window.audio_contexts_made);

// Waits for the sound a gesture turned on: at the chip's own rate, so that nothing between the
// synthesis and the output is resampled.
export async function wait_for_sound(page, where) {
  await page.waitForFunction(`(${sound_of})('${where}')?.state === 'on' ||
                              (${sound_of})('${where}')?.state === 'failed'`, null, {timeout: 10000});
  const {state, why, sample_rate, resampled} = await page.evaluate(`(() => {
    const sound = (${sound_of})('${where}');
    return {state: sound.state, why: sound.why, sample_rate: sound.context.sampleRate,
            resampled: sound.resampled};
  })()`);
  assert.equal(state, 'on', why);
  assert.equal(sample_rate, chip_rate);
  assert.equal(resampled, false);
}

export const first_sample = (page, where) =>
    page.evaluate(`(${sound_of})('${where}').first_sample`);

// A recording node after the page's worklet, keeping every block of its output in
// window.recorded: the script, as playwright's page.evaluate and WebDriver BiDi's script.evaluate
// both take it.
export const recorder_script = (where) => `(async () => {
    const {context, node} = (${sound_of})('${where}');
    const source = \`registerProcessor('recorder', class extends AudioWorkletProcessor {
      process(inputs) {
        const channel = inputs[0][0];
        if (channel) this.port.postMessage(channel.slice());
        return true;
      }
    });\`;
    await context.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(source));
    const recorder = new AudioWorkletNode(
        context, 'recorder',
        {numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit'});
    window.recorded = [];
    recorder.port.onmessage = (event) => window.recorded.push(event.data);
    node.connect(recorder);
    recorder.connect(context.destination);
    window.recorder = recorder;
  })()`;

export const start_recording = (page, where) => page.evaluate(recorder_script(where));

// What was recorded, as the chip's integers, once `count` samples have come after the first
// that is not silence.
export async function recording(page, count) {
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
export function assert_plays_native(samples, native, first, count) {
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
