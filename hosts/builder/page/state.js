// The page's state as plain fields (name, text, four colours, glyphs, end screen, and the title,
// address and FILE_ID.DIZ lines a loaded file gave), handed to the module as its fields and set
// from those the module reads out of a content file.
'use strict';

const builder_colour_keys = [
  ['background', 'Background'], ['face', 'Face (the letters)'], ['shade', 'Shade (their edges)'],
  ['stars', 'Stars (the nearest)']
];

function builder_state(faithful, characters) {
  const cp437_code = new Map(characters.map((c, i) => [c, i]));
  const encoder = new TextEncoder();
  const state = {
    name: 'KORVEL',
    scroll_text: faithful.scroll_text,
    colours: Object.fromEntries(
        builder_colour_keys.map(([key]) => [key, [...faithful.colours[key]]])),
    glyphs: new Map(),  // character -> 9 rows of '.', '#', '+'
    // The typed screen starts as the intro's own.
    end: {kind: 'own', file_name: null, file_bytes: null, typed: faithful.end_text},
    // The tune beside intro.toml, or null for none; its bytes null while a loaded content file
    // names one not yet given.
    music: null,  // {file_name, bytes}
    // No control of their own: kept as a loaded file says them, so that they are not lost.
    title: null,
    address: null,
    file_id: null,  // lines
  };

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

  // The tune beside intro.toml, as [name, bytes], or null.
  function music_file() {
    return state.music ? [state.music.file_name, state.music.bytes] : null;
  }

  // The fields for the module, which writes intro.toml from them.
  function fields() {
    const entries = [['name', state.name], ['scroll_text', state.scroll_text]];
    if (state.title !== null) entries.push(['title', state.title]);
    if (state.address !== null) entries.push(['address', state.address]);
    for (const line of state.file_id || []) entries.push(['file_id_line', line]);
    const end = end_file();
    if (end) entries.push(['end_screen', end[0]]);
    if (state.music) entries.push(['music', state.music.file_name]);
    for (const [key] of builder_colour_keys) entries.push([key, state.colours[key].join(' ')]);
    for (const [c, rows] of state.glyphs) {
      entries.push(['glyph', c]);
      for (const row of rows) entries.push(['row', row]);
    }
    return builder_fields.write(entries);
  }

  // Everything a content file says, from the entries the module read out of it (every key filled
  // in), in place of what the page had: the end screen it names, or null for the intro's own. A
  // tune it names waits for its file.
  function take(entries) {
    const glyphs = new Map();
    let glyph = null;
    let end_screen = null;
    state.title = state.address = state.file_id = null;
    state.music = null;
    for (const [key, value] of entries) {
      if (key === 'name' || key === 'scroll_text' || key === 'title' || key === 'address') {
        state[key] = value;
      } else if (key === 'file_id_line') {
        (state.file_id = state.file_id || []).push(value);
      } else if (key === 'end_screen') {
        end_screen = value;
      } else if (key === 'music') {
        state.music = {file_name: value, bytes: null};
      } else if (key === 'glyph') {
        glyph = [];
        glyphs.set(value, glyph);
      } else if (key === 'row' && glyph) {
        glyph.push(value);
      } else if (builder_colour_keys.some(([k]) => k === key)) {
        state.colours[key] = value.split(' ').map(Number);
      }
    }
    state.glyphs = glyphs;
    return end_screen;
  }

  return {state, end_file, music_file, fields, take};
}
