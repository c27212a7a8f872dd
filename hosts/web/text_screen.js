// The end screen as page text, shared by the intro page and the builder's preview: text memory's
// 80 x 25 cells as runs of coloured code page 437 characters, fitted to the picture's box.
'use strict';

const korvel_text_screen = {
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
      let run_attribute = -1;
      for (let column = 0; column < 80; ++column) {
        const at = (row * 80 + column) * 2;
        const attribute = cells[at + 1];
        const is_cursor = row === cursor >> 8 && column === (cursor & 0xFF);
        if (attribute !== run_attribute || is_cursor) {
          run = element.appendChild(document.createElement('span'));
          run.style.color = colour(pc.korvel_text_colour(attribute & 15));
          run.style.background = colour(pc.korvel_text_colour(attribute >> 4 & background_bits));
          run_attribute = is_cursor ? -1 : attribute;
          if (is_cursor) run.classList.add('cursor');
          if (background_bits === 7 && attribute & 0x80) run.classList.add('blinking');
        }
        run.textContent += characters[cells[at]];
      }
      if (row < 24) element.append('\n');
    }
  },

  // 80 x 25 cells fill a box of width x height CSS pixels, whatever the width of the page's
  // monospace font.
  fit(element, width, height) {
    element.style.fontSize = (height / 25) * 0.8 + 'px';
    element.style.lineHeight = height / 25 + 'px';
    element.style.letterSpacing = '0px';
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(80);
    element.appendChild(probe);
    const spare = width - probe.getBoundingClientRect().width;
    probe.remove();
    element.style.letterSpacing = spare / 80 + 'px';
  },
};
