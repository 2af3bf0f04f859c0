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
// Whether writing to standard output has failed (the terminal has gone away). From then on
// flushed output is dropped, and the console read reports the end of input.
bool out_failed();

// ---- Console input ---------------------------------------------------------------------
// One raw byte, 0 to 255, blocking; -1 once input has ended (end of file or a read error),
// once a caught signal has come (see signals_catch) and once output has failed. Pending
// output is flushed first.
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

// ---- Signals ---------------------------------------------------------------------------
// While caught, SIGHUP, SIGTERM, SIGINT and SIGQUIT only record that they came: the work is
// done in the normal flow, as the console read then returns -1 instead of blocking (a
// signal that comes while the read waits ends the wait). SIGPIPE is ignored meanwhile, so a
// failing output is reported rather than fatal. signals_release (and platform_exit) put the
// previous actions back.
void signals_catch();
void signals_release();
// The number of the first caught signal that came, 0 when none did.
int signal_caught();
// "SIGHUP", "SIGTERM", "SIGINT", "SIGQUIT"; "a signal" for any other number.
const char* signal_name(int number);

// ---- Emergency files -------------------------------------------------------------------
// Create file `name` for writing, only when nothing at all has that name: an existing file,
// a link (dangling or not) or anything else is never replaced nor followed. The file gets
// exactly the permission bits `mode`. Returns a handle (0 or more), EMERGENCY_EXISTS when
// the name is taken, EMERGENCY_FAILED when the file cannot be made there.
inline constexpr int EMERGENCY_EXISTS = -1;
inline constexpr int EMERGENCY_FAILED = -2;
[[nodiscard]] int emergency_create(const char* name, int mode);
// Append bytes; false when they could not all be written.
[[nodiscard]] bool emergency_put(int handle, const char* bytes, std::size_t n);
// Bring the file to the disk and close it; false when either failed.
[[nodiscard]] bool emergency_close(int handle);
// Close the file (unless the handle is -1: closed already) and remove it again, after a
// failed write.
void emergency_remove(int handle, const char* name);
// The permission bits of file `name` (links followed), -1 when it cannot be reached.
int file_mode_bits(const char* name);
// The user's home folder, null when it is not known.
const char* home_folder();

// ---- Heap ------------------------------------------------------------------------------
// All editor data is allocated here. mem_alloc returns null when the allocation fails.
[[nodiscard]] void* mem_alloc(std::size_t n);
void mem_free(void* p);
// Make the k-th allocation from now fail (k >= 1); 0 switches failing off.
void mem_fail_nth(long k);
// Number of allocations made so far, and of blocks not yet released.
long mem_calls();
long mem_live();

// ---- Files -----------------------------------------------------------------------------
// Give file `to` the permission bits of file `from`; false when either cannot be reached.
bool file_copy_mode(const char* from, const char* to);
// Whether `name` names a folder (false when it names nothing or something else).
bool file_is_folder(const char* name);

// Reset every seam and counter to its start state (console mode excepted).
void platform_globals_clear();
