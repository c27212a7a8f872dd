# TIMER.COM, run by the DOSBox music test before and after a board's program: prints INT 8's
# vector (segment and offset, eight hex digits) and, after a space, the highest count PIT
# channel 0 was seen at over a few of its periods (four hex digits), so the test sees that the
# program gave back the vector and the BIOS's divisor of 65536 (counts up to FFFEh; the tune's
# 50 Hz would stop at 5D38h).

  .code16
  .section .text.start, "ax"
  .globl _start
_start:
  xorw %ax, %ax
  movw %ax, %es
  movw %es:0x22, %bx         # the segment, then the offset
  call print_word
  movw %es:0x20, %bx
  call print_word
  movb $' ', %dl
  movb $0x02, %ah
  int $0x21

  xorw %bx, %bx              # the highest count seen
  movw $60000, %si
sample:
  cli
  xorb %al, %al              # latch channel 0
  outb %al, $0x43
  inb $0x40, %al
  movb %al, %cl
  inb $0x40, %al
  movb %al, %ch
  sti
  cmpw %bx, %cx
  jbe lower
  movw %cx, %bx
lower:
  decw %si
  jnz sample
  call print_word
  movw $0x4C00, %ax
  int $0x21

#include "print_word.inc"

  .section .note.GNU-stack, "", @progbits
