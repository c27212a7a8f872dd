#include "tests/core/music/rad_writer.h"

#include <algorithm>
#include <map>

namespace rad_test {

namespace {

void put_pattern(std::vector<uint8_t>& out, std::vector<Note> notes) {
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.line != b.line ? a.line < b.line : a.channel < b.channel;
  });
  std::map<uint8_t, std::vector<Note>> lines;
  for (const Note& n : notes) lines[n.line].push_back(n);
  size_t line_index = 0;
  for (const auto& [line, entries] : lines) {
    const bool last_line = ++line_index == lines.size();
    out.push_back(static_cast<uint8_t>(line | (last_line ? 0x80 : 0)));
    for (size_t i = 0; i < entries.size(); ++i) {
      const Note& n = entries[i];
      const bool last_channel = i + 1 == entries.size();
      out.push_back(static_cast<uint8_t>(n.channel | (last_channel ? 0x80 : 0)));
      out.push_back(
          static_cast<uint8_t>((n.instrument & 0x10) << 3 | (n.octave & 7) << 4 | (n.note & 15)));
      out.push_back(static_cast<uint8_t>((n.instrument & 15) << 4 | (n.effect & 15)));
      if (n.effect != 0) out.push_back(n.parameter);
    }
  }
}

}  // namespace

std::vector<uint8_t> write_rad(const Song& song) {
  const std::string signature = "RAD by REALiTY!!";
  std::vector<uint8_t> out(signature.begin(), signature.end());
  out.push_back(0x10);
  out.push_back(static_cast<uint8_t>((song.has_description ? 0x80 : 0) |
                                     (song.slow_timer ? 0x40 : 0) | (song.speed & 31)));
  if (song.has_description) {
    out.insert(out.end(), song.description.begin(), song.description.end());
    out.push_back(0);
  }
  for (const auto& [number, bytes] : song.instruments) {
    out.push_back(number);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(song.orders.size()));
  out.insert(out.end(), song.orders.begin(), song.orders.end());
  const size_t offsets_at = out.size();
  out.resize(out.size() + 64, 0);
  for (size_t p = 0; p < song.patterns.size() && p < 32; ++p) {
    if (song.patterns[p].empty()) continue;
    const size_t at = out.size();
    out[offsets_at + 2 * p] = static_cast<uint8_t>(at);
    out[offsets_at + 2 * p + 1] = static_cast<uint8_t>(at >> 8);
    put_pattern(out, song.patterns[p]);
  }
  return out;
}

Instrument test_instrument(uint8_t seed) {
  // Attack fast enough to matter, sustain on, levels loud, a waveform and feedback that differ.
  const auto s = static_cast<uint8_t>(seed * 7);
  return Instrument{static_cast<uint8_t>(0x21 | (s & 0x0e)),
                    static_cast<uint8_t>(0x31 | (s & 6)),
                    static_cast<uint8_t>((s & 0x40) | (seed & 15)),
                    static_cast<uint8_t>(0x80 | (s & 0x1f)),
                    static_cast<uint8_t>(0xf0 | (s & 15)),
                    static_cast<uint8_t>(0xd2 ^ s),
                    static_cast<uint8_t>(0x15 + seed),
                    static_cast<uint8_t>(0x36 ^ s),
                    static_cast<uint8_t>((seed & 7) << 1 | (seed & 1)),
                    static_cast<uint8_t>(seed & 3),
                    static_cast<uint8_t>((seed >> 2) & 3)};
}

}  // namespace rad_test
