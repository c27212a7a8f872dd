// The builder module's calls, for the page's other scripts: the page's fields handed to it and
// back (hosts/builder/page_fields.h), the check, a content file read, and the faithful content
// from the module's own tables. The page writes and reads no TOML itself: the module does, with
// the reader korvel-intro has.
'use strict';

const builder_fields = {
  // Entries of KEY ' ' LENGTH '\n' VALUE '\n', LENGTH the bytes of VALUE in UTF-8.
  write(entries) {
    const encoder = new TextEncoder();
    const parts = [];
    for (const [key, value] of entries) {
      const bytes = encoder.encode(value);
      parts.push(encoder.encode(`${key} ${bytes.length}\n`), bytes, encoder.encode('\n'));
    }
    const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  },

  // The entries the module wrote, as [key, value] pairs.
  read(bytes) {
    const decoder = new TextDecoder();
    const entries = [];
    for (let at = 0; at < bytes.length;) {
      const space = bytes.indexOf(0x20, at);
      const newline = space < 0 ? -1 : bytes.indexOf(0x0A, space);
      const length = newline < 0 ? NaN : Number(decoder.decode(bytes.subarray(space + 1, newline)));
      const end = newline + 1 + length;
      if (!Number.isInteger(length) || end >= bytes.length || bytes[end] !== 0x0A) {
        throw new Error(`the module's fields are malformed at byte ${at}`);
      }
      entries.push([decoder.decode(bytes.subarray(at, space)),
                    decoder.decode(bytes.subarray(newline + 1, end))]);
      at = end + 1;
    }
    return entries;
  },
};

// One instance of the module: the page keeps one for checking and makes a fresh one for each GIF.
function builder_instance(compiled) {
  const m = new WebAssembly.Instance(compiled, {}).exports;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  // A view of the module's memory, taken after the calls that give at and length: a call may
  // grow the memory, which detaches every view of the old buffer, so none is kept across one.
  const bytes = (at, length) => new Uint8Array(m.memory.buffer, at, length);
  const put = (data) => bytes(m.builder_buffer(data.length), data.length).set(data);
  const named = (name, bytes) => {
    const name_bytes = encoder.encode(name);
    const data = new Uint8Array(name_bytes.length + bytes.length);
    data.set(name_bytes);
    data.set(bytes, name_bytes.length);
    put(data);
    return name_bytes.length;
  };
  const reply = () => bytes(m.builder_reply(), m.builder_reply_size());
  const check = (files) => {
    for (const [name, bytes] of files) m.builder_add_file(named(name, bytes));
    return m.builder_check() === 1;
  };
  // The content file the module writes from the page's fields: its text.
  const set_fields = (fields) => {
    put(fields);
    if (!m.builder_set_fields()) throw new Error(decoder.decode(reply()));
    return decoder.decode(reply());
  };
  return {
    m,
    // The TOML text the module writes from the fields, for the page to show or save.
    toml(fields) {
      m.builder_reset();
      return set_fields(fields);
    },
    // The content file written from the fields, with the files beside it, checked: its text and
    // whether it is good.
    check_fields(fields, files) {
      m.builder_reset();
      const toml = set_fields(fields);
      return {toml, good: check(files)};
    },
    // A content file's own text, checked: true when good.
    check_toml(toml_bytes, files) {
      m.builder_reset();
      put(toml_bytes);
      m.builder_set_content();
      return check(files);
    },
    // A content file given to the page, read as korvel-intro reads it: its fields as entries,
    // every key filled in, or the one line korvel-intro refuses it with.
    read_content(name, bytes) {
      const good = m.builder_read_content(named(name, bytes)) === 1;
      return good ? {entries: builder_fields.read(reply().slice())} :
                    {refusal: decoder.decode(reply())};
    },
    // The glyphs shipped beside the intro's font, as a map of character to its rows.
    shipped_glyphs() {
      m.builder_shipped_glyphs();
      const glyphs = new Map();
      let rows = null;
      for (const [key, value] of builder_fields.read(reply().slice())) {
        if (key === 'glyph') glyphs.set(value, rows = []);
        if (key === 'row' && rows) rows.push(value);
      }
      return glyphs;
    },
    piece: (n) => bytes(m.builder_answer(n), m.builder_answer_size(n)).slice(),
  };
}

// The faithful content from the block the module builds of an empty content file: its text,
// colours, the font's glyphs and the end screen as plain text; and the glyphs shipped beside the
// font.
function builder_faithful(checker, characters) {
  checker.check_toml(new Uint8Array(0), []);
  const b = checker.piece(1);
  const latin1 = (bytes) => String.fromCharCode(...bytes);
  const read32 = (at) => (b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24) >>> 0;
  const read16 = (at) => b[at] | b[at + 1] << 8;
  const palette = b.subarray(read32(0), read32(0) + 69);
  const glyph_count = read16(32);
  const font_width = read16(34);
  const charset = latin1(b.subarray(read32(4), read32(4) + glyph_count));
  const font = b.subarray(read32(8), read32(8) + font_width * 9);
  let text_end = read32(12);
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
  const printed = read32(16);
  let printed_end = printed;
  while (b[printed_end] !== 0x24) ++printed_end;
  const rows = latin1(b.subarray(printed + 2, printed_end - 2)).match(/[^]{1,80}/g) ?? [];
  const end_text = '\n' +
      rows.map((row) => [...row].map((c) => characters[c.charCodeAt(0)]).join('').trimEnd() + '\n')
          .join('');
  return {
    end_text,
    scroll_text: latin1(b.subarray(read32(12), text_end)),
    colours: {background: entry(0), face: entry(2), shade: entry(3), stars: entry(6)},
    glyphs,
    shipped: checker.shipped_glyphs(),
  };
}
