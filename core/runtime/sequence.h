#pragma once

// The intro's control flow (run_intro, fade_out) is written as the straight sequence it is, and stops
// at every vertical retrace. It is a C++20 coroutine so that a host may either block until the next
// retrace (DOS, a window) or return to its own event loop in between (a browser's main thread) while
// the one copy of the sequence stays the same.
//
// How a host drives it: start_sequence() with the intro's Sequence, then resume_sequence() once
// and after that once per retrace, until it returns false. Nothing runs between two calls.
//
// Freestanding: no heap, no exceptions. Coroutine frames come from a small static arena, taken and
// given back in stack order, as the sequence only ever nests (run_intro waits for fade_out).

#include <cstddef>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include "core/runtime/coroutine_support.h"
#endif

class [[nodiscard]] Sequence {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // When a sequence ends, control goes back to the one that awaited it, or to the host.
  struct FinalAwait {
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle finished) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    std::coroutine_handle<> caller;

    Sequence get_return_object() noexcept { return Sequence{Handle::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwait final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { __builtin_trap(); }

    // A frame that does not fit the arena traps: there is no heap to fall back on.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };

  Sequence() = default;
  Sequence(Sequence&& other) noexcept : handle_{other.handle_} { other.handle_ = {}; }
  Sequence& operator=(Sequence&& other) noexcept;
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence();

  // co_await on a Sequence runs it to its end before the awaiting one goes on.
  bool await_ready() const noexcept { return !handle_; }
  void await_suspend(std::coroutine_handle<> awaiting) noexcept;
  void await_resume() const noexcept {}

 private:
  friend void start_sequence(Sequence&& root);
  explicit Sequence(Handle handle) : handle_{handle} {}
  Handle handle_;
};

// What a sequence awaits to stop until the next vertical retrace.
struct [[nodiscard]] RetraceWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) noexcept;
  void await_resume() const noexcept {}
};

// The host's side. start_sequence takes over the outermost sequence; nothing runs yet.
void start_sequence(Sequence&& root);

// Runs the sequence up to its next wait for the retrace and returns true, or to its end and returns
// false. After a true the host lets the retrace begin (waits for it, or steps its clock) and calls
// again.
bool resume_sequence();

// Bytes of coroutine frame storage in use now, and the arena's size: the tests keep an eye on the
// margin, since running out of it has no way to fail but a trap.
std::size_t sequence_arena_used();
std::size_t sequence_arena_size();
