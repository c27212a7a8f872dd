// What the browser tests compare a board's own page with, from its content file:
//   korvel_web_content_page page CONTENT OUTPUT   the page make::write_page makes of it
//   korvel_web_content_page cells CONTENT         the virtual PC's end screen after Esc in frame 1,
//                                                 as JSON: blink bit, cursor, 2,000 (character,
//                                                 attribute) pairs, the 16 text colours 0xRRGGBB

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "make/page_template.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

int fail(const std::string& why) {
  std::cerr << "korvel_web_content_page: " << why << "\n";
  return 1;
}

std::string cells_json() {
  const vpc::Machine& pc = vpc::machine;
  uint32_t rgb[256];
  vpc::dac_to_rgb(pc.dac, rgb);
  std::string json = "{\"blink\": " + std::string(pc.blink_enabled ? "true" : "false") +
                     ", \"cursor\": [" + std::to_string(pc.cursor_row) + ", " +
                     std::to_string(pc.cursor_column) + "], \"colours\": [";
  for (uint8_t colour = 0; colour < 16; ++colour) {
    json += (colour ? ", " : "") + std::to_string(rgb[vpc::text_colour_entry(colour)]);
  }
  json += "], \"cells\": [";
  for (uint32_t row = 0; row < vpc::text_rows; ++row) {
    for (uint32_t column = 0; column < vpc::text_columns; ++column) {
      const vpc::TextCell& cell = pc.text[row][column];
      json += (row || column ? ", " : "") + std::to_string(cell.character) + ", " +
              std::to_string(cell.attribute);
    }
  }
  return json + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "page" && argc == 4) || (mode == "cells" && argc == 3))) {
    std::cerr << "usage: korvel_web_content_page page CONTENT OUTPUT | cells CONTENT\n";
    return 2;
  }
  content::BuiltTables built;
  std::string error;
  if (!make::load_content_file(argv[2], built, error)) {
    return fail(error);
  }
  if (mode == "page") {
    std::string html;
    if (!make::write_page(built, html, error)) return fail(error);
    std::ofstream out(argv[3], std::ios::binary);
    out << html;
    out.close();
    return out ? 0 : fail(std::string(argv[3]) + ": cannot write");
  }
  intro_table = content::intro_table_of(built);
  headless::Script script;
  script.esc_frame = 1;
  if (headless::run(script) != 0 || !vpc::machine.exited) return fail("the intro did not end");
  std::cout << cells_json();
  return std::cout ? 0 : 1;
}
