// What the tmux tests cannot work out in a shell script:
//   korvel_term_test_helper band FRAME
//     the colours of the scroller's band (rows 90 to 98) in one headless frame, one per line, as
//     the terminal host sends them in 24-bit colour ("R;G;B") and as the nearest entry of the
//     256-colour palette
//   korvel_term_test_helper visible < capture
//     the colours a person sees in each row of `tmux capture-pane -e -p` output, one "ROW COLOUR"
//     per line: the background of every cell, the foreground only where a block character shows
//     it (a space's foreground is invisible and says nothing)
//   korvel_term_test_helper end_text
//     the end screen as the terminal host prints it after the intro: the headless run's text
//     screen as lines of text

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hosts/headless/run.h"
#include "hosts/terminal/colour.h"
#include "support/text_screen.h"
#include "vpc/picture.h"

namespace {

int band(uint32_t frame) {
  std::set<std::tuple<int, int, int>> colours;
  headless::Observers observers;
  observers.picture = [&](vpc::Moment, uint32_t number) {
    if (number != frame) return;
    uint32_t rgb[256];
    vpc::dac_to_rgb(vpc::machine.dac, rgb);
    for (int row = 90; row <= 98; ++row) {
      for (int column = 0; column < 320; ++column) {
        const uint32_t c = rgb[vpc::machine.graphics_memory[row * 320 + column]];
        colours.insert({int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)});
      }
    }
  };
  headless::run({frame, {}}, observers);
  for (auto [r, g, b] : colours) {
    terminal::Rgb c{uint8_t(r), uint8_t(g), uint8_t(b)};
    std::printf("%d;%d;%d %d\n", r, g, b, terminal::xterm_index(c));
  }
  return colours.empty() ? 1 : 0;
}

// One SGR sequence's parameters applied to the colours; "default" for the terminal's own.
void apply_sgr(const std::string& parameters, std::string& fg, std::string& bg) {
  std::vector<std::string> p;
  std::stringstream in(parameters);
  for (std::string item; std::getline(in, item, ';');) p.push_back(item);
  if (p.empty()) p.push_back("0");
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == "0" || p[i].empty()) {
      fg = bg = "default";
    } else if (p[i] == "39") {
      fg = "default";
    } else if (p[i] == "49") {
      bg = "default";
    } else if ((p[i] == "38" || p[i] == "48") && i + 1 < p.size()) {
      std::string& target = p[i] == "38" ? fg : bg;
      if (p[i + 1] == "5" && i + 2 < p.size()) {
        target = p[i + 2];
        i += 2;
      } else if (p[i + 1] == "2" && i + 4 < p.size()) {
        target = p[i + 2] + ";" + p[i + 3] + ";" + p[i + 4];
        i += 4;
      }
    }
  }
}

int visible() {
  std::string fg = "default", bg = "default";
  std::set<std::pair<int, std::string>> seen;
  std::string line;
  for (int row = 0; std::getline(std::cin, line); ++row) {
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
        if (end < line.size() && line[end] == 'm')
          apply_sgr(line.substr(i + 2, end - i - 2), fg, bg);
        i = end + 1;
        continue;
      }
      std::string_view rest(line.data() + i, line.size() - i);
      std::size_t length = (static_cast<unsigned char>(line[i]) >= 0xC0) ? 3 : 1;
      bool block = rest.starts_with("\xE2\x96\x80") || rest.starts_with("\xE2\x96\x84");
      bool full = rest.starts_with("\xE2\x96\x88");
      if (!full) seen.insert({row, bg});
      if (block || full || line[i] != ' ') seen.insert({row, fg});
      i += length;
    }
  }
  for (const auto& [row, colour] : seen) std::printf("%d %s\n", row, colour.c_str());
  return 0;
}

int end_text() {
  headless::run({5, {}}, {});
  std::fputs(support::screen_as_text(vpc::machine).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "band") == 0) {
    return band(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  }
  if (argc == 2 && std::strcmp(argv[1], "visible") == 0) return visible();
  if (argc == 2 && std::strcmp(argv[1], "end_text") == 0) return end_text();
  std::fputs("usage: korvel_term_test_helper band FRAME | visible < capture | end_text\n", stderr);
  return 2;
}
