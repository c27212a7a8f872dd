// The ANSI art reader against Debian's ansilove, which renders the same files to PNG: for every
// fixture, every cell's colours in its picture must be those of the cell's attribute. Given the
// korvel-intro command as well, the end screen it dumps as end.png for the fixture as a board's
// end screen must show every cell in the colours ansilove gives it (the fonts differ, so only the
// colours in each 8 x 16 cell are compared), the cursor's underline adding its cell's ink, and
// the rows below the art blank. ansilove reads no UTF-8, so a fixture saved as UTF-8 is held
// against ansilove's picture of its twin in code page 437.
//
// ansilove draws in the 8 x 16 font, 80 columns, one 4-bit palette of the 16 text colours in
// ANSI's order (0 black, 1 red (170, 0, 0), ..., 3 brown (170, 85, 0), ..., 8 dark grey
// (85, 85, 85), ..., 15 white); in the VGA's order those are the default text palette's DAC
// values widened from six bits (42 is 170, 21 is 85, 63 is 255), so a cell's attribute gives its
// RGB through vpc::text_colour_entry, vpc::default_text_palette and vpc::widen_six_bits. The
// pixels are compared as RGB, so its order does not matter.
//
// Exits 77, skipped, without ansilove. libpng comes with korvel_support.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "content/ansi_art.h"

namespace {

struct Fixture {
  const char* name;
  bool ice_colours;  // rendered with -i, as the file's SAUCE asks
  // The file ansilove renders, where not the fixture itself: its twin in code page 437.
  const char* ansilove_renders = nullptr;
};

// Each shows what it is named for; see tests/content/ansi/README.md, and for the last,
// tests/fixtures/board/README.md.
const Fixture fixtures[] = {
    {"colours.ans", false},
    {"blink.ans", false},
    {"blink_ice.ans", true},
    {"moves.ans", false},
    {"wrap.ans", false},
    {"sauce.ans", false},
    {"end_of_file.ans", false},
    {"reverse.ans", false},
    {"../../fixtures/board/end.ans", true},
    {"code_page.ans", false},
    {"code_page_utf8.ans", false, "code_page.ans"},
};

using Rgb = uint32_t;

Rgb text_colour(int colour) {
  const uint8_t* dac = vpc::default_text_palette + 3 * vpc::text_colour_entry(colour);
  return Rgb(vpc::widen_six_bits(dac[0])) << 16 | Rgb(vpc::widen_six_bits(dac[1])) << 8 |
         vpc::widen_six_bits(dac[2]);
}

std::string hex(Rgb rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

std::string names(const std::set<Rgb>& colours) {
  std::string text;
  for (Rgb c : colours) text += (text.empty() ? "" : " ") + hex(c);
  return "{" + text + "}";
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool read_rgb(const std::string& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::printf("%s: %s\n", path.c_str(), image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    std::printf("%s: %s\n", path.c_str(), image.message);
    return false;
  }
  out.width = image.width;
  out.height = image.height;
  return true;
}

// The colours in one cell of a picture of 8 x 16 cells.
std::set<Rgb> cell_colours(const Picture& picture, int row, int column) {
  std::set<Rgb> seen;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = &picture.rgb[3 * ((row * 16 + y) * picture.width + column * 8 + x)];
      seen.insert(Rgb(p[0]) << 16 | Rgb(p[1]) << 8 | p[2]);
    }
  }
  return seen;
}

// The fixture as a board's end screen: korvel-intro's end.png against ansilove's picture.
bool compare_end_screen(const std::string& name, const std::string& art,
                        const content::AnsiScreen& screen, const Picture& ansilove,
                        const std::string& intro, const std::string& work) {
  const std::string base = work + "/" + std::filesystem::path(name).stem().string();
  const std::string toml = base + ".toml";
  const std::string dump = base + "-frames";
  // The end screen is named relative to the content file, so the art is copied beside it.
  const std::string copy = base + ".ans";
  std::filesystem::copy_file(art, copy, std::filesystem::copy_options::overwrite_existing);
  std::ofstream(toml) << "end_screen = \"" << std::filesystem::path(copy).filename().string()
                      << "\"\n";
  const std::string command = "'" + intro + "' --headless --intro '" + toml +
                              "' --frames 2 --dump '" + dump + "' > /dev/null";
  Picture end;
  if (std::system(command.c_str()) != 0 || !read_rgb(dump + "/end.png", end)) {
    std::printf("%s: korvel-intro wrote no end.png\n", name.c_str());
    return false;
  }
  if (end.width != 8 * vpc::text_columns || end.height != 16 * vpc::text_rows) {
    std::printf("%s: end.png is %u x %u, not 640 x 400\n", name.c_str(), end.width, end.height);
    return false;
  }
  int wrong = 0;
  for (int row = 0; row < vpc::text_rows; ++row) {
    for (int column = 0; column < vpc::text_columns; ++column) {
      std::set<Rgb> expected{text_colour(0)};
      if (row < screen.rows_used) expected = cell_colours(ansilove, row, column);
      if (row == screen.cursor_row && column == screen.cursor_column) {
        expected.insert(text_colour(screen.cells[row][column].attribute & 15));
      }
      const std::set<Rgb> seen = cell_colours(end, row, column);
      if (seen != expected && ++wrong <= 10) {
        std::printf("%s: end.png row %d column %d: %s, ansilove %s\n", name.c_str(), row + 1,
                    column + 1, names(seen).c_str(), names(expected).c_str());
      }
    }
  }
  if (wrong > 10) std::printf("%s: %d cells of end.png differ\n", name.c_str(), wrong);
  return wrong == 0;
}

// Compares one fixture; prints what differs and returns false.
bool compare(const Fixture& fixture, const std::string& directory, const std::string& work,
             const std::string& intro) {
  const std::string art = directory + "/" + fixture.name;
  const std::string rendered =
      fixture.ansilove_renders ? directory + "/" + fixture.ansilove_renders : art;
  const std::string picture =
      work + "/" + std::filesystem::path(fixture.name).filename().string() + ".png";
  const std::string command = std::string("ansilove -q -c 80 -f 80x25 ") +
                              (fixture.ice_colours ? "-i " : "") + "-o '" + picture + "' '" +
                              rendered + "' > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::printf("%s: ansilove failed\n", fixture.name);
    return false;
  }

