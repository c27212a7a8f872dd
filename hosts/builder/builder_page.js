// The builder page: a board edits its intro's content, watches the intro run with it, and
// downloads what `korvel-intro make` writes. The content is a TOML text written from the page's
// state; the builder module (the native content code in wasm) reads and checks it and gives the
// files, and a fresh instance of the intro page's own module runs it. Opened with #manual the
// preview runs no clock: window.builder steps it.
'use strict';

(async () => {
  const base64_bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const [builder_module, intro_module] =
      await Promise.all([KORVEL_BUILDER_WASM, KORVEL_INTRO_WASM].map(
          async (text) => WebAssembly.compile(await gunzip(base64_bytes(text)))));

  const manual = location.hash === '#manual';
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const latin1 = (bytes) => String.fromCharCode(...bytes);
  const characters = Array.from(KORVEL_CODE_PAGE_437);  // what each CP437 code shows
  const cp437_code = new Map(characters.map((c, i) => [c, i]));

  // ---- The builder module: one instance for checking, a fresh one for each GIF. ----

  function builder_instance() {
    const m = new WebAssembly.Instance(builder_module, {}).exports;
    const put = (data) =>
        new Uint8Array(m.memory.buffer, m.builder_buffer(data.length), data.length).set(data);
    return {
      m,
      // The content file and the file beside it, then the check: true when good.
      check(toml_bytes, files) {
        m.builder_reset();
        put(toml_bytes);
        m.builder_set_content();
        for (const [name, bytes] of files) {
          const name_bytes = encoder.encode(name);
          const data = new Uint8Array(name_bytes.length + bytes.length);
          data.set(name_bytes);
          data.set(bytes, name_bytes.length);
          put(data);
          m.builder_add_file(name_bytes.length);
        }
        return m.builder_check() === 1;
      },
      piece: (n) =>
          new Uint8Array(m.memory.buffer, m.builder_answer(n), m.builder_answer_size(n)).slice(),
    };
  }
  const checker = builder_instance();

  // The faithful content, from the module's own tables: what an empty content file builds.
  checker.check(new Uint8Array(0), []);
  const faithful_block = checker.piece(1);
  const read32 = (b, at) => (b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24) >>> 0;
  const read16 = (b, at) => b[at] | b[at + 1] << 8;
  const faithful = (() => {
    const b = faithful_block;
    const palette = b.subarray(read32(b, 0), read32(b, 0) + 69);
    const glyph_count = read16(b, 32);
    const font_width = read16(b, 34);
    const charset = latin1(b.subarray(read32(b, 4), read32(b, 4) + glyph_count));
    const font = b.subarray(read32(b, 8), read32(b, 8) + font_width * 9);
    let text_end = read32(b, 12);
    while (b[text_end] !== 0) ++text_end;
    const entry = (i) => Array.from(palette.subarray(i * 3, i * 3 + 3));
    const glyphs = new Map();
    [...charset].forEach((c, i) => {
      const rows = [];
      for (let y = 0; y < 9; ++y) {
        let row = '';
        for (let x = 0; x < 8; ++x) row += '.?#+'[font[y * font_width + i * 8 + x]] ?? '?';
        rows.push(row);
      }
      glyphs.set(c, rows);
    });
    // The text DOS prints, "\r\n", rows of 80 columns, "\r\n$", as a plain text file has it.
    let printed = read32(b, 16);
    let printed_end = printed;
    while (b[printed_end] !== 0x24) ++printed_end;
    const rows = latin1(b.subarray(printed + 2, printed_end - 2)).match(/[^]{1,80}/g) ?? [];
    const end_text = '\n' +
        rows.map(
                (row) => [...row].map((c) => characters[c.charCodeAt(0)]).join('').trimEnd() + '\n')
            .join('');
    return {
      end_text,
      scroll_text: latin1(b.subarray(read32(b, 12), text_end)),
      colours: {background: entry(0), face: entry(2), shade: entry(3), stars: entry(6)},
      glyphs,
    };
  })();

  // ---- The page's state and the TOML written from it. ----

  const colour_keys = [
    ['background', 'Background'], ['face', 'Face (the letters)'], ['shade', 'Shade (their edges)'],
    ['stars', 'Stars (the nearest)']
  ];
  const state = {
    name: 'KORVEL',
    scroll_text: faithful.scroll_text,
    colours: Object.fromEntries(colour_keys.map(([key]) => [key, [...faithful.colours[key]]])),
    glyphs: new Map(),  // character -> 9 rows of '.', '#', '+'
    // The typed screen starts as the intro's own.
    end: {kind: 'own', file_name: null, file_bytes: null, typed: faithful.end_text},
  };

  // A TOML basic string: quotes, backslashes and control characters escaped.
  const toml_string = (text) => '"' +
      [...text]
          .map((c) => {
            const code = c.codePointAt(0);
            if (c === '"' || c === '\\') return '\\' + c;
            if (code < 0x20 || code === 0x7F) return '\\u' + code.toString(16).padStart(4, '0');
            return c;
          })
          .join('') +
      '"';

  // The typed end screen as DOS would print it: a byte a column, CP437 where it has the character.
  function typed_bytes(text) {
    const out = [];
    for (const c of text) {
      const code = cp437_code.get(c);
      if (c === '\n' || c === '\r' || (code !== undefined && code >= 0x20)) {
        out.push(c === '\n' ? 10 : c === '\r' ? 13 : code);
      } else {
        out.push(...encoder.encode(c));
      }
    }
    return new Uint8Array(out);
  }

  // The end screen file beside intro.toml: its name and bytes, or null for the intro's own.
  function end_file() {
    if (state.end.kind === 'typed') return ['end.txt', typed_bytes(state.end.typed)];
    if (state.end.kind === 'file' && state.end.file_name) {
      return [state.end.file_name, state.end.file_bytes];
    }
    return null;
  }

  function content_toml() {
    const lines =
        [`name = ${toml_string(state.name)}`, `scroll_text = ${toml_string(state.scroll_text)}`];
    const end = end_file();
    if (end) lines.push(`end_screen = ${toml_string(end[0])}`);
    lines.push('', '[colours]');
    for (const [key] of colour_keys) lines.push(`${key} = [${state.colours[key].join(', ')}]`);
    if (state.glyphs.size) {
      lines.push('', '[glyphs]');
      for (const [c, rows] of state.glyphs) {
        lines.push(`${toml_string(c)} = [${rows.map((r) => `"${r}"`).join(', ')}]`);
      }
    }
    return lines.join('\n') + '\n';
  }

  // ---- The check: the module's answer for the current state. ----

  let answer = null;  // {good, message, toml, end, pieces}
  function check() {
    const toml = content_toml();
    const end = end_file();
    // A file named but not loaded yet is left out, and the module says it cannot read it.
    const good = checker.check(encoder.encode(toml), end && end[1] ? [end] : []);
    const pieces = {};
    if (good)
      for (const n of [1, 2, 3, 4, 5, 6]) pieces[n] = checker.piece(n);
    answer = {good, message: new TextDecoder().decode(checker.piece(0)), toml, end, pieces};
    return answer;
  }

  // ---- The preview: the intro page's module in a fresh instance for each content. ----

  const canvas = $('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const text_screen = $('text');
  let pc = null;
  let image = null;
  let ended = false;
  let retraces = 0;
  let typed = [];  // {byte, at}: reaches the keyboard controller in the frame of retrace `at`
  let start_ms = null;
  let edit_ms = null;          // when the first edit not yet shown was made
  let restart_edit_ms = null;  // that of the edit the new preview shows, until its first picture
  const timings = {restart_ms: [], downloads: {}};

  function retrace() {
    while (typed.length && typed[0].at <= retraces) pc.korvel_key(typed.shift().byte);
    ended = !pc.korvel_retrace();
    ++retraces;
  }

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
    pc.korvel_render();
    context.putImageData(image, 0, 0);
    if (restart_edit_ms !== null && pc.korvel_pictures() > 0) {
      timings.restart_ms.push(performance.now() - restart_edit_ms);
      restart_edit_ms = null;
    }
  }

  function start_preview(block) {
    pc = new WebAssembly.Instance(intro_module, {}).exports;
    const memory = pc.memory.buffer;
    if (block.length > pc.korvel_content_capacity()) throw new Error('the content is too large');
    new Uint8Array(memory, pc.korvel_content_buffer(), block.length).set(block);
    if (!pc.korvel_use_content(block.length)) throw new Error('the content block is damaged');
    image =
        new ImageData(new Uint8ClampedArray(memory, pc.korvel_render(), 320 * 200 * 4), 320, 200);
    typed = [];
    retraces = 0;
    start_ms = null;
    text_screen.hidden = true;
    ended = !pc.korvel_start();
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

  // ---- The editor's controls. ----

  const hz = 70.0863;
  const frames_per_character = 4;

  function show_counts() {
    const count = [...state.scroll_text].length;
    const seconds = (count * frames_per_character) / hz;
    $('text-count').textContent =
        `${count} character${count === 1 ? '' : 's'}, one pass ${seconds.toFixed(1)} seconds`;
  }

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

  const download_buttons = {
    com: $('get-com'),
    html: $('get-html'),
    diz: $('get-diz'),
    toml: $('get-toml'),
    end: $('get-end'),
    gif: $('get-gif'),
  };
  const has_gif = WebAssembly.Module.exports(builder_module).some((e) => e.name === 'builder_gif');

  function show_answer() {
    const message = $('message');
    message.textContent = answer.good ? 'The content is good.' : answer.message;
    message.classList.toggle('good', answer.good);
    show_marks(answer.good ? '' : answer.message);
    const name = answer.good ? latin1(answer.pieces[3]) : state.name;
    const not_here = 'not available in this build of the builder';
    const reasons = [];
    const set = (key, label, why) => {
      const button = download_buttons[key];
      button.textContent = label;
      button.disabled = why !== null;
      if (why !== null)
        button.title = why;
      else
        button.removeAttribute('title');
      if (why !== null && answer.good) reasons.push(`${label}: ${why}`);
    };
    const invalid = answer.good ? null : `the content has a fault: ${answer.message}`;
    set('com', `${name}.COM`, invalid ?? (answer.pieces[5].length ? null : not_here));
    set('html', `${name}.html`, invalid ?? (answer.pieces[6].length ? null : not_here));
    set('diz', 'FILE_ID.DIZ', invalid);
    set('toml', 'intro.toml', invalid);
    set('end', answer.end ? answer.end[0] : 'end screen file',
        invalid ?? (answer.end ? null : 'the intro\'s own end screen needs no file'));
    set('gif', `${name}.gif`, invalid ?? (has_gif ? null : not_here));
    $('why-not').textContent =
        answer.good ? reasons.join('; ') : `Downloads wait for good content: ${answer.message}`;
  }

  // An edit checks at once and restarts the preview after a short pause, so that typing does not
  // restart it on every key.
  const settle_ms = 30;
  let pending = null;
  function edited() {
    show_counts();
    if (edit_ms === null) edit_ms = performance.now();
    clearTimeout(pending);
    pending = setTimeout(apply, settle_ms);
  }
  function apply() {
    clearTimeout(pending);
    pending = null;
    check();
    show_answer();
    restart_edit_ms = answer.good ? edit_ms : null;
    edit_ms = null;
    if (answer.good) start_preview(answer.pieces[1]);
  }

  $('scroll-text').value = state.scroll_text;
  $('scroll-text').addEventListener('input', (event) => {
    state.scroll_text = event.target.value;
    edited();
  });
  $('name').value = state.name;
  $('name').addEventListener('input', (event) => {
    state.name = event.target.value;
    edited();
  });

  // Colours: three numbers of 0 to 63 and a picker, which snaps to the nearest DAC value.
  const widen = (six) => (six << 2) | (six >> 4);
  const nearest_six = (eight) => {
    let best = 0;
    for (let c = 1; c < 64; ++c)
      if (Math.abs(widen(c) - eight) < Math.abs(widen(best) - eight)) best = c;
    return best;
  };
  const hex_of = (rgb) => '#' + rgb.map((c) => widen(c).toString(16).padStart(2, '0')).join('');
  const colour_controls = {};
  for (const [key, label] of colour_keys) {
    const row = $('colours').appendChild(document.createElement('div'));
    row.className = 'colour';
    const picker_id = `colour-${key}`;
    row.innerHTML = `<label class="what" for="${picker_id}">${label}</label>` +
        `<input type="color" id="${picker_id}">` +
        ['red', 'green', 'blue']
            .map(
                (part, i) => `<label>${part[0].toUpperCase()}<span class="visually-hidden">` +
                    `${part.slice(1)} of ${label.toLowerCase()}</span> <input type="number" ` +
                    `min="0" max="63" step="1" id="${picker_id}-${i}"></label>`)
            .join('');
    const picker = row.querySelector('input[type=color]');
    const numbers = [0, 1, 2].map((i) => $(`${picker_id}-${i}`));
    const show_colour = () => {
      picker.value = hex_of(state.colours[key]);
      numbers.forEach((n, i) => {
        n.value = state.colours[key][i];
      });
      draw_glyph_grid();
    };
    picker.addEventListener('input', () => {
      const v = picker.value;
      state.colours[key] = [1, 3, 5].map((at) => nearest_six(parseInt(v.slice(at, at + 2), 16)));
      show_colour();
      edited();
    });
    numbers.forEach((n, i) => n.addEventListener('input', () => {
      const value = Number(n.value);
      if (!Number.isInteger(value) || value < 0 || value > 63) return;
      state.colours[key][i] = value;
      picker.value = hex_of(state.colours[key]);
      draw_glyph_grid();
      edited();
    }));
    colour_controls[key] = show_colour;
  }

  // ---- Glyphs. ----

  const cell_names = {'.': 'background', '#': 'face', '+': 'shade'};
  const next_cell = {'.': '#', '#': '+', '+': '.'};
  const blank_rows = () => Array(9).fill('........');
  let glyph_rows = blank_rows();
  const glyph_char = () => [...$('glyph-char').value][0] ?? '';
  const rgb_of = (c) => hex_of(state.colours[{'.': 'background', '#': 'face', '+': 'shade'}[c]]);

  // One cell a font pixel, as wide as a picture pixel in the preview and 1.2 times as tall (320 x
  // 200 shown at 4:3); never smaller than a finger's target.
  function size_glyph_cells() {
    const pixel = $('watch-box').getBoundingClientRect().width / 320;
    const width = Math.max(pixel * 3, 20);
    $('glyph-grid').style.setProperty('--cell-w', width + 'px');
    $('glyph-grid').style.setProperty('--cell-h', width * 1.2 + 'px');
  }
  window.addEventListener('resize', size_glyph_cells);

  const grid_cells = [];
  for (let y = 0; y < 9; ++y) {
    for (let x = 0; x < 8; ++x) {
      const cell = $('glyph-grid').appendChild(document.createElement('button'));
      cell.type = 'button';
      cell.tabIndex = y === 0 && x === 0 ? 0 : -1;
      cell.dataset.row = y;
      cell.dataset.column = x;
      cell.addEventListener('click', () => {
        const c = glyph_char();
        if (!c) {
          $('glyph-state').textContent = 'Type the character to draw first.';
          return;
        }
        const row = glyph_rows[y];
        glyph_rows[y] = row.slice(0, x) + next_cell[row[x]] + row.slice(x + 1);
        state.glyphs.set(c, [...glyph_rows]);
        $('glyph-state').textContent = 'its own glyph';
        draw_glyph_grid();
        list_own_glyphs();
        edited();
      });
      cell.addEventListener('keydown', (event) => {
        const moves = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0]};
        const move = moves[event.key];
        if (!move) return;
        event.preventDefault();
        const ny = Math.min(8, Math.max(0, y + move[0]));
        const nx = Math.min(7, Math.max(0, x + move[1]));
        const target = grid_cells[ny * 8 + nx];
        grid_cells.forEach((c) => {
          c.tabIndex = -1;
        });
        target.tabIndex = 0;
        target.focus();
      });
      grid_cells.push(cell);
    }
  }

  function draw_glyph_grid() {
    grid_cells.forEach((cell, i) => {
      const value = glyph_rows[Math.floor(i / 8)][i % 8];
      cell.style.background = rgb_of(value);
      cell.setAttribute(
          'aria-label',
          `row ${Math.floor(i / 8) + 1}, column ${(i % 8) + 1}: ${cell_names[value]}`);
    });
    for (const canvas of document.querySelectorAll('canvas[data-glyph]')) paint_glyph(canvas);
  }

  function paint_glyph(canvas) {
    const c = canvas.dataset.glyph;
    const rows = canvas.dataset.own ? state.glyphs.get(c) : faithful.glyphs.get(c);
    if (!rows) return;
    const g = canvas.getContext('2d');
    for (let y = 0; y < 9; ++y) {
      for (let x = 0; x < 8; ++x) {
        g.fillStyle = rgb_of(rows[y][x] in cell_names ? rows[y][x] : '.');
        g.fillRect(x, y, 1, 1);
      }
    }
  }
  const glyph_canvas = (c, own) => {
    const canvas = document.createElement('canvas');
    canvas.width = 8;
    canvas.height = 9;
    canvas.dataset.glyph = c;
    if (own) canvas.dataset.own = '1';
    paint_glyph(canvas);
    return canvas;
  };

  // The glyph a character shows now: its own, else the font's (a capital draws its lower case).
  function load_glyph_editor() {
    const c = glyph_char();
    const own = state.glyphs.get(c);
    const font = faithful.glyphs.get(c) ?? faithful.glyphs.get(c.toLowerCase());
    glyph_rows = [...(own ?? font ?? blank_rows())];
    $('glyph-state').textContent = !c ? '' :
        own                           ? 'its own glyph' :
        font                          ? 'the font\'s glyph: a click redraws it' :
                                        'no glyph yet: a click adds one';
    draw_glyph_grid();
  }
  $('glyph-char').addEventListener('input', load_glyph_editor);
  $('glyph-clear').addEventListener('click', () => {
    const c = glyph_char();
    if (!c) return;
    glyph_rows = blank_rows();
    state.glyphs.set(c, [...glyph_rows]);
    load_glyph_editor();
    list_own_glyphs();
    edited();
  });
  $('glyph-remove').addEventListener('click', () => {
    if (!state.glyphs.delete(glyph_char())) return;
    load_glyph_editor();
    list_own_glyphs();
    edited();
  });

  function list_own_glyphs() {
    const list = $('own-glyphs');
    list.textContent = '';
    for (const c of state.glyphs.keys()) {
      const item = list.appendChild(document.createElement('li'));
      item.appendChild(glyph_canvas(c, true));
      const edit = item.appendChild(document.createElement('button'));
      edit.type = 'button';
      edit.textContent = `Edit '${c}'`;
      edit.addEventListener('click', () => {
        $('glyph-char').value = c;
        load_glyph_editor();
        grid_cells[0].focus();
      });
    }
  }

  for (const c of faithful.glyphs.keys()) {
    const figure = $('faithful-glyphs').appendChild(document.createElement('figure'));
    figure.appendChild(glyph_canvas(c, false));
    const caption = figure.appendChild(document.createElement('figcaption'));
    caption.textContent = c === ' ' ? '␣' : c;
    figure.title = `the font's glyph for '${c}'`;
  }

  // ---- The end screen. ----

  const end_kind = (kind) => {
    state.end.kind = kind;
    for (const radio of document.querySelectorAll('input[name=end-kind]')) {
      radio.checked = radio.value === kind;
    }
  };
  for (const radio of document.querySelectorAll('input[name=end-kind]')) {
    radio.addEventListener('change', () => {
      end_kind(radio.value);
      edited();
    });
  }
  $('end-grid').value = state.end.typed;
  $('end-grid').addEventListener('input', (event) => {
    state.end.typed = event.target.value;
    end_kind('typed');
    edited();
  });

  const read_file = (file) => file.arrayBuffer().then((buffer) => new Uint8Array(buffer));

  async function load_file(file) {
    const bytes = await read_file(file);
    const lower = file.name.toLowerCase();
    if (lower.endsWith('.toml')) {
      load_toml(new TextDecoder().decode(bytes), file.name);
    } else if (lower.endsWith('.ans') || lower.endsWith('.txt')) {
      // A file a content file asked for takes the name it asked for.
      if ($('need-file').hidden) state.end.file_name = file.name;
      state.end.file_bytes = bytes;
      end_kind('file');
      $('end-file-state').textContent = `${state.end.file_name}, ${bytes.length} bytes`;
      $('need-file').hidden = true;
    } else {
      $('end-file-state').textContent = `${file.name}: not an .ans, .txt or .toml file`;
      return;
    }
    edited();
  }
  $('end-file').addEventListener('change', (event) => {
    if (event.target.files.length) load_file(event.target.files[0]);
  });
  $('needed-file').addEventListener('change', async (event) => {
    if (!event.target.files.length) return;
    state.end.file_bytes = await read_file(event.target.files[0]);
    $('need-file').hidden = true;
    $('end-file-state').textContent =
        `${state.end.file_name}, ${state.end.file_bytes.length} bytes`;
    edited();
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files.length) load_file(event.dataTransfer.files[0]);
  });

  // A content file's keys, read by a small reader of the TOML this page and make --init write
  // (basic and literal strings, integers, arrays, [tables], comments); the module checks the
  // result, so anything this reader misreads is refused there with the module's own message.
  function read_toml(text) {
    const tables = {'': {}};
    let table = tables[''];
    let i = 0;
    const fail = (what) => {
      throw new Error(`${what} at character ${i + 1}`);
    };
    const space = () => {
      for (;;) {
        while (i < text.length && ' \t\r\n'.includes(text[i])) ++i;
        if (text[i] !== '#') return;
        while (i < text.length && text[i] !== '\n') ++i;
      }
    };
    const inline_space = () => {
      while (text[i] === ' ' || text[i] === '\t') ++i;
    };
    const string = () => {
      const quote = text[i++];
      let out = '';
      while (text[i] !== quote) {
        if (i >= text.length || text[i] === '\n') fail('an unended string');
        if (quote === '"' && text[i] === '\\') {
          const e = text[++i];
          const simple = {b: '\b', t: '\t', n: '\n', f: '\f', r: '\r', '"': '"', '\\': '\\'};
          if (e in simple) {
            out += simple[e];
            ++i;
          } else if (e === 'u' || e === 'U') {
            const n = e === 'u' ? 4 : 8;
            out += String.fromCodePoint(parseInt(text.slice(i + 1, i + 1 + n), 16));
            i += 1 + n;
          } else {
            fail('an unknown escape');
          }
        } else {
          out += text[i++];
        }
      }
      ++i;
      return out;
    };
    const value = () => {
      if (text[i] === '"' || text[i] === '\'') return string();
      if (text[i] === '[') {
        ++i;
        const items = [];
        for (;;) {
          space();
          if (text[i] === ']') {
            ++i;
            return items;
          }
          items.push(value());
          space();
          if (text[i] === ',')
            ++i;
          else if (text[i] !== ']')
            fail('a broken array');
        }
      }
      const number = /^[+-]?[0-9_]+/.exec(text.slice(i));
      if (!number) fail('a value this page cannot read');
      i += number[0].length;
      return Number(number[0].replace(/_/g, ''));
    };
    const key = () => {
      if (text[i] === '"' || text[i] === '\'') return string();
      const bare = /^[A-Za-z0-9_-]+/.exec(text.slice(i));
      if (!bare) fail('a key this page cannot read');
      i += bare[0].length;
      return bare[0];
    };
    for (space(); i < text.length; space()) {
      if (text[i] === '[') {
        ++i;
        inline_space();
        const name = key();
        inline_space();
        if (text[i++] !== ']') fail('a broken table name');
        table = tables[name] ??= {};
      } else {
        const k = key();
        inline_space();
        if (text[i++] !== '=') fail('a key without =');
        inline_space();
        table[k] = value();
      }
    }
    return tables;
  }

  function load_toml(text, file_name) {
    let tables;
    try {
      tables = read_toml(text);
    } catch (error) {
      $('end-file-state').textContent = `${file_name}: ${error.message}`;
      return;
    }
    const top = tables[''];
    state.name = typeof top.name === 'string' ? top.name : 'KORVEL';
    state.scroll_text =
        typeof top.scroll_text === 'string' ? top.scroll_text : faithful.scroll_text;
    for (const [k] of colour_keys) {
      const given = tables.colours?.[k];
      state.colours[k] = Array.isArray(given) ? given.slice(0, 3) : [...faithful.colours[k]];
    }
    state.glyphs =
        new Map(Object.entries(tables.glyphs ?? {}).filter(([, rows]) => Array.isArray(rows)));
    $('end-file-state').textContent = `${file_name} loaded`;
    $('need-file').hidden = true;
    if (typeof top.end_screen === 'string') {
      state.end.file_name = top.end_screen;
      end_kind('file');
      // The file it names is asked for by name, as a browser cannot read beside the content file.
      $('needed-label').textContent =
          `${file_name} names the end screen '${top.end_screen}': load it`;
      $('need-file').hidden = false;
      state.end.file_bytes = null;
    } else {
      end_kind('own');
    }
    $('scroll-text').value = state.scroll_text;
    $('name').value = state.name;
    Object.values(colour_controls).forEach((show_colour) => show_colour());
    list_own_glyphs();
    load_glyph_editor();
  }

  // ---- Downloads: each made in the page, as a Blob behind a link. ----

  function save(name, bytes, type = 'application/octet-stream') {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // A GIF from a module of its own, as the GIF writer keeps its state in the instance.
  function make_gif() {
    const maker = builder_instance();
    if (!maker.check(encoder.encode(answer.toml), answer.end ? [answer.end] : [])) {
      throw new Error(new TextDecoder().decode(maker.piece(0)));
    }
    maker.m.builder_gif();
    const gif = maker.piece(7);
    if (!gif.length) throw new Error('the module made no GIF');
    return gif;
  }

  function make(key) {
    const name = latin1(answer.pieces[3]);
    switch (key) {
      case 'com':
        return [`${name}.COM`, answer.pieces[5]];
      case 'html':
        return [`${name}.html`, answer.pieces[6], 'text/html'];
      case 'diz':
        return ['FILE_ID.DIZ', answer.pieces[2], 'text/plain'];
      case 'toml':
        return ['intro.toml', encoder.encode(answer.toml), 'text/plain'];
      case 'end':
        return [answer.end[0], answer.end[1]];
      case 'gif':
        return [`${name}.gif`, make_gif(), 'image/gif'];
    }
    throw new Error(`no file ${key}`);
  }

  for (const [key, button] of Object.entries(download_buttons)) {
    button.addEventListener('click', () => {
      if (pending !== null) apply();
      if (button.disabled) return;
      const began = performance.now();
      try {
        const [name, bytes, type] = make(key);
        save(name, bytes, type);
        timings.downloads[name] = performance.now() - began;
      } catch (error) {
        $('why-not').textContent = `${button.textContent} could not be made: ${error.message}`;
      }
    });
  }

  // ---- The preview's buttons and Esc. ----

  $('end-button').addEventListener('click', press_esc);
  $('restart-button').addEventListener('click', () => {
    if (pending !== null) apply();
    if (answer.good) start_preview(answer.pieces[1]);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !event.repeat) press_esc();
  });

  // ---- Start. ----

  Object.values(colour_controls).forEach((show_colour) => show_colour());
  size_glyph_cells();
  list_own_glyphs();
  load_glyph_editor();
  show_counts();
  apply();
  if (!manual) requestAnimationFrame(tick);

  window.builder = {
    manual,
    toml: () => content_toml(),
    // Runs an edit's pending check and restart now.
    flush() {
      if (pending !== null) apply();
    },
    get good() { return answer.good; },
    get message() { return answer.message; },
    get has_gif() { return has_gif; },
    // The preview, as the intro page's korvel is under #manual.
    preview: {
      step(n = 1) {
        if (!manual) throw new Error('builder.preview.step needs the page opened with #manual');
        for (let i = 0; i < n && !ended; ++i) retrace();
        show();
      },
      key(byte) { typed.push({byte: byte & 0xFF, at: retraces}); },
      frame: () => new Uint8Array(pc.memory.buffer, pc.korvel_picture_indices(), 320 * 200).slice(),
      dac: () => new Uint8Array(pc.memory.buffer, pc.korvel_picture_dac(), 768).slice(),
      get done() { return pc.korvel_exited() !== 0; },
      text: () =>
          latin1(new Uint8Array(pc.memory.buffer, pc.korvel_console(), pc.korvel_console_length())),
      get pictures() { return pc.korvel_pictures(); },
      get end_screen_shown() { return !text_screen.hidden; },
      end_screen_text: () => (text_screen.hidden ? null : text_screen.textContent),
    },
    timings,
  };
})().catch((error) => {
  document.body.textContent = `The builder could not start: ${error.message}`;
  throw error;
});
