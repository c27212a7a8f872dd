# KEYS.COM, run by the DOSBox test right after the intro: prints every keystroke still waiting in
# the BIOS keyboard buffer as four hex digits (scan code, then ASCII) and a space, oldest first,
# taking them out as it goes, so the test sees what the intro left for the next program.

  .code16
  .section .text.start, "ax"
  .globl _start
_start:
next_key:
  movb $0x01, %ah            # INT 16h, 01h: is a keystroke waiting? ZF clear if so
  int $0x16
  jz done
  movb $0x00, %ah            # INT 16h, 00h: take it
  int $0x16
  movw %ax, %bx
  call print_word
  movb $' ', %dl
  movb $0x02, %ah
  int $0x21
  jmp next_key
done:
  movw $0x4C00, %ax
  int $0x21

#include "print_word.inc"

  .section .note.GNU-stack, "", @progbits
