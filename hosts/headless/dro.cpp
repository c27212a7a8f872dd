/*
 * Turns a list of timed AdLib register writes into a DRO capture, in memory first and then on
 * disk. One pass over the writes gives each register a small code; a second emits pairs of code
 * and value, with delay pairs between them wherever the millisecond clock moves on. The header's
 * place is kept at the front and filled last, when the pair count and length are known.
 */
#include "hosts/headless/dro.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "support/message.h"
#include "support/output_file.h"

namespace headless {
namespace {

void put16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Overwrites bytes already there, low byte first; the vector must reach at + 4 beforehand.
void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool dro_bytes(const std::vector<OplWrite>& writes, uint64_t end_sample,
               std::vector<uint8_t>& bytes, std::string& error) {
  // Codes in the order their registers are first written.
  constexpr uint8_t no_code = 0xFF;
  std::array<uint8_t, 256> code_of;
  code_of.fill(no_code);
  std::vector<uint8_t> codemap;
  for (const OplWrite& write : writes) {
    // A register keeps its first code: writes to 20h, 40h, 20h give codes 0 and 1, and the two
    // delays then take 2 and 3.
    if (code_of[write.reg] != no_code) continue;
    if (codemap.size() == dro::most_registers) {
      error = "the AdLib's writes reach more than " + std::to_string(dro::most_registers) +
              " registers, more than an OPL2 capture can name";
      return false;
    }
    code_of[write.reg] = static_cast<uint8_t>(codemap.size());
    codemap.push_back(write.reg);
  }
  const auto short_delay = static_cast<uint8_t>(codemap.size());
  const auto long_delay = static_cast<uint8_t>(codemap.size() + 1);

  const uint64_t end_ms =
      millisecond_of_sample(std::max(end_sample, writes.empty() ? 0 : writes.back().sample));
  bytes.assign(dro::header_bytes, 0);
  bytes.insert(bytes.end(), codemap.begin(), codemap.end());
  uint64_t pairs = 0;
  auto pair = [&](uint8_t code, uint8_t value) {
    bytes.push_back(code);
    bytes.push_back(value);
    ++pairs;
  };
  uint64_t now_ms = 0;
  auto wait_until = [&](uint64_t ms) {
    // The subtraction is unsigned, so ms must not lie before now_ms; both callers clamp it with
    // std::max.
    uint64_t wait = ms - now_ms;
    now_ms = ms;
    constexpr uint64_t longest = uint64_t{dro::long_delay_unit_ms} * 256;
    // Delay values are stored less one, so 255 stands for 256 units. A wait of three units and 1
    // ms becomes long_delay 2, then short_delay 0.
    for (; wait >= longest; wait -= longest) pair(long_delay, 255);
    if (wait >= dro::long_delay_unit_ms) {
      pair(long_delay, static_cast<uint8_t>(wait / dro::long_delay_unit_ms - 1));
      wait %= dro::long_delay_unit_ms;
    }
    if (wait > 0) pair(short_delay, static_cast<uint8_t>(wait - 1));
  };
  for (const OplWrite& write : writes) {
    // A write never lands before the one ahead of it, even were it stamped so.
    wait_until(std::max(now_ms, millisecond_of_sample(write.sample)));
    pair(code_of[write.reg], write.value);
  }
  // Carries the capture on past the last write to end_sample, so a closing silence or held note
  // keeps its length.
  wait_until(std::max(now_ms, end_ms));

  if (end_ms > std::numeric_limits<uint32_t>::max() ||
      pairs > std::numeric_limits<uint32_t>::max()) {
    error = "the AdLib's writes last longer than a capture can hold";
    return false;
  }
  std::copy(std::begin(dro::signature), std::end(dro::signature), bytes.begin());
  put16(bytes, 8, dro::version_major);
  put16(bytes, 10, dro::version_minor);
  put32(bytes, 12, static_cast<uint32_t>(pairs));
  put32(bytes, 16, static_cast<uint32_t>(end_ms));
  bytes[20] = dro::hardware_opl2;
  bytes[21] = dro::format_interleaved;
  bytes[22] = dro::compression_none;
  bytes[23] = short_delay;
  bytes[24] = long_delay;
  bytes[25] = static_cast<uint8_t>(codemap.size());
  return true;
}

bool write_dro(const std::string& path, const std::vector<OplWrite>& writes, uint64_t end_sample,
               std::string& error) {
  std::vector<uint8_t> bytes;
  // The bytes are complete before the file is created, so writes that cannot be converted never
  // touch the disk.
  if (!dro_bytes(writes, end_sample, bytes, error)) {
    error = "cannot write '" + path + "': " + error;
    return false;
  }
  support::OutputFile file;
  if (!file.create(path, error)) return false;
  if (!file.write(bytes.data(), bytes.size())) {
    error = support::cannot("write", path, errno);
    return false;  // the temporary goes with file
  }
  return file.commit(error);
}

}  // namespace headless
