# The first bytes of the .COM, loaded at offset 100h with CS = DS = ES = SS, all of them the
# program's segment, and all free memory given to it.

  .code16
  .section .text.start, "ax"
  .globl _start
_start:
  cld
  # Compiled code addresses the stack through ESP: its high half must be 0.
  movl $__stack_top, %esp

  # .bss is not in the file; what DOS leaves in that memory is whatever was there before.
  movw $__bss_start, %di
  movw $__bss_size, %cx
  xorb %al, %al
  rep stosb

  movw $0xA000, %ax
  movw %ax, %fs

  calll dos_main

  movw $0x4C00, %ax
  int $0x21

  .section .note.GNU-stack, "", @progbits
