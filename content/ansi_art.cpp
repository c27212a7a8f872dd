#include "content/ansi_art.h"

#include <algorithm>
#include <cstring>

namespace content {
namespace {

constexpr int columns = vpc::text_columns;
constexpr int rows = vpc::text_rows;
constexpr size_t sauce_size = 128;
constexpr size_t comment_line_size = 64;
constexpr uint8_t end_of_file = 0x1A;
constexpr uint8_t escape = 0x1B;
// Far below any row count worth reporting, far above any art that fits: keeps the counting in
// range whatever a file holds.
constexpr int row_limit = 100000;

// ANSI's colour numbers (red 1, blue 4) as the VGA's (blue 1, red 4).
constexpr uint8_t vga_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string trimmed(const uint8_t* field, size_t size) {
  size_t begin = 0, end = size;
  while (begin < end && (field[begin] == ' ' || field[begin] == 0)) ++begin;
  while (end > begin && (field[end - 1] == ' ' || field[end - 1] == 0)) --end;
  return std::string(reinterpret_cast<const char*>(field + begin), end - begin);
}

// Takes the SAUCE record and its comment block off the end of bytes, filling in what it says.
std::span<const uint8_t> without_sauce(std::span<const uint8_t> bytes, AnsiScreen& out) {
  if (bytes.size() < sauce_size) return bytes;
  const uint8_t* sauce = bytes.data() + bytes.size() - sauce_size;
  if (std::memcmp(sauce, "SAUCE00", 7) != 0) return bytes;
  out.title = trimmed(sauce + 7, 35);
  out.author = trimmed(sauce + 42, 20);
  out.group = trimmed(sauce + 62, 20);
  const uint8_t data_type = sauce[94], file_type = sauce[95];
  const uint8_t comment_lines = sauce[104], flags = sauce[105];
  // The flag means this only for character art in ANSi.
  out.ice_colours = data_type == 1 && file_type == 1 && (flags & 1) != 0;
  size_t end = bytes.size() - sauce_size;
  const size_t comment_size = 5 + comment_line_size * comment_lines;
  if (comment_lines > 0 && end >= comment_size &&
      std::memcmp(bytes.data() + end - comment_size, "COMNT", 5) == 0)
    end -= comment_size;
  return bytes.first(end);
}

struct Interpreter {
  AnsiScreen& out;
  int row = 0, column = 0;
  int saved_row = 0, saved_column = 0;
  // The rows below the last drawn one; one past the lowest row drawn on.
  int rows_drawn = 0;
  uint8_t foreground = 7, background = 0;
  bool bright = false, blink = false, reverse = false;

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
    if (++column == columns) {
      column = 0;
      line_feed();
    }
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
    switch (final) {
      case 'A':
        row = std::max(row - n, 0);
        break;
      case 'B':
        row = std::min(row + n, last_row);
        break;
      case 'C':
        column = std::min(column + n, columns - 1);
        break;
      case 'D':
        column = std::max(column - n, 0);
        break;
      case 'H':
      case 'f':
        row = std::clamp(parameters[0], 1, rows) - 1;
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

  // The sequence after ESC at bytes[at]; returns where the bytes go on.
  size_t sequence(std::span<const uint8_t> bytes, size_t at) {
    if (at >= bytes.size() || bytes[at] != '[') return at;  // a lone ESC is dropped
    ++at;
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

  void run(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const uint8_t b = bytes[at++];
      switch (b) {
        case escape:
          at = sequence(bytes, at);
          break;
        case '\r':
          column = 0;
          break;
        case '\n':
          line_feed();
          break;  // down only: DOS's CR LF brings the column back
        case '\b':
          column = std::max(column - 1, 0);
          break;
        case '\t':
          column = std::min((column / 8 + 1) * 8, columns - 1);
          break;
        case 0x07:
          break;  // the bell sounds, shows nothing
        default:
          print(b);
          break;  // every other byte is a CP437 glyph, control ones too
      }
    }
  }
};

}  // namespace

bool read_ansi_art(std::span<const uint8_t> bytes, AnsiScreen& out, std::string& error) {
  out.rows_used = 0;
  out.cursor_row = out.cursor_column = 0;
  out.ice_colours = false;
  out.title.clear();
  out.author.clear();
  out.group.clear();
  for (auto& line : out.cells)
    for (auto& cell : line) cell = {' ', vpc::default_text_attribute};

  bytes = without_sauce(bytes, out);
  const auto cut = std::find(bytes.begin(), bytes.end(), end_of_file);
  bytes = bytes.first(static_cast<size_t>(cut - bytes.begin()));

  Interpreter interpreter{out};
  interpreter.run(bytes);
  if (interpreter.rows_drawn > rows) {
    error = std::to_string(interpreter.rows_drawn) + " rows, at most " + std::to_string(rows) +
            " fit the screen";
    return false;
  }
  out.rows_used = static_cast<uint8_t>(interpreter.rows_drawn);
  out.cursor_row = static_cast<uint8_t>(std::min(interpreter.row, rows - 1));
  out.cursor_column = static_cast<uint8_t>(interpreter.column);
  return true;
}

}  // namespace content
