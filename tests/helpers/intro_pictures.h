#pragma once

// Pictures of one whole run of the intro, Esc in frame 2000, taken by number as a viewer would
// see them (each frame at its Esc test, then each fade pass), in a process of their own as every
// run of the intro needs.

#include <cstdint>
#include <memory>

#include "hosts/headless/run.h"
#include "tests/helpers/isolated.h"
#include "vpc/picture.h"

template <std::size_t count>
struct IntroPictures {
  bool seen[count];
  vpc::Picture pictures[count];
};

template <std::size_t count>
std::unique_ptr<IntroPictures<count>> take_intro_pictures(const uint32_t (&numbers)[count]) {
  return in_fresh_process<IntroPictures<count>>([&](IntroPictures<count>& result) {
    headless::Observers observers;
    observers.picture = [&](vpc::Moment, uint32_t number) {
      for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] != number) continue;
        result.seen[i] = true;
        vpc::take_picture(result.pictures[i]);
      }
    };
    headless::run({2000, {}}, observers);
  });
}
