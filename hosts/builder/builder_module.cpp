// The builder page's module: a board's content file read and built by the same code as
// `korvel-intro make`, for the page's script. The script writes into the buffer the module
// hands it, one input at a time, then reads the answer a piece at a time, by number.

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "content/content_file.h"
#include "content/content_file_writer.h"
#include "content/extra_glyph_art.h"
#include "content/paths.h"
#include "core/intro/intro_table.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/scroller.h"
#include "hosts/builder/console_fonts.h"
#include "hosts/builder/page_fields.h"
#include "hosts/capture/end_screen.h"
#include "hosts/capture/gif.h"
#include "hosts/capture/record.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "make/made_files.h"
#include "support/text_screen.h"

#define EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// What make's files are made of, or the refusal; numbered as builder_answer takes them.
enum Piece : uint32_t {
  message,
  block,
  file_id,
  name,
  title,
  program,
  page,
  gif,
  zip,
  tune,
  piece_count
};

struct State {
  std::vector<uint8_t> buffer;
  std::string content_text;
  std::map<std::string, std::string> files;  // by their names in normal form
  std::string answer[piece_count];
  // The last good content, which the intro reads through pointers while the GIF is made.
  content::BuiltTables built;
  bool good = false;
  bool intro_ran = false;
};

// Made on first use, never destroyed: the module has no constructors for a loader to run.
State& state() {
  static State* s = new State;
  return *s;
}

// A path without "." or empty components, and each name followed by ".." taken out with it, so
// that "./art/../end.ans" finds the file given as "end.ans". The page's files have no
// directories of their own to go through.
std::string normal_form(const std::string& path) {
  std::vector<std::string> components;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (component == ".." && !components.empty() && components.back() != "..") {
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& component : components) joined += (joined.empty() ? "" : "/") + component;
  return joined;
}

bool load(const std::string& path, std::string& bytes, std::string& why) {
  auto file = state().files.find(normal_form(path));
  if (file == state().files.end()) {
    why = "No such file or directory";
    return false;
  }
  if (file->second.size() > most_content_file_bytes) {
    why = too_large_content_file;
    return false;
  }
  bytes = file->second;
  return true;
}

bool check(std::string answer[piece_count]) {
  // The name the downloaded file has, and so the name in the messages.
  const std::string path = "intro.toml";
  if (state().content_text.size() > most_content_file_bytes) {
    answer[message] = path + ": cannot read: " + too_large_content_file;
    return false;
  }
  content::BuiltTables built;
  if (!make::load_content_text(path, state().content_text, load, built, answer[message])) {
    return false;
  }
  // As make writes them, and refused as make refuses them.
  std::vector<make::MadeFile> files;
  if (!make::made_files(built, std::nullopt, files, answer[message])) return false;
  answer[program] = std::move(files[0].bytes);
  answer[page] = std::move(files[1].bytes);
  answer[file_id] = std::move(files[2].bytes);
  const std::vector<uint8_t> bytes = content::content_block(built, 0);
  answer[block].assign(bytes.begin(), bytes.end());
  answer[name] = built.name;
  answer[title] = built.title;
  answer[tune] = built.music;
  state().built = std::move(built);
  return true;
}

// What `korvel-intro --record x.gif --intro FILE` writes: every picture of the intro with Esc
// during the last frame of the text's first pass, its fade, then the end screen for three seconds.
bool record_gif(std::string& bytes, std::string& error) {
  support::ConsoleFont font;
  const auto load = [](size_t which, support::ConsoleFont& font, std::string& error) {
    const builder::EmbeddedFont& embedded = builder::console_fonts[which];
    return support::read_console_font(
        embedded.path, std::vector<uint8_t>(embedded.bytes, embedded.bytes + embedded.size), font,
        error);
  };
  if (!support::load_first_console_font(builder::console_font_count, load, font, error)) {
    error = "no font for the end screen: " + error;
    return false;
  }
  intro_table = content::intro_table_of(state().built);

  const uint32_t intro_frames = capture::default_frames();
  const uint32_t held_frames = capture::end_screen_frames(intro_frames + fade_frames);
  capture::GifEncoder encoder(capture::default_scale, content::title_text(state().built));
  std::vector<uint8_t> out;
  headless::Script script;
  script.esc_frame = intro_frames;
  headless::Observers observers;
  observers.picture = [&](vpc::Moment, uint32_t) {
    const vpc::Machine& pc = vpc::machine;
    encoder.add({vpc::screen_width, vpc::screen_height, pc.graphics_memory, pc.dac}, out);
  };
  headless::run(script, observers);

  const vpc::Machine& pc = vpc::machine;
  std::vector<uint8_t> text(capture::text_screen_width * capture::text_screen_height);
  for (uint32_t frame = 0; frame < held_frames; ++frame) {
    encoder.add(capture::end_screen_picture(pc, font, frame, text.data()), out);
  }
  encoder.finish(out);
  bytes.assign(out.begin(), out.end());
  return true;
}

}  // namespace

