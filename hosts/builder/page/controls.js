// The editor's text, name and colour controls, and the check: every edit hands the page's fields
// to the module at once, shows its answer, and restarts the preview after a short pause.
'use strict';

function builder_controls(page) {
  const {$, state} = page;
  const hz = 70.0863;
  const frames_per_character = 4;

  // ---- The check: the module's answer for the current state. ----

  page.answer = null;  // {good, message, toml, end, pieces}
  function check() {
    const end = page.end_file();
    // A file named but not loaded yet is left out, and the module says it cannot read it.
    const files = [end, page.music_file()].filter((file) => file && file[1]);
    const {toml, good} = page.checker.check_fields(page.fields(), files);
    const pieces = {};
    if (good)
      for (const n of [1, 2, 3, 4, 5, 6, 9]) pieces[n] = page.checker.piece(n);
    // The module names the text it wrote from the fields intro.toml and says where in it; what
    // the user has is the content they typed, or the file they loaded, so the message names that.
    const said = new TextDecoder().decode(page.checker.piece(0));
    const message =
        said.replace(/^intro\.toml:(?:\d+:\d+:)? /, `${page.content_name ?? 'the content'}: `);
    page.answer = {good, message, toml, end, pieces};
  }

  function show_counts() {
    const count = [...state.scroll_text].length;
    const start_at = $('start-at');
    start_at.max = Math.max(count, 1);
    if (page.start_at > Math.max(count, 1)) page.start_at = Math.max(count, 1);
    start_at.value = page.start_at;
    const seconds = (count * frames_per_character) / hz;
    $('text-count').textContent =
        `${count} character${count === 1 ? '' : 's'}, one pass ${seconds.toFixed(1)} seconds`;
  }
  page.show_counts = show_counts;

  // The character the module says has no glyph (or cannot be drawn), marked wherever it is.
  function show_marks(message) {
    const marked = $('marked');
    marked.textContent = '';
    const found =
        /scroll_text: (?:'(.+?)'|(U\+[0-9A-F]+)) (?:has no glyph|cannot be drawn)/.exec(message);
    if (!found) return;
    const bad = found[1] ?? String.fromCodePoint(parseInt(found[2].slice(2), 16));
    for (const c of state.scroll_text) {
      if (c === bad) {
        marked.appendChild(document.createElement('mark')).textContent = c;
      } else {
        marked.append(c);
      }
    }
  }

  function show_answer() {
    const answer = page.answer;
    const message = $('message');
    message.textContent = answer.good ? 'The content is good.' : answer.message;
    message.classList.toggle('good', answer.good);
    show_marks(answer.good ? '' : answer.message);
    // The preview keeps running what it ran; it says so while that is not the content any more.
    $('watch-box').classList.toggle('stale', !answer.good);
    $('preview-state').textContent = answer.good ?
        'The intro with the content as it is now.' :
        'The content has a fault: this is the intro with the last good content.';
    page.show_downloads();
  }

  // Anything that goes wrong while the page handles an edit or a file (a refused content file,
  // a script error, a trap in the module) leaves the page as a fault does: the reason shown, the
  // preview no longer claiming to be current, every download off until the content is checked
  // good again. A trap can leave the module's instance half way through a call, so the page
  // checks with a fresh one from then on.
  page.fail = (reason) => {
    clearTimeout(pending);
    pending = null;
    edit_ms = null;
    const message =
        typeof reason === 'string' ? reason : `the builder failed: ${reason?.message ?? reason}`;
    try {
      page.checker = builder_instance(page.builder_module);
    } finally {
      page.answer = {good: false, message, toml: null, end: null, pieces: {}};
      show_answer();
    }
  };
  // A handler that hands whatever it throws, or whatever its promise is rejected with, to
  // page.fail instead of leaving the page as it was.
  page.guard = (handler) => (...args) => {
    try {
      const result = handler(...args);
      if (result instanceof Promise) result.catch(page.fail);
    } catch (error) {
      page.fail(error);
    }
  };

  // The preview can begin later in the text, the scroller that many characters on.
  page.start_at = 1;
  const start_preview = (edit_ms = null) => page.preview.start(
      page.answer.pieces[1], edit_ms, (page.start_at - 1) * frames_per_character,
      page.answer.pieces[9]);
  page.restart = () => {
    page.flush();
    if (page.answer.good) start_preview();
  };

  // An edit checks at once and restarts the preview after a short pause, so that typing does not
  // restart it on every key.
  const settle_ms = 30;
  let pending = null;
  let edit_ms = null;  // when the first edit not yet shown was made
  // The content file the page's content came from, until an edit makes it the user's own.
  page.content_name = null;
  page.edited = ({loaded = false} = {}) => {
    if (!loaded) page.content_name = null;
    show_counts();
    if (edit_ms === null) edit_ms = performance.now();
    clearTimeout(pending);
    pending = setTimeout(page.guard(page.apply), settle_ms);
  };
  page.apply = () => {
    clearTimeout(pending);
    pending = null;
    check();
    show_answer();
    if (page.answer.good) start_preview(edit_ms);
    edit_ms = null;
  };
  // Runs an edit's pending check and restart now.
  page.flush = () => {
    if (pending !== null) page.apply();
  };

  $('scroll-text').addEventListener('input', page.guard((event) => {
    state.scroll_text = event.target.value;
    page.edited();
  }));
  $('name').addEventListener('input', page.guard((event) => {
    state.name = event.target.value;
    page.edited();
  }));
  $('start-at').addEventListener('input', page.guard((event) => {
    const at = Number(event.target.value);
    if (!Number.isInteger(at) || at < 1 || at > Number(event.target.max)) return;
    page.start_at = at;
    page.restart();
  }));

  // Colours: three numbers of 0 to 63 and a picker, which snaps to the nearest DAC value.
  const widen = (six) => (six << 2) | (six >> 4);
  const nearest_six = (eight) => {
    let best = 0;
    for (let c = 1; c < 64; ++c)
      if (Math.abs(widen(c) - eight) < Math.abs(widen(best) - eight)) best = c;
    return best;
  };
  page.hex_of = (rgb) => '#' + rgb.map((c) => widen(c).toString(16).padStart(2, '0')).join('');
  const colour_controls = [];
  for (const [key, label] of builder_colour_keys) {
    const row = $('colours').appendChild(document.createElement('div'));
    row.className = 'colour';
    const picker_id = `colour-${key}`;
    // Each number's name is one word and its colour ("Red of face"): the letter seen is hidden
    // from the name, and the name from the eye, so neither splits the other.
    row.innerHTML = `<label class="what" for="${picker_id}">${label}</label>` +
        `<input type="color" id="${picker_id}">` +
        ['Red', 'Green', 'Blue']
            .map(
                (part, i) => `<label><span aria-hidden="true">${part[0]}</span>` +
                    `<span class="visually-hidden">${part} of ${key}</span> <input ` +
                    `type="number" min="0" max="63" step="1" id="${picker_id}-${i}"></label>`)
            .join('');
    const picker = row.querySelector('input[type=color]');
    const numbers = [0, 1, 2].map((i) => $(`${picker_id}-${i}`));
    const show_colour = () => {
      picker.value = page.hex_of(state.colours[key]);
      numbers.forEach((n, i) => {
        n.value = state.colours[key][i];
      });
      page.draw_glyph_grid();
    };
    picker.addEventListener('input', page.guard(() => {
      const v = picker.value;
      state.colours[key] = [1, 3, 5].map((at) => nearest_six(parseInt(v.slice(at, at + 2), 16)));
      show_colour();
      page.edited();
    }));
    numbers.forEach((n, i) => n.addEventListener('input', page.guard(() => {
      const value = Number(n.value);
      if (!Number.isInteger(value) || value < 0 || value > 63) return;
      state.colours[key][i] = value;
      picker.value = page.hex_of(state.colours[key]);
      page.draw_glyph_grid();
      page.edited();
    })));
    colour_controls.push(show_colour);
  }

  // Every control shows the state, as after a content file is loaded.
  page.show_state = () => {
    $('scroll-text').value = state.scroll_text;
    $('name').value = state.name;
    colour_controls.forEach((show_colour) => show_colour());
    page.list_own_glyphs();
    page.load_glyph_editor();
    show_counts();
  };
}
