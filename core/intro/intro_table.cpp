#include "core/intro/intro_table.h"

#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/scroller.h"

constinit IntroTable intro_table = {
    .start_palette = start_palette,
    .charset = charset,
    .font_image = font_image.pixels,
    .scroll_text = scroll_text,
    .end_text = end_text.bytes,
    .end_cells = {},
    .glyph_count = glyph_count,
    .font_width = font_width,
};
