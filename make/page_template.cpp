#include "make/page_template.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hosts/web/content_slot.h"

// The pages as the build bundled them, from the source hosts/web generates from them: the
// faithful one, and the one with the music player and the page's sound.
namespace web {
extern const unsigned char built_page[];
extern const std::size_t built_page_size;
extern const unsigned char built_music_page[];
extern const std::size_t built_music_page_size;
}  // namespace web

namespace make {
namespace {

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (count > 1) group |= uint32_t(bytes[i + 1]) << 8;
    if (count > 2) group |= bytes[i + 2];
    for (size_t d = 0; d < 4; ++d) {
      text += d <= count ? digits[group >> (18 - 6 * d) & 63] : '=';
    }
  }
  return text;
}

// Text that stands in an element as itself, whatever characters it has.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The faithful intro's block, which the module already holds as its own tables.
const std::vector<uint8_t>& faithful_block() {
  static const std::vector<uint8_t> block = [] {
    content::BuiltTables faithful;
    std::string error;
    content::build_tables(ContentFile{}, faithful, error);
    return content::content_block(faithful, 0);
  }();
  return block;
}

// Replaces what stands between the first start and the first end after it.
bool replace_between(std::string& page, std::string_view start, std::string_view end,
                     std::string_view with) {
  const size_t begin = page.find(start);
  if (begin == std::string::npos) return false;
  const size_t inside = begin + start.size();
  const size_t finish = page.find(end, inside);
  if (finish == std::string::npos) return false;
  page.replace(inside, finish - inside, with);
  return true;
}

}  // namespace

bool write_page(const content::BuiltTables& built, std::string& html, std::string& error) {
  // Only a board with a tune gets the page that can play one: a faithful make still gives
  // korvel-intro.html itself.
  const bool music = !built.music.empty();
  std::string page =
      music ? std::string(reinterpret_cast<const char*>(web::built_music_page),
                          web::built_music_page_size)
            : std::string(reinterpret_cast<const char*>(web::built_page), web::built_page_size);

  const std::vector<uint8_t> block = content::content_block(built, 0);
  if (block.size() > web::content_capacity) {
    error = "the content takes " + std::to_string(block.size()) + " bytes, more than the " +
            std::to_string(web::content_capacity) + " the page has room for";
    return false;
  }
  if (built.music.size() > web::tune_capacity) {
    error = "the tune takes " + std::to_string(built.music.size()) + " bytes, more than the " +
            std::to_string(web::tune_capacity) + " the page has room for";
    return false;
  }
  // The built page has the slot exactly once (its unit test holds it to that). The faithful
  // block stays out of it, as the module holds it already, even before a tune.
  std::string slot = block != faithful_block() ? base64(block) : std::string();
  if (!built.music.empty()) {
    slot += '.' + base64(std::vector<uint8_t>(built.music.begin(), built.music.end()));
  }
  if (!slot.empty() &&
      !replace_between(page, web::content_slot_start, web::content_slot_end, slot)) {
    error = "the page has no content slot";
    return false;
  }

  // The first <title> is the head's: the scripts come after it. The faithful intro's title is
  // the built page's own, so that its page stays the same bytes.
  if (!replace_between(page, "<title>", "</title>", html_escaped(content::title_text(built)))) {
    error = "the page has no title";
    return false;
  }
  html = std::move(page);
  return true;
}

}  // namespace make
