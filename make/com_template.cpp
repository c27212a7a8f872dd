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

}  // namespace

bool write_dos_program(const content::BuiltTables& built, std::vector<uint8_t>& com,
                       std::string& error) {
  const dos::ComTemplate& t = dos::com_template;
  std::vector<uint8_t> block = content::content_block(built, t.block_address);
  size_t size = t.image_size + block.size();
  size_t most = t.bss_address - load_address;
  if (size > most) {
    error = "the DOS program would be " + with_thousands(size) + " bytes, more than the " +
            with_thousands(most) + " a .COM of this intro can take";
    return false;
  }
  std::vector<uint8_t> program(t.image, t.image + t.image_size);
  program.insert(program.end(), block.begin(), block.end());
  com = std::move(program);
  return true;
}

}  // namespace make
