// The preview: the intro page's own module in a fresh instance for each good content, run at
// 70.0863 Hz on a fixed timestep as hosts/web/korvel.js runs it, its end screen shown as the
// intro page shows it, its tune played by the intro page's sound (hosts/web/sound.js) once a
// click or a key has let the page make sound.
'use strict';

function builder_preview(intro_module, characters, timings, manual) {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const text_screen = $('text');
  let pc = null;
  let ended = false;
  let retraces = 0;
  let typed = [];  // {byte, at}: reaches the keyboard controller in the frame of retrace `at`
  let start_ms = null;
  let restart_edit_ms = null;  // when the edit the new preview shows was made, until its picture
  let sound = null;  // made for the first preview with a tune, kept for every one after
  let tuned = false;  // the running preview has a tune

  // A view of the instance's memory, taken after the calls that give at and length (a call that
  // grew the memory would detach a view taken before it).
  const bytes = (at, length) => new Uint8Array(pc.memory.buffer, at, length);

  function retrace() {
    while (typed.length && typed[0].at <= retraces) pc.korvel_key(typed.shift().byte);
    ended = !pc.korvel_retrace();
    ++retraces;
    if (tuned) sound.take(pc);
  }

  // The sound is turned on in the handler of a click or a key (not Esc, which ends the intro)
  // made while the preview has a tune: browsers let only a gesture start it.
  const sound_gesture = () => {
    if (tuned) sound.turn_on();
  };
  window.addEventListener('pointerdown', sound_gesture, true);
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') sound_gesture();
  }, true);

  function show_text_screen() {
    korvel_text_screen.draw(text_screen, pc, characters);
    text_screen.hidden = false;
    fit_text_screen();
  }

  // 80 x 25 cells fill the picture's box.
  function fit_text_screen() {
    if (text_screen.hidden) return;
    const box = $('watch-box').getBoundingClientRect();
    korvel_text_screen.fit(text_screen, box.width, box.height);
  }
  window.addEventListener('resize', fit_text_screen);

  function show() {
    if (ended) {
      if (text_screen.hidden) show_text_screen();
      return;
    }
    const rgba = bytes(pc.korvel_render(), 320 * 200 * 4);
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    context.putImageData(new ImageData(pixels, 320, 200), 0, 0);
    if (restart_edit_ms !== null && pc.korvel_pictures() > 0) {
      timings.restart_ms.push(performance.now() - restart_edit_ms);
      restart_edit_ms = null;
    }
  }

  // A fresh instance running block; edit_ms, when the edit it shows was made, or null. Should the
  // block be refused, the preview runs on as it was. With skip_frames, the intro first runs that
  // many frames unseen as it runs them seen (the same retraces, nothing drawn), so that the
  // preview begins with the scroller that far on.
  function start(block, edit_ms = null, skip_frames = 0, tune = null) {
    restart_edit_ms = edit_ms;
    const fresh = new WebAssembly.Instance(intro_module, {}).exports;
    if (block.length > fresh.korvel_content_capacity()) throw new Error('the content is too large');
    new Uint8Array(fresh.memory.buffer, fresh.korvel_content_buffer(), block.length).set(block);
    if (!fresh.korvel_use_content(block.length)) throw new Error('the content block is damaged');
    const has_tune = tune !== null && tune.length > 0;
    if (has_tune) {
      if (tune.length > fresh.korvel_tune_capacity()) throw new Error('the tune is too large');
      new Uint8Array(fresh.memory.buffer, fresh.korvel_tune_buffer(), tune.length).set(tune);
      if (!fresh.korvel_use_tune(tune.length)) throw new Error('the tune is damaged');
      sound = sound ?? korvel_sound(fresh.korvel_sound_rate(), manual);
    }
    if (sound) sound.restart();
    tuned = has_tune;
    pc = fresh;
    typed = [];
    retraces = 0;
    start_ms = null;
    text_screen.hidden = true;
    ended = !pc.korvel_start();
    for (let i = 0; i < skip_frames && !ended; ++i) retrace();
    show();
  }

  // Esc held for a few frames, as a key press is.
  function press_esc() {
    if (!pc || ended) return;
    typed.push({byte: 0x01, at: retraces}, {byte: 0x81, at: retraces + 4});
  }

  const period_ms = () => (1000 * pc.korvel_dots_per_frame()) / pc.korvel_dot_clock_hz();
  function tick(now) {
    if (pc && !ended) {
      const period = period_ms();
      if (start_ms === null || now - (start_ms + retraces * period) > 1000) {
        start_ms = now - retraces * period;
      }
      const due = retraces;
      while (!ended && start_ms + (retraces + 1) * period <= now) retrace();
      if (retraces !== due) show();
    }
    requestAnimationFrame(tick);
  }

  return {
    start,
    press_esc,
    run_clock: () => requestAnimationFrame(tick),
    // For window.builder under #manual, as the intro page's korvel has them.
    manual: {
      step(n = 1) {
        if (!manual) throw new Error('builder.preview.step needs the page opened with #manual');
        for (let i = 0; i < n && !ended; ++i) retrace();
        show();
      },
      key(byte) { typed.push({byte: byte & 0xFF, at: retraces}); },
      frame: () => bytes(pc.korvel_picture_indices(), 320 * 200).slice(),
      dac: () => bytes(pc.korvel_picture_dac(), 768).slice(),
      get done() { return pc.korvel_exited() !== 0; },
      text: () => String.fromCharCode(
          ...bytes(pc.korvel_console(), pc.korvel_console_length())),
      get pictures() { return pc.korvel_pictures(); },
      get end_screen_shown() { return !text_screen.hidden; },
      // The tune's sound (hosts/web/sound.js) once a preview has had a tune, else null.
      get sound() { return sound; },
      get tuned() { return tuned; },
      end_screen_text: () => (text_screen.hidden ? null : text_screen.textContent),
    },
  };
}