  std::ifstream in(art, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  content::AnsiScreen screen;
  std::string error;
  if (bytes.empty() || !content::read_ansi_art(bytes, screen, error)) {
    std::printf("%s: not read: %s\n", fixture.name, error.c_str());
    return false;
  }
  if (screen.ice_colours != fixture.ice_colours) {
    std::printf("%s: iCE colours %d, expected %d\n", fixture.name, screen.ice_colours,
                fixture.ice_colours);
    return false;
  }

  Picture image;
  if (!read_rgb(picture, image)) return false;
  if (image.width != 8 * vpc::text_columns || image.height != 16u * screen.rows_used) {
    std::printf("%s: %u x %u pixels, expected 640 x %d for %d rows\n", fixture.name, image.width,
                image.height, 16 * screen.rows_used, screen.rows_used);
    return false;
  }

  int wrong = 0;
  for (int row = 0; row < screen.rows_used; ++row) {
    for (int column = 0; column < vpc::text_columns; ++column) {
      const std::set<Rgb> seen = cell_colours(image, row, column);
      const vpc::TextCell cell = screen.cells[row][column];
      const Rgb ink = text_colour(cell.attribute & 15);
      const Rgb paper = text_colour((cell.attribute >> 4) & (screen.ice_colours ? 15 : 7));
      // A space is all paper and a full block all ink; every other glyph the fixtures use has both.
      std::set<Rgb> expected;
      if (cell.character != 0xDB) expected.insert(paper);
      if (cell.character != ' ') expected.insert(ink);
      if (seen != expected && ++wrong <= 10) {
        std::printf(
            "%s: row %d column %d, character %02X attribute %02X: ansilove %s, expected %s\n",
            fixture.name, row + 1, column + 1, cell.character, cell.attribute, names(seen).c_str(),
            names(expected).c_str());
      }
    }
  }
  if (wrong > 10) std::printf("%s: %d cells differ\n", fixture.name, wrong);
  if (wrong != 0 || intro.empty()) return wrong == 0;
  return compare_end_screen(fixture.name, art, screen, image, intro, work);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FIXTURE-DIRECTORY [KORVEL-INTRO]\n", argv[0]);
    return 2;
  }
  const std::string intro = argc == 3 ? argv[2] : "";
  if (std::system("command -v ansilove > /dev/null") != 0) {
    std::printf("ansilove is not installed (Debian package ansilove): skipped\n");
    return 77;
  }
  // The pictures go into a directory of this run's own, removed at the end.
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  std::string work = (temporary / "korvel-ansilove-XXXXXX").string();
  if (mkdtemp(work.data()) == nullptr) {
    std::perror(work.c_str());
    return 2;
  }
  bool all = true;
  for (const Fixture& fixture : fixtures) {
    const bool same = compare(fixture, argv[1], work, intro);
    std::printf("%s %s\n", same ? "same:" : "DIFFERS:", fixture.name);
    all = all && same;
  }
  std::filesystem::remove_all(work);
  return all ? 0 : 1;
}
