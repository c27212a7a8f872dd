// The AdLib and the music timer on a real PC, for a board's program with a tune: the chip at
// ports 388h and 389h, the tune's ticks from PIT channel 0 through INT 8 (the handler is
// music_timer.S). KORVEL.COM, which has no music, is built without this file.

#include "core/platform/platform.h"
#include "hosts/dos/ports.h"

// Shared with music_timer.S.
extern "C" {
// The tick, and the divisor channel 0 runs at (65536 for the BIOS's own rate).
using MusicTick = void (*)();
constinit MusicTick dos_music_tick = nullptr;
constinit uint32_t dos_music_divisor = 0;
// PIT clocks since the BIOS's handler was last called.
constinit uint32_t dos_music_clock = 0;
// While the timer runs, the BIOS's INT 8 vector (offset, then segment); otherwise ours.
constinit uint32_t dos_int8_vector = 0;
void dos_music_int8();
void dos_swap_int8();
}

namespace {

constexpr uint16_t opl_address = 0x388;  // reads give the status
constexpr uint16_t opl_data = 0x389;
constexpr uint16_t pit_channel_0 = 0x40;
constexpr uint16_t pit_control = 0x43;
// Channel 0, low byte then high byte, binary: mode 2 (rate generator) for the tune's rate, and
// the BIOS's own mode 3 with 0 (65536) to give it back.
constexpr uint8_t pit_rate_generator = 0x34;
constexpr uint8_t pit_square_wave = 0x36;
constexpr uint8_t pit_latch_channel_0 = 0x00;

constinit bool timer_hooked = false;

// The interrupt flag as it was, and interrupts off.
inline uint32_t save_and_disable_interrupts() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}

inline void restore_interrupts(uint32_t flags) {
  asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}

inline uint16_t code_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void program_channel_0(uint8_t mode, uint32_t divisor) {
  out_port(pit_control, mode);
  out_port(pit_channel_0, static_cast<uint8_t>(divisor));
  out_port(pit_channel_0, static_cast<uint8_t>(divisor >> 8));  // 65536 goes in as 0
}

uint16_t channel_0_count() {
  out_port(pit_control, pit_latch_channel_0);
  uint8_t low = in_port(pit_channel_0);
  return static_cast<uint16_t>(in_port(pit_channel_0) << 8 | low);
}

// At least 160 us by channel 0's count, whichever mode the BIOS left it in: 384 steps are 320 us
// in mode 2 and 160 us in mode 3, which counts in twos. The count wraps within the wait, so the
// difference is taken in 16 bits. A PIT that does not count ends the wait after a bounded loop.
void wait_160_us() {
  const uint16_t start = channel_0_count();
  for (uint32_t guard = 0; guard < 100000; ++guard) {
    if (static_cast<uint16_t>(start - channel_0_count()) >= 384) return;
  }
}

}  // namespace

void opl_write(uint8_t reg, uint8_t value) {
  // The chip needs 3.3 us after the register's number and 23 us after its value; reading the
  // status port takes about as long everywhere, which is how programs of the time waited.
  out_port(opl_address, reg);
  for (int i = 0; i < 6; ++i) in_port(opl_address);
  out_port(opl_data, value);
  for (int i = 0; i < 35; ++i) in_port(opl_address);
}

bool adlib_detect() {
  constexpr uint8_t timer_control = 0x04, timer_1 = 0x02;
  constexpr uint8_t reset_timers = 0x60, reset_flags = 0x80, start_timer_1 = 0x21;
  constexpr uint8_t flags = 0xE0, timer_1_overflowed = 0xC0;
  opl_write(timer_control, reset_timers);
  opl_write(timer_control, reset_flags);
  const uint8_t before = in_port(opl_address);
  opl_write(timer_1, 0xFF);
  opl_write(timer_control, start_timer_1);
  wait_160_us();
  const uint8_t after = in_port(opl_address);
  opl_write(timer_control, reset_timers);
  opl_write(timer_control, reset_flags);
  // Without a chip the bus reads FFh, which has both flags set before the timer ran.
  return (before & flags) == 0 && (after & flags) == timer_1_overflowed;
}

void start_music_timer(uint16_t ticks_per_second_x10, void (*tick)()) {
  if (timer_hooked) return;
  const uint32_t interrupts = save_and_disable_interrupts();
  dos_music_tick = tick;
  dos_music_divisor = pit_divisor(ticks_per_second_x10);
  dos_music_clock = 0;
  dos_int8_vector = uint32_t{code_segment()} << 16 |
                    static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_music_int8));
  dos_swap_int8();
  // At the BIOS's own rate the PIT stays as it is and every tick goes on to the BIOS.
  if (dos_music_divisor != 65536) program_channel_0(pit_rate_generator, dos_music_divisor);
  timer_hooked = true;
  restore_interrupts(interrupts);
}

void stop_music_timer() {
  if (!timer_hooked) return;
  const uint32_t interrupts = save_and_disable_interrupts();
  program_channel_0(pit_square_wave, 65536);
  dos_swap_int8();
  timer_hooked = false;
  restore_interrupts(interrupts);
}
