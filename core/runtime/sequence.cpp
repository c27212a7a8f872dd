#include "core/runtime/sequence.h"

namespace {

// run_intro's frame and fade_out's frame are the only ones alive at once; sanitizer builds make
// frames several times larger, hence the room.
constexpr std::size_t arena_size = 4096;
alignas(16) unsigned char arena[arena_size];
constinit std::size_t arena_top = 0;

constexpr std::size_t aligned(std::size_t size) { return (size + 15) & ~std::size_t{15}; }

// The coroutine to run next, and whether it stopped at a retrace rather than at its end.
constinit std::coroutine_handle<> next_to_run;
constinit bool stopped_at_retrace = false;
constinit Sequence::Handle root_handle;

}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
  std::size_t needed = aligned(size);
  if (needed > arena_size - arena_top) __builtin_trap();
  void* frame = arena + arena_top;
  arena_top += needed;
  return frame;
}

void Sequence::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  // Frames nest, so the one given back is always the newest.
  if (static_cast<unsigned char*>(frame) + aligned(size) != arena + arena_top) __builtin_trap();
  arena_top -= aligned(size);
}

Sequence& Sequence::operator=(Sequence&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Sequence::~Sequence() {
  if (handle_) handle_.destroy();
}

void Sequence::await_suspend(std::coroutine_handle<> awaiting) noexcept {
  handle_.promise().caller = awaiting;
  next_to_run = handle_;
}

void Sequence::FinalAwait::await_suspend(Handle finished) noexcept {
  next_to_run = finished.promise().caller;
}

void RetraceWait::await_suspend(std::coroutine_handle<> waiting) noexcept {
  next_to_run = waiting;
  stopped_at_retrace = true;
}

void start_sequence(Sequence&& root) {
  if (root_handle) root_handle.destroy();
  root_handle = root.handle_;
  root.handle_ = {};
  next_to_run = root_handle;
}

bool resume_sequence() {
  // Resumed from this loop rather than by symmetric transfer, which some targets (wasm32 without
  // tail calls) cannot do.
  while (next_to_run) {
    std::coroutine_handle<> running = next_to_run;
    next_to_run = {};
    running.resume();
    if (stopped_at_retrace) {
      stopped_at_retrace = false;
      return true;
    }
  }
  if (root_handle) {
    root_handle.destroy();
    root_handle = {};
  }
  return false;
}

std::size_t sequence_arena_used() { return arena_top; }
std::size_t sequence_arena_size() { return arena_size; }
