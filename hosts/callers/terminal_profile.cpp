#include "hosts/callers/terminal_profile.h"

#include <algorithm>
#include <string_view>

#include "hosts/callers/telnet_link.h"

namespace callers {

bool rendering_named(const std::string& name, Rendering& rendering) {
  if (name == "auto")
    rendering = Rendering::automatic;
  else if (name == "sixel")
    rendering = Rendering::sixel;
  else if (name == "truecolor")
    rendering = Rendering::truecolor;
  else if (name == "ansi")
    rendering = Rendering::ansi;
  else
    return false;
  return true;
}

const char* rendering_name(Rendering rendering) {
  switch (rendering) {
    case Rendering::automatic:
      return "auto";
    case Rendering::sixel:
      return "sixel";
    case Rendering::truecolor:
      return "truecolor";
    case Rendering::ansi:
      return "ansi";
  }
  return "ansi";
}

namespace {

// What a terminal type says of the terminal.
enum class Family : uint8_t {
  xterm_like,  // UTF-8 and 24-bit SGR colours
  utf8_only,   // UTF-8, sixteen colours: GNU screen (no 24-bit colour) and the Linux console
  cterm,       // SyncTERM and CTerm: code page 437, iCE colours, 24-bit colours through CSI t
  bbs,         // other BBS terminals known to show iCE colours: code page 437, sixteen colours
  unknown,     // "ansi" and the rest: code page 437, sixteen colours, the blink bit blinks
};

bool starts_with(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The terminals taken for xterm-likes by the start of their type: those that show UTF-8 and take
// 38;2 and 48;2 colours. kitty names itself xterm-kitty, st st-256color, PuTTY xterm or
// putty-256color.
constexpr std::string_view xterm_like_prefixes[] = {
    "xterm", "tmux",    "alacritty", "kitty", "foot",   "wezterm",     "iterm", "vte",
    "gnome", "konsole", "contour",   "rxvt",  "mintty", "ms-terminal", "putty",
};

// NetRunner and MagiTerm have no 24-bit colours, and show bright paper where the blink bit is.
constexpr std::string_view bbs_types[] = {"netrunner", "magiterm"};

Family family_of(const std::string& type) {
  if (type == "syncterm" || type == "cterm") return Family::cterm;
  for (std::string_view name : bbs_types) {
    if (type == name) return Family::bbs;
  }
  for (std::string_view prefix : xterm_like_prefixes) {
    if (starts_with(type, prefix)) return Family::xterm_like;
  }
  if (ends_with(type, "-256color") || ends_with(type, "-direct") ||
      type.find("truecolor") != std::string::npos)
    return Family::xterm_like;
  if (type == "linux" || starts_with(type, "screen")) return Family::utf8_only;
  return Family::unknown;
}

}  // namespace

Profile profile_for(Rendering asked, const TerminalReport& report) {
  const Family family = report.cterm ? Family::cterm : family_of(report.terminal_type);
  const bool utf8 = family == Family::xterm_like || family == Family::utf8_only;
  const bool truecolor = family == Family::xterm_like || family == Family::cterm;

  Profile profile;
  if (asked != Rendering::automatic)
    profile.rendering = asked;
  else if (report.sixel)
    profile.rendering = Rendering::sixel;
  else if (truecolor)
    profile.rendering = Rendering::truecolor;
  else
    profile.rendering = Rendering::ansi;

  profile.dialect.charset = utf8 ? Charset::utf8 : Charset::cp437;
  // Bright paper: SGR 100-107 in every UTF-8 terminal, CSI ?33h in CTerm, by default in the
  // known BBS terminals; an unknown terminal may blink.
  profile.dialect.ice = family != Family::unknown;
  // The colours text goes in: 24-bit where the terminal has them (the end screen's too under
  // sixel). Truecolor asked of a terminal without them gets SGR's form, which more terminals take
  // than CTerm's.
  if (profile.rendering == Rendering::ansi || (!truecolor && profile.rendering == Rendering::sixel))
    profile.dialect.colours = ColourForm::ansi16;
  else if (family == Family::cterm)
    profile.dialect.colours = ColourForm::cterm_24bit;
  else
    profile.dialect.colours = ColourForm::sgr_24bit;

  if (report.columns > 0 && report.rows > 0) {
    profile.columns = std::clamp(report.columns, min_columns, max_columns);
    profile.rows = std::clamp(report.rows, min_rows, max_rows);
  }
  return profile;
}

}  // namespace callers
