/*
 * Saves a picture as a pair of PNG files under one number. write_screenshots counts up from 1 and
 * has claim create both files empty; the first number that yields both is used, and the pictures
 * are then written over the empty files. A failure after a claim removes what was claimed.
 */
#include "hosts/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/png.h"

namespace window {
namespace {

constexpr int most_screenshots = 1'000'000;

enum class Claim { taken, exists, failed };

// Creates the file only if no file has the name, so that two windows never pick the same one.
Claim claim(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    return Claim::taken;
  }
  // Only a taken name is worth another number; other errors, such as a missing directory, end the
  // search.
  if (errno == EEXIST) return Claim::exists;
  error = path + ": " + std::strerror(errno);
  return Claim::failed;
}

}  // namespace

bool write_screenshots(const std::string& directory, const vpc::PictureView& shot, std::string& raw,
                       std::string& upscaled, std::string& error) {
  const std::string prefix = directory.empty() ? "" : directory + "/";
  for (int n = 1; n <= most_screenshots; ++n) {
    char number[16];
    // Four digits is a minimum: 7 gives 0007, 10000 keeps its five.
    std::snprintf(number, sizeof number, "%04d", n);
    raw = prefix + "korvel-" + number + ".png";
    upscaled = prefix + "korvel-" + number + "-4x3.png";
    Claim first = claim(raw, error);
    if (first == Claim::failed) return false;
    if (first == Claim::exists) continue;
    Claim second = claim(upscaled, error);
    if (second != Claim::taken) {
      // Gives the first name back, so no empty file is left without its partner.
      std::remove(raw.c_str());
      if (second == Claim::failed) return false;
      continue;
    }
    const bool written =
        support::write_indexed_png(raw, shot.width, shot.height, shot.indices, shot.dac, error) &&
        support::write_four_by_three_png(upscaled, shot, screenshot_scale, error);
    if (!written) {
      std::remove(raw.c_str());
      std::remove(upscaled.c_str());
    }
    return written;
  }
  error = prefix + "korvel-NNNN.png: every number is taken";
  return false;
}

}  // namespace window
