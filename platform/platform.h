// The platform layer: the only code that talks to the operating system.
// Output, input, console mode, process exit and the heap each pass through one seam here,
// so tests can capture every byte, feed every key, catch every exit and fail any allocation.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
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

// ---- Locale ----------------------------------------------------------------------------
// Take the character set of the environment's locale (LC_ALL, LC_CTYPE, LANG); true when it
// is UTF-8. In any other locale the character type stays the C library's default ("C"), so
// nothing that depends on it changes.
bool locale_utf8();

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
// exactly the permission bits `mode`. Returns a descriptor (written with file_put, closed
// with file_finish), EMERGENCY_EXISTS when the name is taken, EMERGENCY_FAILED when the
// file cannot be made there.
inline constexpr int EMERGENCY_EXISTS = -1;
inline constexpr int EMERGENCY_FAILED = -2;
[[nodiscard]] int emergency_create(const char* name, unsigned mode);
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
// Whether small blocks come from the editor's own pools (false in a build that sends every
// block to malloc).
bool mem_pooled();

// ---- Files -----------------------------------------------------------------------------
// What a name stands for, links followed.
struct FileInfo {
    bool exists = false;  // something has the name
    bool regular = false; // a plain file (not a folder, device, FIFO or socket)
    bool folder = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0;
    long long mtime_s = 0, mtime_ns = 0;
    unsigned mode = 0; // permission bits with the set-id and sticky bits
    unsigned uid = 0, gid = 0;
    unsigned long nlink = 0;
};
// Fill `info` for `name`; false (and info.exists false) when nothing has the name.
bool file_info(const char* name, FileInfo& info);
// Whether anything, a dangling link included, has the name.
bool file_name_taken(const char* name);
// The name the chain of symbolic links starting at `name` ends at: `name` itself when it is
// no link, the last name of the chain when that names nothing. Empty for a chain too long.
std::string file_link_end(const char* name);
// Whether this process may write the file `name`.
bool file_may_write(const char* name);
// Open a plain file for reading as a stream. Null when it cannot be opened or is no plain
// file (nothing is opened then: a FIFO would block); `missing` tells whether nothing has the
// name. `info` describes the file opened.
std::FILE* file_open_text(const char* name, FileInfo& info, bool& missing);

// Descriptor-level access for saving. Every file made here is made exclusively (never over
// an existing name, never through a link).
// Make a new file in the folder of `near`, named after it, with the permission bits `mode`
// (less the process's file mask). Returns its descriptor and its name in `made`, or -1.
int file_make_beside(const std::string& near, unsigned mode, std::string& made);
// Open `name` for reading or writing without following a link, and only while it is still
// the plain file `expect` describes (same device and inode). -1 otherwise.
int file_open_same(const char* name, const FileInfo& expect, bool write);
// Give the file owner and group; false when that is not allowed.
bool file_give_owner(int fd, unsigned uid, unsigned gid);
bool file_give_mode(int fd, unsigned mode);
// Write all `n` bytes; false on any failure (a full disk, a size limit).
bool file_put(int fd, const char* s, std::size_t n);
// Read up to `n` bytes: the count, 0 at the end, -1 on an error.
long file_get(int fd, char* buf, std::size_t n);
// Cut the file to `size` bytes.
bool file_cut(int fd, long long size);
// Flush the file to the disk and close it; false when either fails (it is closed anyway).
bool file_finish(int fd);
void file_close(int fd);
// Give the file `from` the name `to` in one step (an existing `to` is replaced).
bool file_rename(const char* from, const char* to);
// Give the file `existing` a second name, beside `near` and named after it, in `made`.
bool file_link_beside(const char* existing, const std::string& near, std::string& made);
void file_unlink(const char* name);
// Flush the folder holding `name` to the disk, so a rename in it lasts.
void file_sync_folder(const std::string& name);

// Reset every seam and counter to its start state (console mode excepted).
void platform_globals_clear();
