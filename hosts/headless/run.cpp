#include "hosts/headless/run.h"

#include <algorithm>

#include "core/intro/intro.h"
#include "core/platform/platform.h"

namespace headless {
namespace {

struct Context {
  const Observers* observers;
  uint32_t pictures = 0;
};

void on_console(void* context, const char* bytes, uint32_t count) {
  auto* c = static_cast<Context*>(context);
  if (c->observers->console) c->observers->console(std::string_view(bytes, count));
}

void on_moment(void* context, vpc::Moment moment) {
  auto* c = static_cast<Context*>(context);
  ++c->pictures;
  if (c->observers->picture) c->observers->picture(moment, c->pictures);
}

void on_opl_write(void* context, uint64_t sample, uint8_t reg, uint8_t value) {
  static_cast<Context*>(context)->observers->opl_write(sample, reg, value);
}

}  // namespace

int run(const Script& script, const Observers& observers) {
  std::vector<ScriptedByte> keys = script.keys;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedByte& a, const ScriptedByte& b) { return a.frame < b.frame; });

  Context context{&observers};
  vpc::Hooks hooks;
  hooks.context = &context;
  hooks.console = &on_console;
  if (observers.picture) hooks.moment = &on_moment;
  if (observers.opl_write) hooks.opl_write = &on_opl_write;
  vpc::power_on(hooks);

  auto key = keys.begin();
  auto deliver = [&](uint32_t frame) {
    for (; key != keys.end() && key->frame == frame; ++key) vpc::keyboard_sends(key->byte);
    if (frame == script.esc_frame) vpc::keyboard_sends(esc_make_code);
  };

  deliver(0);
  start_intro();
  bool stopping = false;
  while (resume_sequence()) {
    vpc::retrace();
    if (!stopping && observers.stop && observers.stop()) {
      stopping = true;
      vpc::keyboard_sends(esc_make_code);
    }
    if (!stopping) deliver(vpc::machine.retraces);
  }
  return vpc::machine.exit_code;
}

}  // namespace headless
