#include "content/ansi_art.h"

#include <algorithm>
#include <cstring>

#include "content/art_file.h"
#include "content/quoted.h"
#include "support/text_screen.h"

namespace content {
namespace {

constexpr int columns = vpc::text_columns;
constexpr int rows = vpc::text_rows;
constexpr uint8_t end_of_file = 0x1A;
constexpr uint8_t escape = 0x1B;
// Where ANSI music's notes end: SO, which code page 437 shows as a note.
constexpr uint8_t music_end = 0x0E;
// Far below any row count worth reporting, far above any art that fits: keeps the counting in
// range whatever a file holds.
constexpr int row_limit = 100000;

// ANSI's colour numbers (red 1, blue 4) as the VGA's (blue 1, red 4).
constexpr uint8_t vga_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string counted_rows(size_t n) {
  return std::to_string(n) + (n == 1 ? " other row" : " other rows");
}

// What the rows filled to their last column and followed by a line break do: the cursor has gone
// on to the next row on its own, so the line break leaves that one blank.
std::string blank_rows_said(std::vector<int> full_rows, bool cr_lf) {
  std::sort(full_rows.begin(), full_rows.end());
  full_rows.erase(std::unique(full_rows.begin(), full_rows.end()), full_rows.end());
  const std::string line_break = cr_lf ? "CR LF" : "a line feed";
  const std::string first = "row " + std::to_string(full_rows[0] + 1);
  if (full_rows.size() == 1) {
    return first + " fills all " + std::to_string(columns) + " columns and is followed by " +
           line_break + ", which leaves a blank row as DOS does";
  }
  return first + " and " + counted_rows(full_rows.size() - 1) + " fill all " +
         std::to_string(columns) + " columns and are followed by " + line_break +
         ", which leaves a blank row after each as DOS does";
}

struct Interpreter {
  AnsiScreen& out;
  // The art is UTF-8: its characters of more than one byte are read as code page 437.
  bool utf8 = false;
  // Why the art cannot be shown, found on the way; the rest of it is not read.
  std::string refusal = {};
  int row = 0, column = 0;
  int saved_row = 0, saved_column = 0;
  // The rows below the last drawn one; one past the lowest row drawn on.
  int rows_drawn = 0;
  uint8_t foreground = 7, background = 0;
  bool bright = false, blink = false, reverse = false;
  // The row the cursor has just left by filling its last column, while nothing but a carriage
  // return (carriage_return) and what does not move the cursor comes after it; else -1.
  int full_row = -1;
  bool carriage_return = false;
  // Each such row that a line feed then followed, and whether each of those was CR LF.
  std::vector<int> full_rows = {};
  bool all_cr_lf = true;

  uint8_t attribute() const {
    const uint8_t shown_foreground = reverse ? background : foreground;
    const uint8_t shown_background = reverse ? foreground : background;
    return static_cast<uint8_t>((bright ? 8 : 0) | shown_foreground | shown_background << 4 |
                                (blink ? 0x80 : 0));
  }

  void put(int at_row, int at_column, uint8_t character) {
    rows_drawn = std::max(rows_drawn, at_row + 1);
    if (at_row < rows) out.cells[at_row][at_column] = {character, attribute()};
  }

  // Down a row, past the screen's last if the art goes on there: counted, never shown.
  void line_feed() { row = std::min(row + 1, row_limit); }

  void print(uint8_t character) {
    put(row, column, character);
    full_row = -1;
    if (++column == columns) {
      full_row = row;
      carriage_return = false;
      column = 0;
      line_feed();
    }
  }

  // A move to a column past the last: ANSI.SYS would stop the cursor there and pile the rest of
  // the row into that column and wrap it onto the next, so wider art would show as stripes.
  void refuse_column(int at_row, int one_based_column) {
    refusal = "a cursor move to column " + std::to_string(one_based_column) + " on row " +
              std::to_string(at_row + 1) + ", at most " + std::to_string(columns) +
              " columns fit the screen";
  }

