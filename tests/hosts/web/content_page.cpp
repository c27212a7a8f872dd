// What the browser tests compare a board's own page with, from its content file:
//   korvel_web_content_page page CONTENT OUTPUT   the page make::write_page makes of it
//   korvel_web_content_page cells CONTENT         the virtual PC's end screen after Esc in frame 1,
//                                                 as JSON: blink bit, cursor, 2,000 (character,
//                                                 attribute) pairs, the 16 text colours 0xRRGGBB
//   korvel_web_content_page samples CONTENT COUNT OUTPUT
//                                                 the first COUNT samples of its tune as the
//                                                 virtual PC's AdLib makes them through
//                                                 vpc::SoundTrack (mono int16 little-endian at
//                                                 49,716 Hz), and on standard output the sample
//                                                 each of the first 1,000 retraces starts at

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "content/built_tables.h"
#include "core/intro/intro.h"
#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "core/runtime/sequence.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "make/page_template.h"
#include "vpc/picture.h"
#include "vpc/sound_track.h"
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

vpc::SoundTrack track;
std::string samples;

void keep_samples(void*, const int16_t* block, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    samples += char(block[i] & 0xFF);
    samples += char(uint16_t(block[i]) >> 8);
  }
}

void keep_opl_write(void*, uint64_t sample, uint8_t reg, uint8_t value) {
  track.write(sample, reg, value);
}

// The intro run as the page's module runs it, a retrace at a time, its sound made after each.
int write_samples(const content::BuiltTables& built, uint64_t count, const char* path) {
  intro_table = content::intro_table_of(built);
  intro_music = {reinterpret_cast<const uint8_t*>(built.music.data()),
                 uint32_t(built.music.size())};
  vpc::Hooks hooks;
  hooks.opl_write = &keep_opl_write;
  track.start(&keep_samples, nullptr);
  vpc::power_on(hooks);
  start_intro();
  bool running = resume_sequence();
  while (running && track.samples_made() < count) {
    vpc::retrace();
    running = resume_sequence();
    track.run_to(vpc::sample_of_retrace(vpc::machine.retraces));
  }
  track.run_to(count);
  samples.resize(count * 2);
  std::ofstream out(path, std::ios::binary);
  out << samples;
  out.close();
  if (!out) return fail(std::string(path) + ": cannot write");
  std::string json = "[";
  for (uint64_t retrace = 0; retrace < 1000; ++retrace) {
    json += (retrace ? ", " : "") + std::to_string(vpc::sample_of_retrace(retrace));
  }
  std::cout << json << "]\n";
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "page" && argc == 4) || (mode == "cells" && argc == 3) ||
        (mode == "samples" && argc == 5))) {
    std::cerr << "usage: korvel_web_content_page page CONTENT OUTPUT | cells CONTENT | samples "
                 "CONTENT COUNT OUTPUT\n";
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
  if (mode == "samples") return write_samples(built, std::stoull(argv[3]), argv[4]);
  intro_table = content::intro_table_of(built);
  headless::Script script;
  script.esc_frame = 1;
  if (headless::run(script) != 0 || !vpc::machine.exited) return fail("the intro did not end");
  std::cout << cells_json();
  return std::cout ? 0 : 1;
}
