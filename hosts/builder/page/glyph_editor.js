// The glyph editor: an 8 x 9 grid of buttons drawn in the current colours (click, Enter or Space
// steps a cell through background, face and shade; the arrow keys move), the page's own glyphs
// and every glyph the text may use: the font's, those shipped beside it, and the page's own in
// place of either.
'use strict';

function builder_glyph_editor(page) {
  const {$, state, faithful} = page;
  const cell_names = {'.': 'background', '#': 'face', '+': 'shade'};
  const next_cell = {'.': '#', '#': '+', '+': '.'};
  const blank_rows = () => Array(9).fill('........');
  let glyph_rows = blank_rows();
  const glyph_char = () => [...$('glyph-char').value][0] ?? '';
  // The glyph a character has without drawing one: the font's (a capital draws its lower case),
  // else a shipped one.
  const given_glyph = (c) =>
      faithful.glyphs.get(c) ?? faithful.glyphs.get(c.toLowerCase()) ?? faithful.shipped.get(c);
  const rgb_of = (c) => page.hex_of(state.colours[cell_names[c]]);

  // One cell a font pixel, as wide as a picture pixel in the preview and 1.2 times as tall (320 x
  // 200 shown at 4:3); never smaller than a finger's target.
  page.size_glyph_cells = () => {
    const pixel = $('watch-box').getBoundingClientRect().width / 320;
    const width = Math.max(pixel * 3, 20);
    $('glyph-grid').style.setProperty('--cell-w', width + 'px');
    $('glyph-grid').style.setProperty('--cell-h', width * 1.2 + 'px');
  };
  window.addEventListener('resize', page.size_glyph_cells);

  const grid_cells = [];
  for (let y = 0; y < 9; ++y) {
    for (let x = 0; x < 8; ++x) {
      const cell = $('glyph-grid').appendChild(document.createElement('button'));
      cell.type = 'button';
      cell.tabIndex = y === 0 && x === 0 ? 0 : -1;
      cell.dataset.row = y;
      cell.dataset.column = x;
      cell.addEventListener('click', page.guard(() => {
        const c = glyph_char();
        if (!c) {
          $('glyph-state').textContent = 'Type the character to draw first.';
          return;
        }
        const row = glyph_rows[y];
        glyph_rows[y] = row.slice(0, x) + next_cell[row[x]] + row.slice(x + 1);
        state.glyphs.set(c, [...glyph_rows]);
        $('glyph-state').textContent = 'its own glyph';
        page.draw_glyph_grid();
        page.list_own_glyphs();
        page.edited();
      }));
      cell.addEventListener('keydown', page.guard((event) => {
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
      }));
      grid_cells.push(cell);
    }
  }

  page.draw_glyph_grid = () => {
    grid_cells.forEach((cell, i) => {
      const value = glyph_rows[Math.floor(i / 8)][i % 8];
      cell.style.background = rgb_of(value);
      cell.setAttribute(
          'aria-label',
          `row ${Math.floor(i / 8) + 1}, column ${(i % 8) + 1}: ${cell_names[value]}`);
    });
    for (const canvas of document.querySelectorAll('canvas[data-glyph]')) paint_glyph(canvas);
  };

  // A cell missing from short rows, or fewer rows, paints as background.
  function paint_glyph(canvas) {
    const c = canvas.dataset.glyph;
    const rows = canvas.dataset.own ? state.glyphs.get(c) : given_glyph(c);
    if (!rows) return;
    const g = canvas.getContext('2d');
    for (let y = 0; y < 9; ++y) {
      for (let x = 0; x < 8; ++x) {
        const value = rows[y]?.[x];
        g.fillStyle = rgb_of(value in cell_names ? value : '.');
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
  page.load_glyph_editor = () => {
    const c = glyph_char();
    const own = state.glyphs.get(c);
    const given = given_glyph(c);
    glyph_rows = Array.from({length: 9}, (_, y) => (own ?? given)?.[y] ?? '........');
    $('glyph-state').textContent = !c ? '' :
        own                           ? 'its own glyph' :
        faithful.shipped.has(c)       ? 'a glyph shipped beside the font: a click redraws it' :
        given                         ? 'the font\'s glyph: a click redraws it' :
                                        'no glyph yet: a click adds one';
    page.draw_glyph_grid();
  };
  // One character: a second typed or pasted replaces the first, as the field shows one only.
  $('glyph-char').addEventListener('input', page.guard((event) => {
    const typed = [...event.target.value];
    if (typed.length > 1) event.target.value = typed[typed.length - 1];
    page.load_glyph_editor();
  }));
  $('glyph-clear').addEventListener('click', page.guard(() => {
    const c = glyph_char();
    if (!c) return;
    glyph_rows = blank_rows();
    state.glyphs.set(c, [...glyph_rows]);
    page.load_glyph_editor();
    page.list_own_glyphs();
    page.edited();
  }));
  $('glyph-remove').addEventListener('click', page.guard(() => {
    if (!state.glyphs.delete(glyph_char())) return;
    page.load_glyph_editor();
    page.list_own_glyphs();
    page.edited();
  }));

  page.list_own_glyphs = () => {
    const list = $('own-glyphs');
    list.textContent = '';
    for (const c of state.glyphs.keys()) {
      const item = list.appendChild(document.createElement('li'));
      item.appendChild(glyph_canvas(c, true));
      const edit = item.appendChild(document.createElement('button'));
      edit.type = 'button';
      edit.textContent = `Edit '${c}'`;
      edit.addEventListener('click', page.guard(() => {
        $('glyph-char').value = c;
        page.load_glyph_editor();
        grid_cells[0].focus();
      }));
    }
    list_usable_glyphs();
  };

  // Every character the text may use, each with the glyph it is drawn with: the font's, then
  // those shipped beside it, then the page's own for characters that have neither; the page's own
  // drawing in place of the font's or a shipped one.
  function list_usable_glyphs() {
    const list = $('usable-glyphs');
    list.textContent = '';
    const characters = new Set([...faithful.glyphs.keys(), ...faithful.shipped.keys()]);
    for (const c of state.glyphs.keys()) characters.add(c);
    for (const c of characters) {
      const own = state.glyphs.has(c);
      const figure = list.appendChild(document.createElement('figure'));
      figure.appendChild(glyph_canvas(c, own));
      const caption = figure.appendChild(document.createElement('figcaption'));
      caption.textContent = c === ' ' ? '␣' : c;
      figure.dataset.source = own ? 'own' : faithful.glyphs.has(c) ? 'font' : 'shipped';
      figure.title = own                   ? `the board's own glyph for '${c}'` :
          figure.dataset.source === 'font' ? `the font's glyph for '${c}'` :
                                             `the glyph shipped for '${c}'`;
    }
  }
}
