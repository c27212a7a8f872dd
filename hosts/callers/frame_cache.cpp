/*
 * Shares encoding work between callers whose terminals take the same bytes. A profile is reduced
 * to an EncodingKey, encoded finds or makes the frame for that key, and between finds or makes the
 * bytes leading to it from what a terminal shows. Made bytes are kept in the target frame itself,
 * so they last as long as somebody holds that frame. Nothing here locks, so calls must not
 * overlap.
 */
#include "hosts/callers/frame_cache.h"

#include <algorithm>

#include "hosts/callers/glyph_writer.h"
#include "hosts/callers/sixel.h"

namespace callers {

// For sixel the size stays 0 x 0, so terminals of 80 x 25 and 132 x 50 with equal dialects share
// one kind.
EncodingKey encoding_key(const Profile& profile) {
  EncodingKey key;
  key.rendering = profile.rendering;
  key.dialect = profile.dialect;
  if (profile.rendering != Rendering::sixel) {
    key.columns = profile.columns;
    key.rows = profile.rows;
  }
  return key;
}

// clock_ counts calls, not time, and stamps the kind asked for. Kinds are held by pointer, so the
// reference outlives growth of kinds_, but not the kind's own eviction.
FrameCache::Kind& FrameCache::kind_for(const EncodingKey& key) {
  ++clock_;
  for (auto& kind : kinds_) {
    if (kind->key == key) {
      kind->used = clock_;
      return *kind;
    }
  }
  if (kinds_.size() >= most_kinds) {
    // The kind nobody asked for longest goes; callers holding its frames keep them.
    auto oldest = std::min_element(kinds_.begin(), kinds_.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    kinds_.erase(oldest);
  }
  auto kind = std::make_unique<Kind>();
  kind->key = key;
  kind->used = clock_;
  if (key.rendering != Rendering::sixel) kind->reducer.resize(terminal::fit(key.columns, key.rows));
  kinds_.push_back(std::move(kind));
  return *kinds_.back();
}

std::shared_ptr<Encoded> FrameCache::encoded(const EncodingKey& key, const FrameKey& frame,
                                             const std::function<const vpc::Picture&()>& picture) {
  Kind& kind = kind_for(key);
  for (auto& made : kind.frames) {
    if (made->frame == frame) return made;
  }
  ++encodings_;
  auto made = std::make_shared<Encoded>();
  made->frame = frame;
  made->kind = key;
  // Asked for only once the search has failed, so a frame already held costs no picture.
  const vpc::Picture& shown = picture();
  if (key.rendering == Rendering::sixel) {
    auto image = std::make_shared<std::string>("\x1B[H");
    encode_sixel(shown.indices, shown.dac, *image);
    made->image = std::move(image);
  } else {
    auto grid = std::make_shared<Grid>();
    grid->columns = key.columns;
    grid->rows = key.rows;
    grid->layout = terminal::fit(key.columns, key.rows);
    if (key.rendering == Rendering::truecolor) {
      kind.reducer.true_colour(shown.indices, shown.dac, grid->cells);
    } else {
      kind.reducer.ansi(shown.indices, shown.dac, key.dialect.ice, grid->cells);
    }
    made->grid = std::move(grid);
  }
  // The frame encoded first goes, even if it was asked for a moment ago: a hit does not move it
  // back.
  if (kind.frames.size() >= frames_per_kind) kind.frames.erase(kind.frames.begin());
  kind.frames.push_back(made);
  return made;
}

// Null means the same frame or an identical sixel image; two grids that look alike give an empty
// string instead.
std::shared_ptr<const std::string> FrameCache::between(const Encoded* shown, Encoded& next) {
  if (shown && !(shown->kind == next.kind)) shown = nullptr;  // another size: draw it all anew
  if (shown && shown->frame == next.frame) return {};
  if (next.image) {
    if (shown && shown->image && *shown->image == *next.image) return {};
    return next.image;
  }
  for (const Encoded::Way& way : next.ways) {
    // A way from nothing matches only an unknown screen, since its from is a default FrameKey that
    // could equal a real frame 0.
    if (shown ? (!way.from_nothing && way.from == shown->frame) : way.from_nothing) {
      return way.bytes;
    }
  }
  ++writings_;
  auto bytes = std::make_shared<std::string>();
  write_changes(shown ? shown->grid.get() : nullptr, *next.grid, next.kind.dialect, *bytes);
  // The way written first makes room for a fifth; callers holding its bytes keep them.
  if (next.ways.size() >= ways_per_frame) next.ways.erase(next.ways.begin());
  next.ways.push_back({shown == nullptr, shown ? shown->frame : FrameKey{}, bytes});
  return bytes;
}

}  // namespace callers
