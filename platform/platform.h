// The platform layer: the only code that talks to the operating system.
// Output, input, console mode, process exit and the heap each pass through one seam here,
// so tests can capture every byte, feed every key, catch every exit and fail any allocation.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// ---- Terminal output -------------------------------------------------------------------
// Everything written is collected in one buffer. A "\n" goes out as CR LF, so the bytes are
// the same whether standard output is a terminal or a pipe. The buffer is flushed by
// out_flush(), which in_byte() calls before it can block.
void out_byte(int c);
void out_str(const char* s);
void out_bytes(const char* s, std::size_t n);
void out_fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void out_flush();
// Replace the destination of flushed output (standard output when unset).
void out_set_sink(std::function<void(std::string_view)> sink);

// ---- Console input ---------------------------------------------------------------------
// One raw byte, 0 to 255, blocking; -1 once input has ended (end of file or a read error).
// Pending output is flushed first.
[[nodiscard]] int in_byte();
// Replace the source of input bytes (standard input when unset). The source returns -1 at end.
void in_set_source(std::function<int()> source);

// ---- Console mode ----------------------------------------------------------------------
// While a ConsoleMode lives and standard input is a terminal, the terminal is in raw mode:
// no echo, no line editing, no signal or flow-control keys, no CR/NL translation, 8-bit
// clean, no output processing. When standard input is not a terminal nothing changes.
class ConsoleMode {
  public:
    ConsoleMode();
    ~ConsoleMode();
    ConsoleMode(const ConsoleMode&) = delete;
    ConsoleMode& operator=(const ConsoleMode&) = delete;
};
// Put the console back into the mode it had before raw mode (no effect if it was never changed).
void console_restore();

// ---- Process end -----------------------------------------------------------------------
// Flushes output, restores the console and ends the program with the status. Tests replace
// the ending with a hook that must not return (it throws).
[[noreturn]] void platform_exit(int status);
void platform_set_exit_hook(std::function<void(int)> hook);
// One line of text on standard error (used only when the terminal cannot be used).
void err_line(const char* text);

// ---- Heap ------------------------------------------------------------------------------
// All editor data is allocated here. mem_alloc returns null when the allocation fails.
[[nodiscard]] void* mem_alloc(std::size_t n);
void mem_free(void* p);
// Make the k-th allocation from now fail (k >= 1); 0 switches failing off.
void mem_fail_nth(long k);
// Number of allocations made so far, and of blocks not yet released.
long mem_calls();
long mem_live();
// Whether small blocks come from the editor's own pools (false in a build that sends every
// block to malloc).
bool mem_pooled();

// ---- Files -----------------------------------------------------------------------------
// Give file `to` the permission bits of file `from`; false when either cannot be reached.
bool file_copy_mode(const char* from, const char* to);
// Whether `name` names a folder (false when it names nothing or something else).
bool file_is_folder(const char* name);

// Reset every seam and counter to its start state (console mode excepted).
void platform_globals_clear();
