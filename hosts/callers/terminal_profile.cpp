#include "hosts/callers/terminal_profile.h"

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

Profile profile_for(Rendering asked, const TerminalReport& report) {
  Profile profile;
  profile.rendering = asked == Rendering::automatic ? Rendering::ansi : asked;
  if (report.columns > 0 && report.rows > 0) {
    profile.columns = report.columns;
    profile.rows = report.rows;
  }
  return profile;
}

}  // namespace callers
