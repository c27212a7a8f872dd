// The ANSI art reader against Debian's ansilove, which renders the same files to PNG: for every
// fixture, every cell's colours in its picture must be those of the cell's attribute.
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
};

// Each shows what it is named for; see tests/content/ansi/README.md.
const Fixture fixtures[] = {
    {"colours.ans", false},     {"blink.ans", false},   {"blink_ice.ans", true},
    {"moves.ans", false},       {"wrap.ans", false},    {"sauce.ans", false},
    {"end_of_file.ans", false}, {"reverse.ans", false},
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

// Compares one fixture; prints what differs and returns false.
bool compare(const Fixture& fixture, const std::string& directory, const std::string& work) {
  const std::string art = directory + "/" + fixture.name;
  const std::string picture = work + "/" + fixture.name + ".png";
  const std::string command = std::string("ansilove -q -c 80 -f 80x25 ") +
                              (fixture.ice_colours ? "-i " : "") + "-o '" + picture + "' '" + art +
                              "' > /dev/null";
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

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, picture.c_str())) {
    std::printf("%s: %s\n", picture.c_str(), image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::printf("%s: %s\n", picture.c_str(), image.message);
    return false;
  }
  if (image.width != 8 * vpc::text_columns || image.height != 16u * screen.rows_used) {
    std::printf("%s: %u x %u pixels, expected 640 x %d for %d rows\n", fixture.name, image.width,
                image.height, 16 * screen.rows_used, screen.rows_used);
    return false;
  }

  int wrong = 0;
  for (int row = 0; row < screen.rows_used; ++row) {
    for (int column = 0; column < vpc::text_columns; ++column) {
      std::set<Rgb> seen;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const uint8_t* p = &pixels[3 * ((row * 16 + y) * image.width + column * 8 + x)];
          seen.insert(Rgb(p[0]) << 16 | Rgb(p[1]) << 8 | p[2]);
        }
      }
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
  return wrong == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FIXTURE-DIRECTORY\n", argv[0]);
    return 2;
  }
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
    const bool same = compare(fixture, argv[1], work);
    std::printf("%s %s\n", same ? "same:" : "DIFFERS:", fixture.name);
    all = all && same;
  }
  std::filesystem::remove_all(work);
  return all ? 0 : 1;
}
