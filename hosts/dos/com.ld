/* A .COM file: one flat image that DOS loads at offset 100h of its segment, code and data alike.
   .bss and the stack follow the image in memory but are not stored in the file. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 2048;
COM_LIMIT = 8192;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) : ALIGN(4) {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  __bss_size = __bss_end - __bss_start;

  .stack (NOLOAD) : ALIGN(16) {
    . += STACK_BYTES;
    __stack_top = .;
  }

  /* Static constructors would need code to run them; the intro has none and must keep it so. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in the .COM")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

ASSERT(__image_end - 0x100 <= COM_LIMIT, "KORVEL.COM is over 8192 bytes")
ASSERT(__stack_top <= 0xFFF0, "the program does not fit its 64 KB segment")
