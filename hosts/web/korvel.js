// The browser host: the intro's WebAssembly module (the core on the virtual PC) driven from
// requestAnimationFrame at the VGA's own retrace rate, its pictures shown on a 320 x 200 canvas
// through the DAC, the keyboard turned into scan codes, and the end screen shown as page text.
// Opened with #manual it runs no clock of its own: window.korvel steps it frame by frame.
'use strict';

(async () => {
  const bytes = Uint8Array.from(atob(KORVEL_WASM), (c) => c.charCodeAt(0));
  const {instance} = await WebAssembly.instantiate(bytes, {});
  const pc = instance.exports;
  const memory = pc.memory.buffer;  // the module has no heap: its memory never grows

// #if music
  // A board's own content replaces the intro's tables before it starts; a tune, after a '.', is
  // its music.
  const [content_text, tune_text = ''] = KORVEL_CONTENT.split('.');
  if (content_text !== '') {
    const block = Uint8Array.from(atob(content_text), (c) => c.charCodeAt(0));
// #else
  // A board's own content replaces the intro's tables before it starts.
  if (KORVEL_CONTENT !== '') {
    const block = Uint8Array.from(atob(KORVEL_CONTENT), (c) => c.charCodeAt(0));
// #endif
    const room = pc.korvel_content_capacity();
    if (block.length > room) {
      throw new Error(`its content is ${block.length} bytes, more than the ${room} it has room for`);
    }
    new Uint8Array(memory, pc.korvel_content_buffer(), block.length).set(block);
    if (!pc.korvel_use_content(block.length)) throw new Error('its content is damaged');
  }
// #if music
  let sound = null;
  if (tune_text !== '') {
    const tune = Uint8Array.from(atob(tune_text), (c) => c.charCodeAt(0));
    const room = pc.korvel_tune_capacity();
    if (tune.length > room) {
      throw new Error(`its tune is ${tune.length} bytes, more than the ${room} it has room for`);
    }
    new Uint8Array(memory, pc.korvel_tune_buffer(), tune.length).set(tune);
    if (!pc.korvel_use_tune(tune.length)) throw new Error('its tune is damaged');
    sound = korvel_sound(pc.korvel_sound_rate(), location.hash === '#manual');
  }
// #endif

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const image =
      new ImageData(new Uint8ClampedArray(memory, pc.korvel_render(), 320 * 200 * 4), 320, 200);
  const text_screen = document.getElementById('text');
  const manual = location.hash === '#manual';

  // Scan-code set 1 by KeyboardEvent.code; 0x100 marks the keys a PC keyboard sends after E0h.
  const set1 = {
    Escape: 0x01,
    Minus: 0x0C,
    Equal: 0x0D,
    Backspace: 0x0E,
    Tab: 0x0F,
    BracketLeft: 0x1A,
    BracketRight: 0x1B,
    Enter: 0x1C,
    ControlLeft: 0x1D,
    Semicolon: 0x27,
    Quote: 0x28,
    Backquote: 0x29,
    ShiftLeft: 0x2A,
    Backslash: 0x2B,
    Comma: 0x33,
    Period: 0x34,
    Slash: 0x35,
    ShiftRight: 0x36,
    NumpadMultiply: 0x37,
    AltLeft: 0x38,
    Space: 0x39,
    CapsLock: 0x3A,
    NumLock: 0x45,
    ScrollLock: 0x46,
    Numpad7: 0x47,
    Numpad8: 0x48,
    Numpad9: 0x49,
    NumpadSubtract: 0x4A,
    Numpad4: 0x4B,
    Numpad5: 0x4C,
    Numpad6: 0x4D,
    NumpadAdd: 0x4E,
    Numpad1: 0x4F,
    Numpad2: 0x50,
    Numpad3: 0x51,
    Numpad0: 0x52,
    NumpadDecimal: 0x53,
    IntlBackslash: 0x56,
    F11: 0x57,
    F12: 0x58,
    NumpadEnter: 0x11C,
    ControlRight: 0x11D,
    NumpadDivide: 0x135,
    AltRight: 0x138,
    Home: 0x147,
    ArrowUp: 0x148,
    PageUp: 0x149,
    ArrowLeft: 0x14B,
    ArrowRight: 0x14D,
    End: 0x14F,
    ArrowDown: 0x150,
    PageDown: 0x151,
    Insert: 0x152,
    Delete: 0x153,
    MetaLeft: 0x15B,
    MetaRight: 0x15C,
    OSLeft: 0x15B,
    OSRight: 0x15C,
    ContextMenu: 0x15D,
  };
  const rows_of_letters = [[0x10, 'QWERTYUIOP'], [0x1E, 'ASDFGHJKL'], [0x2C, 'ZXCVBNM']];
  for (const [first, letters] of rows_of_letters) {
    [...letters].forEach((letter, i) => {
      set1['Key' + letter] = first + i;
    });
  }
  for (let i = 0; i < 10; ++i) set1['Digit' + ((i + 1) % 10)] = 0x02 + i;
  for (let i = 0; i < 10; ++i) set1['F' + (i + 1)] = 0x3B + i;

  function scan_codes(code, released) {
    // Print Screen comes wrapped in a fake Shift; Pause sends its whole sequence on the press and
    // nothing on the release.
    if (code === 'PrintScreen')
      return released ? [0xE0, 0xB7, 0xE0, 0xAA] : [0xE0, 0x2A, 0xE0, 0x37];
    if (code === 'Pause') return released ? [] : [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5];
    const key = set1[code];
    if (key === undefined) return [];
    const byte = (key & 0x7F) | (released ? 0x80 : 0);
    return key & 0x100 ? [0xE0, byte] : [byte];
  }

  // Bytes wait here with the time they were typed, and each reaches the controller right after
  // the first retrace at or after that time: during the frame that a PC would have seen them in.
  // A byte may also wait for a retrace count (a tap's release), and those after it wait with it.
  const typed = [];
  let ended = false;
  let retraces = 0;

  function retrace(until) {
    while (typed.length && typed[0].time <= until && (typed[0].after_retrace ?? 0) <= retraces) {
      pc.korvel_key(typed.shift().byte);
    }
    ended = !pc.korvel_retrace();
    ++retraces;
// #if music
    if (sound) sound.take(pc);
// #endif
  }

  // What each character code shows, as the VGA's character set has it.
  const characters = Array.from(KORVEL_CODE_PAGE_437);

  function show_text_screen() {
    korvel_text_screen.draw(text_screen, pc, characters);
    canvas.hidden = true;
    text_screen.hidden = false;
    layout();
  }

  let first_picture_ms = null;
  function show() {
    if (ended) {
      if (text_screen.hidden) show_text_screen();
      return;
    }
    pc.korvel_render();
    context.putImageData(image, 0, 0);
    if (first_picture_ms === null && pc.korvel_pictures() > 0) first_picture_ms = performance.now();
  }

  // 4:3 on black, centred, in whole device pixels per column where that fits. A page narrower
  // than two VGA widths (a phone held upright) is filled instead: there the whole scale would
  // leave a fifth of a small screen unused.
  const narrow_page_px = 640;
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const room_x = window.innerWidth * ratio;
    const room_y = window.innerHeight * ratio;
    const fit = Math.min(room_x / 320, room_y / 240);
    const scale = fit >= 1 && window.innerWidth >= narrow_page_px ? Math.floor(fit) : fit;
    const width = 320 * scale;
    const height = 240 * scale;
    for (const box of [canvas, text_screen]) {
      box.style.width = width / ratio + 'px';
      box.style.height = height / ratio + 'px';
      box.style.left = Math.floor((room_x - width) / 2) / ratio + 'px';
      box.style.top = Math.floor((room_y - height) / 2) / ratio + 'px';
    }
    // 80 x 25 cells fill the same box.
    if (!text_screen.hidden) korvel_text_screen.fit(text_screen, width / ratio, height / ratio);
  }
  window.addEventListener('resize', layout);
  layout();

  function toggle_fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // A tap or a click is Esc, held for a few frames as a finger or a key is: the intro's Esc test
  // sees it in the frames after the press, whenever the release comes.
  const tap_held_frames = 3;
  let tap_down_at = null;
// #if music
  // With a tune, the first tap or click turns its sound on instead, as browsers ask for a
  // gesture before any sound; the next one is Esc.
// #endif
  window.addEventListener('pointerdown', (event) => {
    if (ended || !event.isPrimary || tap_down_at !== null) return;
// #if music
    if (sound && sound.state === 'off') {
      sound.turn_on();
      return;
    }
// #endif
    tap_down_at = retraces;
    typed.push({time: manual ? -Infinity : performance.now(), byte: 0x01});
  });
  const release_tap = (event) => {
// #if music
    if (sound) sound.resume();
// #endif
    if (!event.isPrimary || tap_down_at === null) return;
    const time = manual ? -Infinity : performance.now();
    typed.push({time, after_retrace: tap_down_at + 1 + tap_held_frames, byte: 0x81});
    tap_down_at = null;
  };
  window.addEventListener('pointerup', release_tap);
  window.addEventListener('pointercancel', release_tap);

  function on_key(event, released) {
    if (ended) return;  // the program has exited: the page is the browser's again
    if (event.code === 'F11' && !released && !event.repeat) toggle_fullscreen();
// #if music
    // Any key but Esc, which ends the intro (and which browsers do not count as a gesture), turns
    // the tune's sound on; the key still reaches the intro.
    if (sound && !released && event.code !== 'Escape') sound.turn_on();
// #endif
    const codes = scan_codes(event.code, released);
    const time = performance.now();
    for (const byte of codes) typed.push({time, byte});
    // Keys belong to the intro while it runs, but the browser keeps reload and its own shortcuts.
    if (codes.length && !event.ctrlKey && !event.metaKey && event.code !== 'F5') {
      event.preventDefault();
    }
  }
  window.addEventListener('keydown', (event) => on_key(event, false));
  window.addEventListener('keyup', (event) => on_key(event, true));

  // From here the first frame begins: the intro has started and waits for its first retrace.
  ended = !pc.korvel_start();
  show();

  const period_ms = (1000 * pc.korvel_dots_per_frame()) / pc.korvel_dot_clock_hz();
  // Longer than this behind (a hidden tab, a stopped debugger) and the clock restarts from now:
  // the intro pauses rather than racing through the missed frames.
  const longest_catch_up_ms = 1000;
  let start_ms = null;
  let busy_ms = 0;

  function tick(now) {
    const began = performance.now();
    if (start_ms === null || now - (start_ms + retraces * period_ms) > longest_catch_up_ms) {
      start_ms = now - retraces * period_ms;
    }
    // Retrace k begins at start + k periods, counted from the start each time so that nothing
    // drifts; every frame due is computed, and only the newest is drawn.
    const due = retraces;
    while (!ended && start_ms + (retraces + 1) * period_ms <= now) {
      retrace(start_ms + (retraces + 1) * period_ms);
    }
    if (retraces !== due) show();
    busy_ms += performance.now() - began;
    if (!ended) requestAnimationFrame(tick);
  }

  // About a second of work: a larger step would freeze the tab.
  const most_steps_at_once = 100000;
  const korvel = {
    // Each step is one retrace: one intro frame up to its Esc test, or one pass of the fade.
    step(n = 1) {
      if (!manual) throw new Error('korvel.step needs the page opened with #manual');
      if (!Number.isInteger(n) || n < 0 || n > most_steps_at_once) {
        throw new RangeError(`korvel.step takes 0 to ${most_steps_at_once} frames, not ${n}`);
      }
      for (let i = 0; i < n && !ended; ++i) retrace(Infinity);
      show();
    },
    // The byte reaches the keyboard controller during the next frame, before its Esc test.
    key(byte) { typed.push({time: manual ? -Infinity : performance.now(), byte: byte & 0xFF}); },
    frame: () => new Uint8Array(memory, pc.korvel_picture_indices(), 320 * 200).slice(),
    dac: () => new Uint8Array(memory, pc.korvel_picture_dac(), 768).slice(),
    get done() { return pc.korvel_exited() !== 0; },
    text: () => String.fromCharCode(
        ...new Uint8Array(memory, pc.korvel_console(), pc.korvel_console_length())),
    // Scan-code bytes typed (or given to key) that have not reached the controller yet.
    get waiting() { return typed.map((entry) => entry.byte); },
    // How the page keeps up: pictures made, main-thread time spent on them, and when the first
    // one was drawn (milliseconds since navigation).
    get pictures() { return pc.korvel_pictures(); },
    get retraces() { return retraces; },
    get busy_ms() { return busy_ms; },
    get first_picture_ms() { return first_picture_ms; },
// #if music
    // The tune's sound (sound.js), or null on a page without one.
    sound,
// #endif
    manual,
  };
  window.korvel = korvel;
  if (!manual) requestAnimationFrame(tick);
})().catch((error) => {
  document.body.style.color = '#aaa';
  document.body.textContent = `The Korvel BBS intro could not start: ${error.message}`;
  throw error;
});
