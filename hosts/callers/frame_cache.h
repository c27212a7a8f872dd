#pragma once

// Every frame encoded once for each kind of terminal that watches it, and the bytes between two
// frames written once for every caller who goes from the one to the other. Bounded: a few recent
// frames for each kind of terminal, a few kinds; what a caller still holds stays alive with them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/callers/cell_reducer.h"
#include "hosts/callers/glyph_cells.h"
#include "hosts/callers/terminal_profile.h"
#include "vpc/picture.h"

namespace callers {

// Which picture: an intro frame of the broadcast (fade_pass 0), or pass 1 to 64 of the fade that
// follows a caller's Esc in that frame.
struct FrameKey {
  uint64_t frame = 0;
  int fade_pass = 0;
  bool operator==(const FrameKey&) const = default;
};

// A kind of terminal: everything that makes its bytes differ from another's.
struct EncodingKey {
  Rendering rendering = Rendering::ansi;
  Dialect dialect;
  int columns = 0, rows = 0;  // 0 x 0 for sixel, which ignores the size
  bool operator==(const EncodingKey&) const = default;
};

EncodingKey encoding_key(const Profile& profile);

struct Encoded {
  FrameKey frame;
  EncodingKey kind;
  std::shared_ptr<const Grid> grid;          // the text renderings'
  std::shared_ptr<const std::string> image;  // sixel's: the whole picture, the cursor home first

  // The bytes from an earlier frame of the same kind (or from nothing known: the whole screen),
  // for the next caller who goes the same way.
  struct Way {
    bool from_nothing = false;
    FrameKey from;
    std::shared_ptr<const std::string> bytes;
  };
  std::vector<Way> ways;
};

class FrameCache {
 public:
  static constexpr std::size_t frames_per_kind = 6;
  static constexpr std::size_t most_kinds = 48;
  static constexpr std::size_t ways_per_frame = 4;

  // The frame for that kind of terminal, encoded now if no caller asked for it before; picture()
  // gives its picture when it must be encoded.
  std::shared_ptr<Encoded> encoded(const EncodingKey& kind, const FrameKey& frame,
                                   const std::function<const vpc::Picture&()>& picture);

  // The bytes that take a terminal showing `shown` (null: not known) to `next`; empty when nothing
  // changed.
  std::shared_ptr<const std::string> between(const Encoded* shown, Encoded& next);

  // How many encodings and writings of bytes were made, for the benchmarks.
  uint64_t encodings() const { return encodings_; }
  uint64_t writings() const { return writings_; }

 private:
  struct Kind {
    EncodingKey key;
    uint64_t used = 0;
    CellReducer reducer;
    std::vector<std::shared_ptr<Encoded>> frames;  // newest last
  };
  Kind& kind_for(const EncodingKey& key);

  std::vector<std::unique_ptr<Kind>> kinds_;
  uint64_t clock_ = 0;
  uint64_t encodings_ = 0, writings_ = 0;
};

}  // namespace callers
