#include "core/palette/palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/platform.h"
#include "tests/helpers/fresh_graphics.h"

namespace {

class PaletteTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh_graphics_screen();
    load_palette_block(0, start_palette_entries, start_palette);
  }
};

TEST_F(PaletteTest, CopyKeepsTheLowSixBitsAndEnablesInterrupts) {
  // A DAC that answers with stray top bits must not keep the fade from reaching black.
  for (int i = 0; i < 768; ++i) vpc::machine.dac[i] = static_cast<uint8_t>(0xC0 | (i % 64));
  disable_interrupts();
  read_palette();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(palette_buffer[i], i % 64) << "component " << i;
  EXPECT_TRUE(vpc::machine.interrupts_enabled);
}

TEST_F(PaletteTest, CopyHoldsTheLoadedColoursAndTheModeSetsDefaults) {
  read_palette();
  for (int i = 0; i < 23 * 3; ++i) EXPECT_EQ(palette_buffer[i], start_palette[i]);
  for (int i = 23 * 3; i < 768; ++i) EXPECT_EQ(palette_buffer[i], vpc::default_graphics_palette[i]);
}

// Each pass lowers every component by one, floor 0, then writes all 256 entries after a retrace.
TEST_F(PaletteTest, FadeTakes64RetracesToBlack) {
  for (int i = 0; i < 768; ++i) vpc::machine.dac[i] = static_cast<uint8_t>(i % 64);
  read_palette();
  start_sequence(fade_out());
  int pass = 0;
  while (resume_sequence()) {
    EXPECT_FALSE(vpc::machine.interrupts_enabled) << "pass " << pass;
    EXPECT_EQ(vpc::machine.dac_writes, static_cast<uint32_t>(pass));
    vpc::retrace();
    ++pass;
    if (pass == 1 || pass == 2 || pass == 62 || pass == 63) {
      // The pass's DAC write happens when it is resumed; look at its buffer now.
      for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(palette_buffer[i], std::max(0, i % 64 - pass)) << "pass " << pass << " " << i;
      }
    }
  }
  EXPECT_EQ(pass, 64);
  EXPECT_EQ(vpc::machine.dac_writes, 64u);
  EXPECT_TRUE(vpc::machine.interrupts_enabled);
  for (int i = 0; i < 768; ++i) {
    ASSERT_EQ(palette_buffer[i], 0);
    ASSERT_EQ(vpc::machine.dac[i], 0);
  }
  EXPECT_EQ(sequence_arena_used(), 0u);
}

}  // namespace