// size bytes for the script to write the next input into; valid until the next call.
EXPORT(builder_buffer) uint8_t* builder_buffer(uint32_t size) {
  state().buffer.assign(size, 0);
  return state().buffer.data();
}

// Forgets the content file and every other file.
EXPORT(builder_reset) void builder_reset() {
  state().content_text.clear();
  state().files.clear();
}

// The buffer holds the content file, intro.toml.
EXPORT(builder_set_content) void builder_set_content() {
  state().content_text.assign(state().buffer.begin(), state().buffer.end());
}

// The buffer holds a file beside it (an end screen): its name in the first name_size bytes, then
// its bytes. A file of the same name is replaced.
EXPORT(builder_add_file) void builder_add_file(uint32_t name_size) {
  const std::vector<uint8_t>& buffer = state().buffer;
  const size_t split = name_size < buffer.size() ? name_size : buffer.size();
  state().files[normal_form(std::string(buffer.begin(), buffer.begin() + split))] =
      std::string(buffer.begin() + split, buffer.end());
}

// Reads and builds the content: 1 with every piece but the message, 0 with only the message, the
// one line `korvel-intro make` refuses the same content with.
EXPORT(builder_check) int builder_check() {
  for (std::string& piece : state().answer) piece.clear();
  state().good = check(state().answer);
  return state().good ? 1 : 0;
}

// The frames of one pass of the last good content's scroll text, the GIF's Esc frame; 0 when
// the last check refused the content.
EXPORT(builder_gif_frames) uint32_t builder_gif_frames() {
  return state().good ? pass_frames(state().built.scroll_text.c_str()) : 0;
}

// After a good check, the GIF of one pass as piece 7: 1 when made, else 0 with the reason as
// piece 0. The intro's state is its globals, which start from the program's data and are not
// set back, so it runs once in an instance: the page makes each GIF in a fresh instance of the
// module and refuses a second one here rather than make it wrong.
EXPORT(builder_gif) int builder_gif() {
  std::string* answer = state().answer;
  answer[gif].clear();
  if (!state().good) {
    answer[message] = "no good content to make a GIF of";
    return 0;
  }
  if (state().intro_ran) {
    answer[message] = "this instance of the module has made its GIF; make another in a new one";
    return 0;
  }
  state().intro_ran = true;
  return record_gif(answer[gif], answer[message]) ? 1 : 0;
}

// After a good check, NAME.ZIP as piece 8, its entries stamped with local_seconds, the moment as
// seconds since 1970 counted by the page's local clock (Date.now() / 1000 less the zone's offset):
// 1 when made, else 0 with the reason as piece 0. The ZIP is made when it is downloaded, with the
// time then, from the pieces make's code made; a given moment gives make's bytes with
// SOURCE_DATE_EPOCH set to it.
EXPORT(builder_zip) int builder_zip(double local_seconds) {
  std::string* answer = state().answer;
  answer[zip].clear();
  if (!state().good) {
    answer[message] = "no good content to make a ZIP of";
    return 0;
  }
  // Far past or future, and not a number, are the ends of what DOS holds; dos_time clamps.
  const double bounded = local_seconds >= 0 ? (local_seconds < 1e13 ? local_seconds : 1e13) : 0;
  const make::DosTime when = make::dos_time(int64_t(bounded));
  answer[zip] = make::upload_zip(answer[name], answer[program], answer[file_id], when).bytes;
  return 1;
}

