// The end screen as page text, shared by the intro page and the builder's preview: text memory's
// 80 x 25 cells as runs of coloured code page 437 characters, fitted to the picture's box.
'use strict';

const korvel_text_screen = {
  // Each run is a box of a row's height, so that the rows touch as on the VGA: its background
  // fills the row whatever the font's own line height, and the font is sized for its box-drawing
  // characters to reach the row's edges (see fit). It reaches a device pixel into the next row,
  // which is drawn over it, without moving it: rows fall between device pixels, and two edges
  // shaded there would let the page's black show through.
  run_style: 'display: inline-block; vertical-align: top; ' +
      'height: calc(var(--korvel-row-height) + var(--korvel-device-pixel)); ' +
      'margin-bottom: calc(-1 * var(--korvel-device-pixel))',

  // The block characters, which a font draws to its own ascent and descent, meeting a row's
  // edges only to within a device pixel or two: painted under the character as well, exactly to
  // the cell's edges. A full block's cell is its ink (its colour and its paper would blend at an
  // edge between device pixels).
  blocks: {
    0xDB: null,
    0xDC: (ink) => `linear-gradient(transparent 50%, ${ink} 50%)`,
    0xDD: (ink) => `linear-gradient(to right, ${ink} 50%, transparent 50%)`,
    0xDE: (ink) => `linear-gradient(to right, transparent 50%, ${ink} 50%)`,
    0xDF: (ink) => `linear-gradient(${ink} 50%, transparent 50%)`,
  },

  // Attribute bit 7 is a bright background when the blink bit is off; when it is on, the
  // character blinks, shown for 32 frames and hidden for 32, as the other hosts show it.
  draw(element, pc, characters) {
    const colour = (rgb) => '#' + rgb.toString(16).padStart(6, '0');
    const cells = new Uint8Array(pc.memory.buffer, pc.korvel_text_cells(), 80 * 25 * 2);
    const cursor = pc.korvel_cursor();
    const background_bits = pc.korvel_blink_enabled() ? 7 : 15;
    element.textContent = '';
    element.style.background = colour(pc.korvel_text_colour(0));
    for (let row = 0; row < 25; ++row) {
      let run = null;
      let run_key = -1;
      for (let column = 0; column < 80; ++column) {
        const at = (row * 80 + column) * 2;
        const attribute = cells[at + 1];
        const is_cursor = row === cursor >> 8 && column === (cursor & 0xFF);
        const blinking = background_bits === 7 && (attribute & 0x80) !== 0;
        // A blinking block stays a character, which the blinking hides.
        const block = blinking ? undefined : this.blocks[cells[at]];
        const is_block = block !== undefined;
        // A run of one attribute, and of blocks of one kind or of other characters.
        const key = attribute | (is_block ? cells[at] << 8 : 0);
        if (key !== run_key || is_cursor) {
          run = element.appendChild(document.createElement('span'));
          run.style.cssText = this.run_style;
          const ink = colour(pc.korvel_text_colour(attribute & 15));
          run.style.color = ink;
          const paper = colour(pc.korvel_text_colour(attribute >> 4 & background_bits));
          run.style.background = block === null ? ink : paper;
          if (block) run.style.backgroundImage = block(ink);
          run_key = is_cursor ? -1 : key;
          if (is_cursor) run.classList.add('cursor');
          if (blinking) run.classList.add('blinking');
        }
        run.textContent += characters[cells[at]];
      }
      if (row < 24) element.append('\n');
    }
  },

  // 80 x 25 cells fill a box of width x height CSS pixels, whatever the page's monospace font:
  // its ascent and descent, the extent of its box-drawing characters, two device pixels more
  // than a row (rows fall between device pixels, and a font's own rounding and hinting move its
  // lines by about one), its characters spaced to fill the width.
  fit(element, width, height) {
    const row = height / 25;
    const device_pixel = 1 / (window.devicePixelRatio || 1);
    element.style.setProperty('--korvel-row-height', row + 'px');
    element.style.setProperty('--korvel-device-pixel', device_pixel + 'px');
    element.style.lineHeight = row + 'px';
    element.style.letterSpacing = '0px';
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(80);
    element.appendChild(probe);
    // Measured at a large size, where the rounding of ascent and descent to pixels is small.
    const reference_px = 1000;
    element.style.fontSize = reference_px + 'px';
    const extent = probe.getBoundingClientRect().height / reference_px;
    element.style.fontSize = (row + 2 * device_pixel) / extent + 'px';
    const spare = width - probe.getBoundingClientRect().width;
    probe.remove();
    element.style.letterSpacing = spare / 80 + 'px';
  },
};
