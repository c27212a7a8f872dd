#include "tests/core/music/adplug_reference.h"

#include <adplug/adplug.h>
#include <adplug/opl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace rad_test {

namespace {

// Keeps the last value written to each register of the first chip.
class RecordingOpl : public Copl {
 public:
  void write(int reg, int val) override {
    const int at = reg + (currChip == 1 ? 0x100 : 0);
    if (at >= 0 && at < 512) registers[at] = static_cast<uint8_t>(val);
  }
  void init() override { registers.fill(0); }
  std::array<uint8_t, 512> registers{};
};

// adplug reads through its file provider, so the tune goes to a file of its own for the call.
class TempTune {
 public:
  explicit TempTune(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/korvel-rad-XXXXXX.rad";
    const int fd = mkstemps(name, 4);
    if (fd < 0) return;
    path_ = name;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TempTune() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// adplug's RAD player keeps state from one tune to the next (an instrument a tune leaves
// undefined plays as whatever the last tune left there), so each tune is played by a child
// process forked from this one, which never plays any, and its registers come back through a
// pipe.
std::optional<Reference> play_here(const std::vector<uint8_t>& tune, int ticks) {
  TempTune file(tune);
  if (file.path().empty()) return std::nullopt;
  RecordingOpl opl;
  std::unique_ptr<CPlayer> player(CAdPlug::factory(file.path(), &opl));
  if (!player) return std::nullopt;
  Reference reference;
  reference.ticks_per_second = player->getrefresh();
  reference.after_start = opl.registers;
  for (int i = 0; i < ticks; ++i) {
    player->update();
    reference.after_tick.push_back(opl.registers);
  }
  return reference;
}

bool write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<Reference> adplug_play(const std::vector<uint8_t>& tune, int ticks) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(fds[0]);
    const auto reference = play_here(tune, ticks);
    const char taken = reference ? 1 : 0;
    bool ok = write_all(fds[1], &taken, 1);
    if (reference) {
      ok = ok && write_all(fds[1], &reference->ticks_per_second, sizeof(float)) &&
           write_all(fds[1], reference->after_start.data(), reference->after_start.size());
      for (const Registers& r : reference->after_tick)
        ok = ok && write_all(fds[1], r.data(), r.size());
    }
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  std::optional<Reference> result;
  char taken = 0;
  if (read_all(fds[0], &taken, 1) && taken == 1) {
    Reference reference;
    reference.after_tick.resize(static_cast<size_t>(ticks));
    bool ok = read_all(fds[0], &reference.ticks_per_second, sizeof(float)) &&
              read_all(fds[0], reference.after_start.data(), reference.after_start.size());
    for (Registers& r : reference.after_tick) ok = ok && read_all(fds[0], r.data(), r.size());
    if (ok) result = std::move(reference);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace rad_test
