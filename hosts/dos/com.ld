/* A .COM file: one flat image that DOS loads at offset 100h of its segment, code and data alike.
   The intro's content ends the file as one block, so that `korvel-intro make` can put a board's
   own in its place without a compiler. .bss and the stack lie at a fixed address above any block
   the file can hold and are not stored in it.

   The program with a board's tune (linked with --defsym=KORVEL_MUSIC_PROGRAM=1) carries the tune
   too: its block starts with intro_music, the tune's address and size, and the tune's bytes
   follow the end text; its .bss and stack lie at the top of the segment, leaving all the rest
   to the file. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 2048;
/* Everything below BSS_ADDRESS is the file's: 48,896 bytes at most, code and content together. */
MUSIC = DEFINED(KORVEL_MUSIC_PROGRAM);
STACK_TOP = 0xFFF0;
BSS_ADDRESS = MUSIC ? (STACK_TOP - STACK_BYTES - SIZEOF(.bss)) & ~0xF : 0xC000;
COM_LIMIT = MUSIC ? 16384 : 8192;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }

  /* The content block: the table, then the palette, charset, font, scroll text and end text, in
     the order and with no gaps between them, as content::content_block lays out a board's. It is
     named before the wildcards below, which would otherwise take its sections first, and placed
     after them by its address; the linker resolves that forward reference. The template's
     writer, com_template.py, checks that the parts lie so. */
  .content ALIGN(__data_end, 4) : {
    __content_block = .;
    *(.data.intro_music)
    *(.data.intro_table)
    *(.rodata.start_palette)
    *(.rodata.charset)
    *(.rodata.font_image)
    *(.rodata.scroll_text)
    *(.rodata.end_text)
    __content_block_end = .;
  }

  .rodata ADDR(.text) + SIZEOF(.text) : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    __data_end = .;
  }
  __image_end = __content_block_end;

  .bss BSS_ADDRESS (NOLOAD) : {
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

ASSERT(__image_end - 0x100 <= COM_LIMIT, "the .COM is over 8192 bytes (16384 with music)")
ASSERT(__image_end <= __bss_start, "the .COM's image reaches its .bss")
ASSERT(__stack_top <= STACK_TOP, "the program does not fit its 64 KB segment")
