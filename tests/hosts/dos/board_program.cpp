// For the DOSBox test of a board's program: writes the program make::write_dos_program makes from
// a content file, and the text screen the virtual PC ends on with the same content, in the form
// SCREEN.COM writes it from a PC: 4,000 bytes of cells, the cursor's row and column, and 1 if
// the blink bit is set.
//
// Usage: korvel_dos_board_program CONTENT_FILE PROGRAM.COM SCREEN.BIN

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "hosts/headless/run.h"
#include "make/com_template.h"
#include "make/load_content.h"
#include "vpc/virtual_pc.h"

namespace {

bool write_file(const char* path, const void* bytes, size_t count) {
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char*>(bytes), std::streamsize(count));
  return bool(file.flush());
}

int fail(const std::string& message) {
  std::fprintf(stderr, "korvel_dos_board_program: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: korvel_dos_board_program CONTENT_FILE PROGRAM.COM SCREEN.BIN");
  content::BuiltTables built;
  std::string error;
  if (!make::load_content_file(argv[1], built, error)) {
    return fail(error);
  }
  std::vector<uint8_t> com;
  if (!make::write_dos_program(built, com, error)) return fail(error);
  if (!write_file(argv[2], com.data(), com.size()))
    return fail(std::string("cannot write ") + argv[2]);

  intro_table = content::intro_table_of(built);
  headless::Script script;
  script.esc_frame = 1;
  if (headless::run(script) != 0) return fail("the intro did not end with code 0");
  const vpc::Machine& pc = vpc::machine;
  static_assert(sizeof pc.text == 4000);
  std::vector<uint8_t> screen(reinterpret_cast<const uint8_t*>(pc.text),
                              reinterpret_cast<const uint8_t*>(pc.text) + sizeof pc.text);
  screen.push_back(pc.cursor_row);
  screen.push_back(pc.cursor_column);
  screen.push_back(pc.blink_enabled ? 1 : 0);
  if (!write_file(argv[3], screen.data(), screen.size())) {
    return fail(std::string("cannot write ") + argv[3]);
  }
  return 0;
}
