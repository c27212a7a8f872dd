#include "content/built_tables.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "content/ansi_art.h"
#include "content/code_page.h"
#include "content/extra_glyph_art.h"
#include "content/quoted.h"
#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/glyph_art.h"
#include "core/scroller/scroller.h"
#include "vpc/virtual_pc.h"

std::array<uint8_t, start_palette_bytes> content_start_palette(const ContentFile& content) {
  std::array<uint8_t, start_palette_bytes> palette;
  std::copy(start_palette, start_palette + start_palette_bytes, palette.begin());
  auto put = [&](int entry, const Colour& colour) {
    for (int i = 0; i < 3; ++i) palette[entry * 3 + i] = colour[i];
  };
  if (content.background) put(font_background, *content.background);
  if (content.face) put(font_face, *content.face);
  if (content.shade) put(font_shade, *content.shade);
  if (content.stars) {
    for (int k = 1; k <= star_ramp_greys; ++k) {
      Colour star;
      for (int i = 0; i < 3; ++i) star[i] = uint8_t((*content.stars)[i] * (16 - k) / 15);
      put(brightest_star_entry - 1 + k, star);
    }
  }
  return palette;
}

namespace content {
namespace {

constexpr uint8_t plain_attribute = vpc::default_text_attribute;
// Printed, rows 1 to n leave the cursor on row n + 2 after the closing CR LF (see below); more
// rows than this would scroll the screen and lose the first.
constexpr size_t most_printed_rows = vpc::text_rows - 2;

uint8_t pixel_value(char art) {
  return art == '#' ? font_face : art == '+' ? font_shade : font_background;
}

// Where each glyph comes from: the faithful 39 in their order, redrawn where the file draws
// them, then every other character the text uses, in byte order, the file's own drawing first.
void build_font(const ContentFile& content, BuiltTables& out) {
  std::map<GlyphCharacter, const GlyphRows*> own;
  for (const auto& [character, rows] : content.glyphs) own[character] = &rows;
  std::vector<std::array<std::string, 9>> glyphs;
  auto add = [&](GlyphCharacter character, const char* const* art) {
    std::array<std::string, 9> rows;
    auto drawn = own.find(character);
    for (size_t r = 0; r < 9; ++r) rows[r] = drawn != own.end() ? (*drawn->second)[r] : art[r];
    out.charset += char(character);
    glyphs.push_back(rows);
  };
  for (const GlyphArt& glyph : glyph_art) add(GlyphCharacter(glyph.character), glyph.rows);

  std::vector<bool> used(256, false);
  for (char c : out.scroll_text) used[static_cast<unsigned char>(c)] = true;
  for (unsigned c = 1; c < 256; ++c) {
    if (!used[c] || out.charset.find(char(c)) != std::string::npos) continue;
    const char* const* art = nullptr;
    for (const GlyphArt& extra : extra_glyph_art) {
      if (GlyphCharacter(extra.character) == c) art = extra.rows;
    }
    static const char* const blank[9] = {"........", "........", "........", "........", "........",
                                         "........", "........", "........", "........"};
    // The reader has made sure every character has a glyph, its own or a shipped one.
    add(GlyphCharacter(c), art ? art : blank);
  }

  out.font_width = uint16_t(std::max<size_t>(font_width, glyphs.size() * glyph_width));
  out.font_image.assign(size_t(out.font_width) * font_height, font_background);
  for (size_t g = 0; g < glyphs.size(); ++g) {
    for (size_t r = 0; r < font_height; ++r) {
      for (size_t c = 0; c < glyph_width; ++c) {
        out.font_image[r * out.font_width + g * glyph_width + c] = pixel_value(glyphs[g][r][c]);
      }
    }
  }
}

// Plain text as the faithful screen is printed: a CR LF for each empty row above the first line,
// then every row padded to 80 columns (the screen's own wrap starts the next), then a closing
// CR LF. Text too tall to print so without scrolling is written into text memory instead.
void build_text_screen(std::string_view text, BuiltTables& out) {
  std::vector<std::string_view> lines = plain_text_rows(text);
  if (lines.size() <= most_printed_rows) {
    size_t row = 0;
    for (; row < lines.size() && lines[row].empty(); ++row) out.end_text += "\r\n";
    for (; row < lines.size(); ++row) {
      out.end_text += lines[row];
      out.end_text.append(vpc::text_columns - lines[row].size(), ' ');
    }
    out.end_text += "\r\n$";
    return;
  }
  out.end_cells.clear();
  for (std::string_view line : lines) {
    for (size_t column = 0; column < vpc::text_columns; ++column) {
      out.end_cells.push_back(column < line.size() ? uint8_t(line[column]) : uint8_t(' '));
      out.end_cells.push_back(plain_attribute);
    }
  }
  out.cursor_row = uint8_t(std::min<size_t>(lines.size(), vpc::text_rows - 1));
}

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

}  // namespace

ExtraGlyphs shipped_extra_glyphs() {
  ExtraGlyphs characters;
  for (const GlyphArt& glyph : extra_glyph_art) characters.insert(GlyphCharacter(glyph.character));
  return characters;
}

bool build_tables(const ContentFile& content, BuiltTables& out, std::string& error) {
  BuiltTables built;
  built.name = content.name;
  built.start_palette = content_start_palette(content);
  if (content.scroll_text) {
    for (char c : *content.scroll_text) {
      built.scroll_text += char(glyph_character(content, GlyphCharacter(c)));
    }
  } else {
    built.scroll_text = scroll_text;
  }
  built.scroll_text += '\0';
  build_font(content, built);

  if (!content.end_screen) {
    built.end_text.assign(end_text.bytes, end_text_length);
  } else if (content.end_screen->kind == EndScreenKind::plain_text) {
    build_text_screen(content.end_screen->bytes, built);
  } else {
    const std::string& bytes = content.end_screen->bytes;
    AnsiScreen screen;
    std::string why;
    if (!read_ansi_art({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, screen,
                       why)) {
      error = content.end_screen->where + "end_screen: " + quoted(content.end_screen->path) + ": " +
              why;
      return false;
    }
    for (uint8_t row = 0; row < screen.rows_used; ++row) {
      for (const vpc::TextCell& cell : screen.cells[row]) {
        built.end_cells.push_back(cell.character);
        built.end_cells.push_back(cell.attribute);
      }
    }
    built.cursor_row = screen.cursor_row;
    built.cursor_column = screen.cursor_column;
    built.bright_backgrounds = screen.ice_colours;
    built.sauce_title = trimmed(screen.title);
    built.author = trimmed(screen.author);
    built.group = trimmed(screen.group);
    for (const std::string& warning : screen.warnings) {
      built.warnings.push_back(content.end_screen->path + ": " + warning);
    }
  }
  if (content.music) built.music = content.music->bytes;
  built.title = board_title(content, built.sauce_title);
  built.address = content.address.value_or("");
  built.file_id = content.file_id.value_or(std::vector<std::string>());
  out = std::move(built);
  return true;
}

std::string title_of_name(const std::string& name) {
  return name == ContentFile{}.name ? faithful_title : name;
}

std::string board_title(const ContentFile& content, std::string_view sauce_title) {
  // A title of spaces says nothing; the next one is taken.
  std::string title = one_line(content.title.value_or(""));
  if (!title.empty()) return title;
  title = one_line(sauce_title);
  if (title.size() > longest_title) title.resize(longest_title);
  // Cutting may leave a space at the end.
  title = one_line(title);
  return title.empty() ? title_of_name(content.name) : title;
}

std::string title_text(const BuiltTables& built) {
  return code_page_437_as_utf8(built.title);
}

IntroTable intro_table_of(const BuiltTables& built) {
  IntroTable c{};
  c.start_palette = built.start_palette.data();
  c.charset = built.charset.data();
  c.font_image = built.font_image.data();
  c.scroll_text = built.scroll_text.data();
  c.end_text = built.end_text.empty() ? nullptr : built.end_text.data();
  c.end_cells = {built.end_cells.data(), uint16_t(built.end_cells.size() / 2), built.cursor_row,
                 built.cursor_column, uint8_t(built.bright_backgrounds ? 1 : 0)};
  c.glyph_count = uint16_t(built.charset.size());
  c.font_width = built.font_width;
  return c;
}

std::vector<uint8_t> content_block(const BuiltTables& built, uint32_t base) {
  std::vector<uint8_t> block(intro_table_bytes, 0);
  auto put16 = [&](size_t at, uint32_t value) {
    block[at] = uint8_t(value);
    block[at + 1] = uint8_t(value >> 8);
  };
  auto put32 = [&](size_t at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
  };
  // Each part goes after the last; its pointer is put into the table at `at`.
  auto part = [&](size_t at, const void* bytes, size_t count) {
    put32(at, base + uint32_t(block.size()));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    block.insert(block.end(), p, p + count);
  };
  part(0, built.start_palette.data(), built.start_palette.size());
  part(4, built.charset.data(), built.charset.size());
  part(8, built.font_image.data(), built.font_image.size());
  part(12, built.scroll_text.data(), built.scroll_text.size());
  if (!built.end_text.empty()) {
    part(16, built.end_text.data(), built.end_text.size());
  } else {
    part(20, built.end_cells.data(), built.end_cells.size());
    put16(24, uint32_t(built.end_cells.size() / 2));
    block[26] = built.cursor_row;
    block[27] = built.cursor_column;
    block[28] = built.bright_backgrounds ? 1 : 0;
  }
  put16(32, uint32_t(built.charset.size()));
  put16(34, built.font_width);
  return block;
}

}  // namespace content