  void select_graphic_rendition(const int* parameters, int count) {
    for (int i = 0; i < count; ++i) {
      const int p = parameters[i];
      if (p == 0) {
        foreground = 7;
        background = 0;
        bright = blink = reverse = false;
      } else if (p == 1) {
        bright = true;
      } else if (p == 5) {
        blink = true;
      } else if (p == 7) {
        reverse = true;
      } else if (p >= 30 && p <= 37) {
        foreground = vga_colour[p - 30];
      } else if (p >= 40 && p <= 47) {
        background = vga_colour[p - 40];
      }
    }
  }

  void control(uint8_t final, const int* parameters, int count) {
    // A missing count is 1 for the moves; "ESC[0A" moves one too, as in ANSI.SYS.
    const int n = std::max(parameters[0], 1);
    const int last_row = std::max(row, rows - 1);
    if (std::strchr("ABCDHfuJ", final) != nullptr) full_row = -1;
    switch (final) {
      case 'A':
        row = std::max(row - n, 0);
        break;
      case 'B':
        row = std::min(row + n, last_row);
        break;
      case 'C':
        if (column + n >= columns) return refuse_column(row, column + n + 1);
        column += n;
        break;
      case 'D':
        column = std::max(column - n, 0);
        break;
      case 'H':
      case 'f':
        row = std::clamp(parameters[0], 1, rows) - 1;
        if (count > 1 && parameters[1] > columns) return refuse_column(row, parameters[1]);
        column = std::clamp(count > 1 ? parameters[1] : 0, 1, columns) - 1;
        break;
      case 's':
        saved_row = row;
        saved_column = column;
        break;
      case 'u':
        row = saved_row;
        column = saved_column;
        break;
      case 'J':
        if (parameters[0] == 2) {
          for (auto& line : out.cells)
            for (auto& cell : line) cell = {' ', attribute()};
          rows_drawn = 0;
          full_rows.clear();
          all_cr_lf = true;
          row = column = 0;
        }
        break;
      case 'K':
        if (parameters[0] == 0)
          for (int c = column; c < columns; ++c) put(row, c, ' ');
        break;
      case 'm':
        select_graphic_rendition(parameters, count);
        break;
      default:
        break;  // what ANSI.SYS does not know, it leaves alone
    }
  }

  std::string where() const {
    return "row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1);
  }

  // ANSI music, "ESC [ M", "ESC [ N" or "ESC [ |" with the notes up to the 0Eh byte, which a BBS
  // caller's terminal plays: nothing of it is shown (ANSI.SYS knows none of it and would print the
  // notes). The notes never hold an ESC, so music that meets one, or the art's end, before its
  // 0Eh is refused rather than taking the art after it for notes. `at` is at the letter.
  size_t music(std::span<const uint8_t> bytes, size_t at) {
    size_t end = at + 1;
    for (; end < bytes.size() && bytes[end] != escape; ++end) {
      if (bytes[end] == music_end) return end + 1;
    }
    const bool escaped = end < bytes.size();
    refusal = "ANSI music (ESC [ " + std::string(1, char(bytes[at])) + ") on " + where() +
              " has no 0Eh to end it before " + (escaped ? "the next ESC" : "the end of the art");
    return bytes.size();
  }

  // The sequence after ESC at bytes[at]; returns where the bytes go on.
  size_t sequence(std::span<const uint8_t> bytes, size_t at) {
    if (at >= bytes.size() || bytes[at] != '[') return at;  // a lone ESC is dropped
    ++at;
    if (at < bytes.size() && (bytes[at] == 'M' || bytes[at] == 'N' || bytes[at] == '|')) {
      return music(bytes, at);
    }
    constexpr int most = 16;
    int parameters[most] = {};
    int count = 1;
    for (; at < bytes.size(); ++at) {
      const uint8_t b = bytes[at];
      if (b >= '0' && b <= '9') {
        int& p = parameters[count - 1];
        p = std::min(p * 10 + (b - '0'), row_limit);
      } else if (b == ';') {
        if (count < most) ++count;
      } else if (b >= 0x40 && b <= 0x7E) {
        control(b, parameters, count);
        return at + 1;
      } else if (b < 0x20) {
        return at;  // a broken sequence: the control byte is the art's again
      }
      // Other bytes ('?', '=', spaces) are private marks and are passed over.
    }
    return at;
  }

