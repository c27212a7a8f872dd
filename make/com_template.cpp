#include "make/com_template.h"

#include "hosts/dos/com_template_data.h"

namespace make {
namespace {

constexpr uint32_t load_address = 0x100;  // of a .COM, in its segment

// 48896 as "48,896".
std::string with_thousands(size_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

// The music program's block: intro_music (the tune's address and size), the content block right
// after it, then the tune.
std::vector<uint8_t> music_block(const content::BuiltTables& built, uint32_t address) {
  const uint32_t table = address + dos::intro_music_bytes;
  std::vector<uint8_t> content = content::content_block(built, table);
  std::vector<uint8_t> block;
  put32(block, table + uint32_t(content.size()));
  put32(block, uint32_t(built.music.size()));
  block.insert(block.end(), content.begin(), content.end());
  block.insert(block.end(), built.music.begin(), built.music.end());
  return block;
}

}  // namespace

bool write_dos_program(const content::BuiltTables& built, std::vector<uint8_t>& com,
                       std::string& error) {
  // Only a board with a tune gets the player: a faithful make still gives KORVEL.COM itself.
  const bool music = !built.music.empty();
  const dos::ComTemplate& t = music ? dos::com_music_template : dos::com_template;
  std::vector<uint8_t> block =
      music ? music_block(built, t.block_address) : content::content_block(built, t.block_address);
  size_t size = t.image_size + block.size();
  size_t most = t.bss_address - load_address;
  if (size > most) {
    error = std::string("the DOS program") + (music ? " with its tune" : "") + " would be " +
            with_thousands(size) + " bytes, more than the " + with_thousands(most) +
            " a .COM of this intro can take";
    return false;
  }
  std::vector<uint8_t> program(t.image, t.image + t.image_size);
  program.insert(program.end(), block.begin(), block.end());
  com = std::move(program);
  return true;
}

}  // namespace make
