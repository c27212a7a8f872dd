#pragma once

// Runs a piece of test code in a forked child and hands back what it wrote into a result of plain
// data. The intro's state starts from the program's data and nothing resets it, so each whole run
// of the intro needs a process of its own; the parent never runs the intro itself.

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

// The result comes back on the heap: golden results hold whole pictures.
template <class Result, class Body>
std::unique_ptr<Result> in_fresh_process(Body body) {
  static_assert(std::is_trivially_copyable_v<Result>);
  void* shared = mmap(nullptr, sizeof(Result), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* result = new (shared) Result{};
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    body(*result);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  auto copy = std::make_unique<Result>(*result);
  munmap(shared, sizeof(Result));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the child process running the intro failed");
  }
  return copy;
}
