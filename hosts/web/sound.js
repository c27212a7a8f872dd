// A board's tune in the browser: the module's own synthesis (vpc::SoundTrack, the samples every
// host makes) handed after each retrace to an AudioWorklet, which plays them as they are, at the
// chip's rate of 49,716 Hz, in an AudioContext made at that rate so that the browser resamples
// nothing. Browsers start sound only after a gesture: until turn_on, made in one, the samples go
// nowhere, and from then on the sound joins at the retrace the intro is at. Used by the intro's
// page (korvel.js) and the builder's preview.
'use strict';

const korvel_sound = (() => {
  // The processor, inline so that the page stays one file: it plays the blocks it is sent in
  // order, once lead samples wait, and says when it ran dry. Given most_waiting, it drops the
  // oldest blocks beyond that many samples, so that a stall (a hidden tab) cannot leave the sound
  // behind the pictures for good.
  const processor = `'use strict';
class KorvelSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.lead = options.processorOptions.lead;
    this.most_waiting = options.processorOptions.most_waiting;
    this.blocks = [];
    this.at = 0;
    this.waiting = 0;
    this.playing = false;
    this.dry = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'reset') {
        this.blocks = [];
        this.at = 0;
        this.waiting = 0;
        this.playing = false;
        return;
      }
      this.blocks.push(event.data);
      this.waiting += event.data.length;
      while (this.most_waiting && this.waiting > this.most_waiting && this.blocks.length > 1) {
        this.waiting -= this.blocks.shift().length - this.at;
        this.at = 0;
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.waiting >= this.lead) this.playing = true;
    let i = 0;
    while (this.playing && i < out.length) {
      const block = this.blocks[0];
      if (!block) {
        this.playing = false;
        this.port.postMessage(++this.dry);
        break;
      }
      const n = Math.min(out.length - i, block.length - this.at);
      for (let k = 0; k < n; ++k) out[i + k] = block[this.at + k] / 32768;
      i += n;
      this.at += n;
      this.waiting -= n;
      if (this.at === block.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    return true;
  }
}
registerProcessor('korvel-sound', KorvelSound);
`;

  // manual: the page is stepped by a test, which may send seconds at once; nothing is dropped.
  return function make(rate, manual) {
    let state = 'off';  // then 'starting', 'on', or 'failed' with why
    let why = null;
    let context = null;
    let node = null;
    let first_sample = null;
    let dry = 0;
    let next_time = 0;  // where the next block starts when the browser resamples

    // Three retraces' worth ahead of the output, about 43 ms; at most a quarter of a second.
    const lead = manual ? 1 : Math.ceil((3 * rate) / 70);
    const most_waiting = manual ? 0 : Math.ceil(rate / 4);

    // A Blob's URL, or where that is refused, a data: URL: opened from disk the page has no
    // origin, and Chromium loads no worklet from its blob:null URLs.
    async function add_processor() {
      const url = URL.createObjectURL(new Blob([processor], {type: 'text/javascript'}));
      try {
        await context.audioWorklet.addModule(url);
        return;
      } catch (error) {
        // the data: URL below
      } finally {
        URL.revokeObjectURL(url);
      }
      await context.audioWorklet.addModule(
          'data:text/javascript;charset=utf-8,' + encodeURIComponent(processor));
    }

    async function connect() {
      await add_processor();
      node = new AudioWorkletNode(context, 'korvel-sound', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: {lead, most_waiting},
      });
      node.port.onmessage = (event) => {
        dry = event.data;
      };
      node.connect(context.destination);
    }

    const sound = {
      // In a gesture's handler: the context must be made there for the browser to let it play.
      turn_on() {
        if (state !== 'off') return;
        state = 'starting';
        try {
          context = new AudioContext({sampleRate: rate, latencyHint: 'interactive'});
        } catch (error) {
          // A browser that will not run at the chip's rate: one at its own, which resamples the
          // blocks given to it as AudioBuffers at the chip's rate.
          context = new AudioContext({latencyHint: 'interactive'});
        }
        const ready = context.sampleRate === rate ? connect() : Promise.resolve();
        ready.then(() => context.resume()).then(
            () => {
              state = 'on';
            },
            (error) => {
              state = 'failed';
              why = error.message;
            });
      },
      // A touch's release is the gesture some browsers wait for.
      resume() {
        if (context && context.state === 'suspended') context.resume().catch(() => {});
      },
      // After every retrace: the samples it made, from the module's buffer.
      take(pc) {
        if (state !== 'on') return;
        const length = pc.korvel_sound_length();
        if (!length) return;
        const samples = new Int16Array(pc.memory.buffer, pc.korvel_sound(), length).slice();
        if (first_sample === null) first_sample = pc.korvel_sound_first();
        if (node) {
          node.port.postMessage(samples, [samples.buffer]);
          return;
        }
        const buffer = context.createBuffer(1, length, rate);
        const channel = buffer.getChannelData(0);
        for (let i = 0; i < length; ++i) channel[i] = samples[i] / 32768;
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        const now = context.currentTime;
        if (next_time < now || (most_waiting && next_time > now + most_waiting / rate)) {
          next_time = now + lead / rate;
        }
        source.start(next_time);
        next_time += length / rate;
      },
      // A fresh intro (the builder's preview restarting): what waits is dropped, and the sound
      // joins the new one at its first retrace.
      restart() {
        first_sample = null;
        next_time = 0;
        if (node) node.port.postMessage('reset');
      },
      get state() { return state; },
      get why() { return why; },
      get context() { return context; },
      get node() { return node; },
      // The chip's rate was refused, and the browser resamples.
      get resampled() { return context !== null && context.sampleRate !== rate; },
      // The number (since power on) of the first sample sent since turn_on or restart.
      get first_sample() { return first_sample; },
      // How many times the worklet ran out of samples.
      get dry() { return dry; },
    };
    return sound;
  };
})();
