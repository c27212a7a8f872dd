# A board's tune on the PIT: INT 8's handler while the music timer runs (music_platform.cpp sets
# it up). It comes with interrupts disabled from any code at all, the BIOS's included, so it
# trusts none of the interrupted code's registers: its own stack and segments, every 32-bit
# register kept, DF cleared for the compiled code. The BIOS clock's own handler still gets one
# call for each 65,536 PIT clocks that have gone by, so that the time of day keeps its pace;
# the ticks in between are acknowledged here.

  .code16

  .section .text.dos_music_int8, "ax"
  .globl dos_music_int8
dos_music_int8:
  pushw %ds
  pushw %es
  pushal
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ss, saved_ss
  movl %esp, saved_esp
  movw %ax, %ss
  movl $tick_stack_top, %esp
  cld
  calll *dos_music_tick
  # MOV to SS holds interrupts off for the next instruction; they are off anyway.
  movw saved_ss, %ss
  movl saved_esp, %esp
  movl dos_music_divisor, %eax
  addl %eax, dos_music_clock
  cmpl $0x10000, dos_music_clock
  jae 1f
  movb $0x20, %al  # end of interrupt, to the master PIC
  outb %al, $0x20
  popal
  popw %es
  popw %ds
  iret
1:
  # The BIOS's handler sends its own end of interrupt and returns to the interrupted code.
  subl $0x10000, dos_music_clock
  popal
  popw %es
  popw %ds
  ljmp *%cs:dos_int8_vector

# Exchanges INT 8's vector in the interrupt table with dos_int8_vector; interrupts must be off.
# Called from the compiled code: EAX is free, ES is given back.
  .section .text.dos_swap_int8, "ax"
  .globl dos_swap_int8
dos_swap_int8:
  pushw %es
  xorw %ax, %ax
  movw %ax, %es
  movl %es:0x20, %eax
  xchgl %eax, dos_int8_vector
  movl %eax, %es:0x20
  popw %es
  retl

  .section .bss.dos_music_int8, "aw", @nobits
  .balign 4
saved_esp:
  .skip 4
saved_ss:
  .skip 2
  # The tick's stack: the player's deepest call and the chip's writes need a few hundred bytes.
  .balign 16
  .skip 1024
tick_stack_top:

  .section .note.GNU-stack, "", @progbits