// A piece of the last answer: its bytes, valid until the next builder_check, and their number.
EXPORT(builder_answer) const uint8_t* builder_answer(uint32_t which) {
  if (which >= piece_count) return nullptr;
  return reinterpret_cast<const uint8_t*>(state().answer[which].data());
}

EXPORT(builder_answer_size) uint32_t builder_answer_size(uint32_t which) {
  return which < piece_count ? uint32_t(state().answer[which].size()) : 0;
}

// ---- The page's fields: the content file written and read here, never by the page. ----

namespace {

// The reply of builder_set_fields and builder_read_content, kept apart from the check's answer.
std::string& reply() {
  static std::string* r = new std::string;
  return *r;
}

// The keys of content as the page shows them, every one filled in: what is left out is the
// faithful intro's own.
ContentKeys shown_keys(ContentFile content) {
  if (!content.scroll_text) content.scroll_text = std::string(scroll_text);
  const std::array<uint8_t, start_palette_bytes> palette = content_start_palette(content);
  const auto entry = [&](int n) {
    return Colour{palette[n * 3], palette[n * 3 + 1], palette[n * 3 + 2]};
  };
  content.background = entry(font_background);
  content.face = entry(font_face);
  content.shade = entry(font_shade);
  content.stars = entry(brightest_star_entry);
  return content_keys(content);
}

}  // namespace

// The buffer holds the page's fields (page_fields.h): the content file becomes the TOML written
// from them, the very text builder_check then reads. 1 with that text as the reply; 0 with why
// the fields are malformed, and the content file emptied.
EXPORT(builder_set_fields) int builder_set_fields() {
  const std::vector<uint8_t>& buffer = state().buffer;
  ContentKeys keys;
  state().content_text.clear();
  if (!builder::read_page_fields(
          std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), keys,
          reply())) {
    return 0;
  }
  state().content_text = content_toml(keys);
  reply() = state().content_text;
  return 1;
}

// The buffer holds a content file given to the page: its name in the first name_size bytes,
// then its text, read as `korvel-intro --intro NAME` reads it. Its end screen and its tune are not
// needed yet (the page asks for the files it names), so an end screen is taken as empty and a
// tune as the shortest the player takes, one empty pattern. 1 with its keys as the
// page's fields as the reply, every key filled in; 0 with korvel-intro's one line. No other
// input changes.
EXPORT(builder_read_content) int builder_read_content(uint32_t name_size) {
  const std::vector<uint8_t>& buffer = state().buffer;
  const size_t split = name_size < buffer.size() ? name_size : buffer.size();
  const std::string path(buffer.begin(), buffer.begin() + split);
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()) + split,
                              buffer.size() - split);
  if (text.size() > most_content_file_bytes) {
    reply() = path + ": cannot read: " + too_large_content_file;
    return 0;
  }
  const FileLoader any_end_screen = [](const std::string& path, std::string& bytes, std::string&) {
    bytes.clear();
    // The reader asks for an end screen only when it is .ans or .txt, so any other is the tune.
    std::string extension = content::path_extension(path);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".ans" && extension != ".txt") {
      bytes = std::string("RAD by REALiTY!!\x10\x06\x00\x01\x00", 21) + std::string(64, '\0');
    }
    return true;
  };
  ContentFile content;
  if (!read_content_text(path, text, any_end_screen, content::shipped_extra_glyphs(), content,
                         reply())) {
    return 0;
  }
  reply() = builder::page_fields(shown_keys(std::move(content)));
  return 1;
}

// The glyphs shipped beside the intro's font, which a text may use without drawing them: as the
// page's fields (a name, then glyph and row entries) in the reply.
EXPORT(builder_shipped_glyphs) void builder_shipped_glyphs() {
  ContentFile content;
  for (const GlyphArt& glyph : extra_glyph_art) {
    GlyphRows& rows = content.glyphs[GlyphCharacter(glyph.character)];
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = glyph.rows[r];
  }
  reply() = builder::page_fields(content_keys(content));
}

// The last reply: its bytes, valid until the next call, and their number.
EXPORT(builder_reply) const uint8_t* builder_reply() {
  return reinterpret_cast<const uint8_t*>(reply().data());
}

EXPORT(builder_reply_size) uint32_t builder_reply_size() {
  return uint32_t(reply().size());
}
