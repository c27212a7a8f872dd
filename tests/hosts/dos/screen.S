# SCREEN.COM, run by the DOSBox test right after a board's intro: writes the text screen it left
# to standard output as 4,000 bytes of text memory (character, attribute, row after row), the
# cursor's row and column, and 1 if attribute bit 7 blinks or 0 if it gives bright backgrounds.

  .code16
  .section .text.start, "ax"
  .globl _start
_start:
  pushw %ds
  movw $0xB800, %ax
  movw %ax, %ds
  xorw %dx, %dx              # INT 21h, 40h: CX bytes from DS:DX to handle BX
  movw $4000, %cx
  movw $1, %bx
  movb $0x40, %ah
  int $0x21
  popw %ds

  movb $0x03, %ah            # INT 10h, 03h: the cursor of page BH in DH (row) and DL (column)
  xorb %bh, %bh
  int $0x10
  movb %dh, tail
  movb %dl, tail + 1

  # The attribute controller's mode register, index 10h, bit 3: blink. Reading 3DAh makes 3C0h
  # take an index; bit 5 of it keeps the screen on.
  movw $0x3DA, %dx
  inb %dx, %al
  movw $0x3C0, %dx
  movb $0x30, %al
  outb %al, %dx
  incw %dx                   # 3C1h: the register's value
  inb %dx, %al
  shrb $3, %al
  andb $1, %al
  movb %al, tail + 2
  movw $0x3DA, %dx           # the controller back to taking an index
  inb %dx, %al

  movw $tail, %dx
  movw $3, %cx
  movw $1, %bx
  movb $0x40, %ah
  int $0x21
  movw $0x4C00, %ax
  int $0x21

  .section .data
tail:
  .byte 0, 0, 0

  .section .note.GNU-stack, "", @progbits
