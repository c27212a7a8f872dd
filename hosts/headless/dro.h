#pragma once

// The AdLib's register writes as a DOSBox raw OPL capture (a .dro, version 2.0), the file DOSBox
// writes when asked to capture the OPL and which players and converters of that time's music
// read: a header, a map from codes to register numbers, then pairs of bytes, each a register
// write (its code, the value) or a delay in milliseconds before the next.
//
// Times come from the chip's own samples: a write at sample s falls at millisecond
// s * 1000 / 49,716, and each delay is the difference of two such times, so that the millisecond
// a write lands on never drifts, however long the run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct OplWrite {
  uint64_t sample;  // the chip's sample number since power on
  uint8_t reg;
  uint8_t value;
};

namespace dro {

// The header's fields.
constexpr char signature[8] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
constexpr uint16_t version_major = 2, version_minor = 0;
constexpr uint8_t hardware_opl2 = 0;
constexpr uint8_t format_interleaved = 0;
constexpr uint8_t compression_none = 0;
constexpr std::size_t header_bytes = 26;  // then the codemap
// A code's top bit picks the second chip of a dual OPL2 or the OPL3's upper bank, which an OPL2
// capture never uses: its codes are below 80h, two of them the delays.
constexpr std::size_t most_registers = 0x80 - 2;
// The short delay's value v waits v + 1 ms; the long delay's, (v + 1) * 256 ms.
constexpr uint32_t short_delay_most_ms = 256;
constexpr uint32_t long_delay_unit_ms = 256;

}  // namespace dro

// The millisecond a sample falls in.
constexpr uint64_t millisecond_of_sample(uint64_t sample) {
  return sample * 1000 / 49716;
}

// The capture of writes (in time order) from power on until end_sample, which the header gives as
// its length, a final delay reaching it. False with a reason where the writes cannot be put into
// one: more different registers than an OPL2 capture has codes, or a run longer than the
// header's 32-bit counts.
bool dro_bytes(const std::vector<OplWrite>& writes, uint64_t end_sample,
               std::vector<uint8_t>& bytes, std::string& error);

// The capture written to path, there whole or not at all; false with a reason that names it.
bool write_dro(const std::string& path, const std::vector<OplWrite>& writes, uint64_t end_sample,
               std::string& error);

}  // namespace headless
