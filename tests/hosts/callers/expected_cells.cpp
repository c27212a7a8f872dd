// The cells a caller's terminal should show for each frame of the intro, as the scripted
// caller's tests compare them: the headless run's pictures reduced by the callers' CellReducer to
// the terminal's size as terminal::fit places them, black around the picture.
//
//   expected_cells RENDERING ICE COLUMNS ROWS FRAMES [ESC_FROM ESC_TO]
//
// RENDERING is truecolor or ansi, ICE 0 or 1 (bright backgrounds for ansi). One line for each
// frame 1 to FRAMES of the intro ("F n HASH"), then with ESC_FROM..ESC_TO, for each frame E of
// them and each pass p of the fade after an Esc in E, "E e p HASH": the picture of frame E in the
// DAC of pass p, since the fade only dims the palette. With --cells n instead of the hashes, the
// cells of intro frame n, one row a line.
//
// HASH is FNV-1a (64 bits, hex) of the cells' appearance as text, the same text the scripted
// caller makes of its screen: for each cell row by row, what its upper and lower halves show,
// "H<top>,<bottom>;" for a space or block, "L", "M" or "D<fg>,<bg>;" for the light, medium and
// dark shades of two colours; colours as text colour numbers (ansi) or rrggbb hex (truecolor).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/palette/palette.h"
#include "hosts/callers/cell_reducer.h"
#include "hosts/headless/run.h"
#include "vpc/picture.h"

namespace {

std::string colour_text(uint32_t colour, bool ansi) {
  char text[16];
  std::snprintf(text, sizeof text, ansi ? "%u" : "%06x", static_cast<unsigned>(colour));
  return text;
}

std::string cell_text(const callers::GlyphCell& cell, bool ansi) {
  using namespace callers::glyph;
  uint32_t top = cell.bg, bottom = cell.bg;
  char kind = 'H';
  switch (cell.glyph) {
    case space:
      break;
    case full_block:
      top = bottom = cell.fg;
      break;
    case upper_half:
      top = cell.fg;
      break;
    case lower_half:
      bottom = cell.fg;
      break;
    case light_shade:
    case medium_shade:
    case dark_shade:
      if (cell.fg == cell.bg) break;  // a shade of one colour is that colour
      kind = cell.glyph == light_shade ? 'L' : cell.glyph == medium_shade ? 'M' : 'D';
      top = cell.fg;
      bottom = cell.bg;
      break;
    default:
      kind = '?';
  }
  return kind + colour_text(top, ansi) + "," + colour_text(bottom, ansi) + ";";
}

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct Reduction {
  bool ansi;
  bool ice;
  int columns, rows;
  terminal::Layout layout;
  callers::CellReducer reducer;
  std::vector<callers::GlyphCell> cells;

  // The whole terminal's rows, each as the cells' text.
  std::vector<std::string> rows_of(const uint8_t* indices, const uint8_t* dac) {
    if (ansi) {
      reducer.ansi(indices, dac, ice, cells);
    } else {
      reducer.true_colour(indices, dac, cells);
    }
    callers::GlyphCell black;
    std::vector<std::string> out;
    for (int y = 0; y < rows; ++y) {
      std::string line;
      for (int x = 0; x < columns; ++x) {
        const bool inside = x >= layout.left && x < layout.left + layout.columns &&
                            y >= layout.top && y < layout.top + layout.rows;
        const std::size_t at = static_cast<std::size_t>(y - layout.top) * layout.columns +
                               static_cast<std::size_t>(x - layout.left);
        line += cell_text(inside && at < cells.size() ? cells[at] : black, ansi);
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  uint64_t hash(const uint8_t* indices, const uint8_t* dac) {
    std::string all;
    for (const std::string& row : rows_of(indices, dac)) all += row;
    return fnv1a(all);
  }
};

int usage() {
  std::fputs(
      "usage: expected_cells truecolor|ansi ICE COLUMNS ROWS FRAMES [ESC_FROM ESC_TO | --cells "
      "N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8) return usage();
  const std::string rendering = argv[1];
  if (rendering != "truecolor" && rendering != "ansi") return usage();
  Reduction reduction;
  reduction.ansi = rendering == "ansi";
  reduction.ice = std::atoi(argv[2]) != 0;
  reduction.columns = std::atoi(argv[3]);
  reduction.rows = std::atoi(argv[4]);
  const int frames = std::atoi(argv[5]);
  if (reduction.columns <= 0 || reduction.rows <= 0 || frames <= 0) return usage();
  const bool cells_only = argc == 8 && std::strcmp(argv[6], "--cells") == 0;
  const int from = argc == 8 && !cells_only ? std::atoi(argv[6]) : 0;
  const int to = argc == 8 && !cells_only ? std::atoi(argv[7]) : -1;
  const int cells_of = cells_only ? std::atoi(argv[7]) : 0;
  if (to > frames || (argc == 8 && !cells_only && from < 1)) return usage();
  reduction.layout = terminal::fit(reduction.columns, reduction.rows);
  reduction.reducer.resize(reduction.layout);

  // The whole run once, Esc in the last frame asked for: its pictures, then the fade's DACs.
  std::vector<vpc::Picture> pictures;
  pictures.reserve(static_cast<std::size_t>(frames) + fade_frames);
  headless::Observers observers;
  observers.picture = [&](vpc::Moment, uint32_t) {
    pictures.emplace_back();
    vpc::take_picture(pictures.back());
  };
  headless::Script script;
  script.esc_frame = static_cast<uint32_t>(frames);
  headless::run(script, observers);
  if (pictures.size() != static_cast<std::size_t>(frames) + fade_frames) {
    std::fprintf(stderr, "expected_cells: the run showed %zu pictures, not %d\n", pictures.size(),
                 frames + fade_frames);
    return 1;
  }

  if (cells_only) {
    if (cells_of < 1 || cells_of > frames) return usage();
    const vpc::Picture& picture = pictures[static_cast<std::size_t>(cells_of) - 1];
    for (const std::string& row : reduction.rows_of(picture.indices, picture.dac)) {
      std::printf("%s\n", row.c_str());
    }
    return 0;
  }
  for (int n = 1; n <= frames; ++n) {
    const vpc::Picture& picture = pictures[static_cast<std::size_t>(n) - 1];
    std::printf("F %d %016llx\n", n,
                static_cast<unsigned long long>(reduction.hash(picture.indices, picture.dac)));
  }
  for (int e = from; e >= 1 && e <= to; ++e) {
    for (int pass = 1; pass <= fade_frames; ++pass) {
      const uint8_t* dac = pictures[static_cast<std::size_t>(frames + pass) - 1].dac;
      std::printf("E %d %d %016llx\n", e, pass,
                  static_cast<unsigned long long>(
                      reduction.hash(pictures[static_cast<std::size_t>(e) - 1].indices, dac)));
    }
  }
  return 0;
}