  // A character of UTF-8 art at bytes[at], which saved_as_utf8 has checked, as code page 437.
  size_t character(std::span<const uint8_t> bytes, size_t at) {
    char32_t c = 0;
    const int length = utf8_sequence(bytes, at, c);
    if (c == 0xFEFF && at == 0) return at + size_t(length);  // the byte order mark, no character
    uint8_t code;
    if (!support::code_page_437_code(c, code)) {
      const std::string name = named(c);
      refusal = "UTF-8 art with " + name + (name[0] == '\'' ? " (" + code_point(c) + ")" : "") +
                " on " + where() + " (offset " + std::to_string(at) +
                "), which code page 437 has no character for";
      return bytes.size();
    }
    print(code);
    return at + size_t(length);
  }

  void run(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size() && refusal.empty();) {
      const uint8_t b = bytes[at++];
      switch (b) {
        case escape:
          at = sequence(bytes, at);
          break;
        case '\r':
          column = 0;
          carriage_return = true;
          break;
        case '\n':
          if (full_row >= 0) {
            full_rows.push_back(full_row);
            all_cr_lf = all_cr_lf && carriage_return;
            full_row = -1;
          }
          line_feed();
          break;  // down only: DOS's CR LF brings the column back
        case '\b':
          column = std::max(column - 1, 0);
          full_row = -1;
          break;
        case '\t':
          column = std::min((column / 8 + 1) * 8, columns - 1);
          full_row = -1;
          break;
        case 0x07:
          break;  // the bell sounds, shows nothing
        default:
          if (utf8 && b >= 0x80) {
            at = character(bytes, at - 1);
          } else {
            print(b);  // every other byte is a CP437 glyph, control ones too
          }
          break;
      }
    }
  }
};

}  // namespace

bool read_ansi_art(std::span<const uint8_t> bytes, AnsiScreen& out, std::string& error) {
  out.rows_used = 0;
  out.cursor_row = out.cursor_column = 0;
  out.warnings.clear();
  for (auto& line : out.cells)
    for (auto& cell : line) cell = {' ', vpc::default_text_attribute};

  Sauce sauce;
  bytes = without_sauce(bytes, sauce);
  out.title = sauce.title;
  out.author = sauce.author;
  out.group = sauce.group;
  out.ice_colours = sauce.ice_colours;
  if (sauce.width > columns) {
    error = std::to_string(sauce.width) + " columns (as its SAUCE record says), at most " +
            std::to_string(columns) + " fit the screen";
    return false;
  }
  const auto cut = std::find(bytes.begin(), bytes.end(), end_of_file);
  bytes = bytes.first(static_cast<size_t>(cut - bytes.begin()));

  Interpreter interpreter{out, saved_as_utf8(bytes)};
  interpreter.run(bytes);
  if (!interpreter.refusal.empty()) {
    error = interpreter.refusal;
    return false;
  }
  if (interpreter.rows_drawn > rows) {
    error = std::to_string(interpreter.rows_drawn) + " rows, at most " + std::to_string(rows) +
            " fit the screen";
    if (!interpreter.full_rows.empty()) {
      error += "; " + blank_rows_said(interpreter.full_rows, interpreter.all_cr_lf);
    }
    return false;
  }
  // A full last row's line break goes below the screen, where no blank row shows.
  std::erase(interpreter.full_rows, rows - 1);
  if (!interpreter.full_rows.empty()) {
    out.warnings.push_back(blank_rows_said(interpreter.full_rows, interpreter.all_cr_lf));
  }
  out.rows_used = static_cast<uint8_t>(interpreter.rows_drawn);
  out.cursor_row = static_cast<uint8_t>(std::min(interpreter.row, rows - 1));
  out.cursor_column = static_cast<uint8_t>(interpreter.column);
  return true;
}

}  // namespace content
