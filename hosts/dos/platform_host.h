#pragma once

// Graphics memory access for the intro under real DOS. The compiler assumes DS = ES = SS and keeps
// them so; segment A000h is reached through FS, which the start-up code loads and nothing else
// touches.

#include <cstdint>

// The offset goes in as a 32-bit register with its high half clear: compiled 16-bit code
// addresses memory through 32-bit registers, and real mode takes any offset below 64 KB.
inline uint8_t graphics_read(uint16_t offset) {
  uint8_t index;
  asm volatile("movb %%fs:(%1), %0" : "=q"(index) : "r"(uint32_t{offset}));
  return index;
}

inline void graphics_write(uint16_t offset, uint8_t index) {
  asm volatile("movb %1, %%fs:(%0)" : : "r"(uint32_t{offset}), "q"(index));
}

// The band move is the biggest job of every frame: a byte loop costs about a third of a 386's frame
// at DOSBox's default speed. With the source above the destination an ascending double-word move
// reads every byte before it is overwritten, exactly as the byte loop does. MOVS writes through ES
// only, so ES is pointed at A000h for the move and given back at once; the source takes FS.
inline void graphics_copy_ascending(uint16_t to, uint16_t from, uint16_t count) {
  uint32_t dwords = count >> 2;
  uint32_t bytes = count & 3;
  uint32_t destination = to;
  uint32_t source = from;
  asm volatile(
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "popw %%es\n\t"
      "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
      "movl %3, %%ecx\n\t"
      "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
      "popw %%es"
      : "+S"(source), "+D"(destination), "+c"(dwords)
      // A register: a stack slot would be addressed from SP, which the push above has moved.
      : "r"(bytes)
      : "memory");
}
