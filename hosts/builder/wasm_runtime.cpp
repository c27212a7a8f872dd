// What the C and C++ libraries would bring in only to print a last word on standard error, which
// the module has not got: the module traps instead, and so needs nothing from its host.

extern "C" {

// A call through a vtable slot of an abstract or deleted function.
void __cxa_pure_virtual() {
  __builtin_trap();
}
void __cxa_deleted_virtual() {
  __builtin_trap();
}

// strtod reads from a string through the stdio machinery, which would have every open file
// flushed at exit, and so links in standard output and error and the calls that write them.
// The module has no files and never exits.
void __stdio_exit_needed() {}

// wasm-ld makes every export of a module without an entry point run the exit handlers when it
// returns, which would destroy a function's static objects (the page template's faithful block)
// after the first call and leave them in use destroyed. The module never exits, so nothing is
// registered for its exit.
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
}
