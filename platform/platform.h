// The platform layer: the only code that talks to the operating system.
// Output, input, console mode, process exit and the heap each pass through one seam here,
// so tests can capture every byte, feed every key, catch every exit and fail any allocation.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// Whether writing to standard output has failed (the terminal has gone away, or stopped
// reading after a caught signal came). From then on flushed output is dropped, and the
// console read reports the end of input.
bool out_failed();
// Drop what is pending, unwritten.
void out_discard();
// Write what is pending with a write that cannot hang: a terminal that takes nothing for a
// moment is given up, and a failure is ignored. The way out of the editor sends its last
// bytes (the terminal reset) through this.
void out_flush_at_once();
// Standard output stops blocking (for a caught signal: async-signal-safe). The mode it had
// when signals began to be caught is kept, and put back, by the two after it.
void out_stop_blocking();
void out_keep_blocking_mode();
void out_restore_blocking_mode();

// ---- Console input ---------------------------------------------------------------------
// One raw byte, 0 to 255, blocking; -1 once input has ended (end of file or a read error),
// once a caught signal has come (see signals_catch) and once output has failed; IN_RESIZED
// instead of a byte when the terminal's size has changed since the last call (see
// resize_follow). Pending output is flushed first.
inline constexpr int IN_RESIZED = -2;
[[nodiscard]] int in_byte();
// As in_byte, but IN_TIMEOUT when no byte has come within `ms` milliseconds (a source set by
// in_set_source is never waited for: its bytes are all at hand).
inline constexpr int IN_TIMEOUT = -3;
[[nodiscard]] int in_byte_within(int ms);
// Whether a byte is at hand now, so that in_byte would not wait: one already read and not
// yet handed on, or one waiting on standard input; always true for a source.
bool in_ready();
// Replace the source of input bytes (standard input when unset). The source returns -1 at
// end, and IN_RESIZED for no byte yet when it has noted a change of size (resize_note).
void in_set_source(std::function<int()> source);
// The next byte of standard input as in_byte takes it when no source is set: -1 at the end of
// input or once a caught signal has come, IN_RESIZED for a change of size. For a source that
// looks at the bytes on their way (the key tester).
int in_console_byte();
// Whether a byte of standard input is there, or comes within `ms` milliseconds (false also
// when a caught signal ends the wait); standard input itself, whatever the source.
bool in_arrives_within(int ms);

// ---- Terminal size ---------------------------------------------------------------------
// Rows and columns; 0 for what is not known.
struct ConsoleSize {
    int rows = 0;
    int cols = 0;
};
// The size the terminal on standard input reports; both 0 when it reports none (not a
// terminal, or 0 rows or columns).
ConsoleSize console_size();
// LINES and COLUMNS, each 0 when unset or not a decimal number.
ConsoleSize environment_size();
// Replace where the two sizes come from (null: the system again).
void size_set_sources(std::function<ConsoleSize()> console,
                      std::function<ConsoleSize()> environment);
// While followed, SIGWINCH only sets a flag: a wait for a key ends, and the next in_byte
// returns IN_RESIZED once for all the changes that came before it. resize_release (and
// platform_exit) put the previous action back.
void resize_follow();
void resize_release();
// Set the flag as SIGWINCH does; whether it is set; clear it, saying whether it was set.
void resize_note();
bool resize_pending();
bool resize_take();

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
// Normally after the output has drained; `at_once` does not wait for it (the terminal may
// have stopped reading).
void console_restore(bool at_once = false);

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
// Text as it is (no CR added) on standard output (fd 1) or standard error (fd 2), before the
// terminal is set up: --help, --version, a bad option and the usage line.
void std_text(int fd, const std::string& text);
// `text` as it is on standard error, with async-signal-safe calls only (for a fatal signal).
void err_write_now(const char* text);

// ---- Signals ---------------------------------------------------------------------------
// While caught, SIGHUP, SIGTERM, SIGINT and SIGQUIT, and the signals whose default action
// would end the process unasked (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGPWR where it exists), only record that they came: the work is
// done in the normal flow, as the console read then returns -1 instead of blocking (a
// signal that comes while the read waits ends the wait). They restart nothing, and standard
// output blocks no more once one has come, so a write held up by the terminal ends too.
// SIGPIPE and SIGXFSZ are ignored meanwhile, so a failing output or a write past the file
// size limit is reported rather than fatal. signals_release (and platform_exit) put the
// previous actions back.
void signals_catch();
void signals_release();
// The bytes a fatal signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE) writes to standard output
// while signals are caught: the handler writes them and puts the console mode back with
// async-signal-safe calls only, then the program dies by the same signal. The text is
// copied with each "\n" as CR LF, as the output seam sends it (a text longer than 256 bytes
// that way is given up: nothing is written); "" writes nothing.
void fatal_farewell(const char* bytes);
// What a fatal signal does after the farewell and the console mode: the hook gets the
// signal's number and may only make async-signal-safe calls (it rescues the text). While it
// writes an emergency file it names it with fatal_partial (nullptr when done): a second
// fault inside the hook removes that file before the program dies. Ten seconds after the
// hook began, SIGALRM ends the program whatever the hook is doing.
using FatalRescue = void (*)(int signal);
void fatal_set_rescue(FatalRescue rescue);
void fatal_partial(const char* name);
// The number of the first caught signal that came, 0 when none did.
int signal_caught();
// The name of each signal that ends a run ("SIGHUP", "SIGTERM", "SIGUSR1", ...); "a signal"
// for any other number.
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
// How many of the n bytes of name `s` a made-up name may take when it can take at most
// `max`: n when they fit, else `max`, or less so that no UTF-8 character is cut in two.
std::size_t name_cut(const char* s, std::size_t n, std::size_t max);
// The user's home folder, null when it is not known.
const char* home_folder();

// ---- Heap ------------------------------------------------------------------------------
// All editor data is allocated here. mem_alloc returns null when the allocation fails.
[[nodiscard]] void* mem_alloc(std::size_t n);
void mem_free(void* p);
// mem_free of a block that now holds `n` bytes: a pooled one is found from its address.
void mem_free_sized(void* p, std::size_t n);
// The bytes a block made for `n` bytes offers: its pool's size class, or n itself. A block
// may hold any number of bytes with the same room where it is, once mem_resized has been
// told.
std::size_t mem_room(std::size_t n);
// The block at p now holds `n` bytes, of the same room as before.
void mem_resized(void* p, std::size_t n);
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

// Descriptor-level access for saving. A save works inside the folder of its file, held open:
// every name below is relative to that folder (`dir`), so a path near the system's limit
// still leaves room for the names made beside it. Every file made here is made exclusively
// (never over an existing name, never through a link).
// The folder holding `name`, opened; -1 when it cannot be. Closed with folder_close.
int folder_open(const std::string& name);
void folder_close(int dir);
// Whether the folder held open is itself a temporary folder ($TMPDIR, /tmp or /var/tmp; not
// one below them), compared by identity, whatever name reached it.
bool folder_is_temporary(int dir);
// Flush the folder to the disk, so a rename in it lasts.
void folder_sync(int dir);
// The last component of a name.
std::string name_leaf(const std::string& name);
// What `leaf` is in `dir`, links not followed; false when nothing has the name.
bool file_info_at(int dir, const std::string& leaf, FileInfo& info);
// What the open file `fd` is now.
bool file_info_fd(int fd, FileInfo& info);
// Make a new file in `dir` named after `near`: ".", the first 64 bytes of near, "~" and 8
// letters or digits. It gets the permission bits `mode` (less the process's file mask), is
// open for reading and writing, and is locked while the descriptor stays open, so no other
// editor takes it for a leftover. Returns the descriptor and the name in `made`, or -1.
int file_make_at(int dir, const std::string& near, unsigned mode, std::string& made);
// Give the file `existing` a second name in `dir`, named after `near` as above, in `made`.
bool file_link_at(int dir, const std::string& existing, const std::string& near,
                  std::string& made);
// Remove what killed saves left in `dir` under names made after `near` (as above): only
// plain files, and only those no running editor holds locked.
void file_clear_leftovers(int dir, const std::string& near);
// Open `leaf` for reading or writing without following a link, and only while it is still
// the plain file `expect` describes (same device and inode). -1 otherwise.
int file_open_same_at(int dir, const std::string& leaf, const FileInfo& expect, bool write);
// Give the file owner and group; false when that is not allowed.
bool file_give_owner(int fd, unsigned uid, unsigned gid);
bool file_give_mode(int fd, unsigned mode);
// Whether a size limit lets this process write a file of `size` bytes.
bool file_size_allowed(long long size);
// Make sure the file, now `now` bytes long, can be rewritten with `size` bytes and can take
// its `now` bytes back: the room is reserved on the disk where the file system can, and a
// size limit below either is refused. False when the room cannot be had; the file holds
// what it held (a reservation may have lengthened it: it is cut back).
bool file_reserve(int fd, long long size, long long now);
// Write all `n` bytes; false on any failure (a full disk, a size limit).
bool file_put(int fd, const char* s, std::size_t n);
// Read up to `n` bytes: the count, 0 at the end, -1 on an error.
long file_get(int fd, char* buf, std::size_t n);
// Go back to the start of the file, for reading it from there.
bool file_rewind(int fd);
// Cut the file to `size` bytes.
bool file_cut(int fd, long long size);
// Flush the file to the disk; false when that fails.
bool file_flush(int fd);
// Flush the file to the disk and close it; false when either fails (it is closed anyway).
bool file_finish(int fd);
void file_close(int fd);
// Give the file `from` the name `to` in one step (an existing `to` is replaced).
bool file_rename_at(int dir, const std::string& from, const std::string& to);
void file_unlink_at(int dir, const std::string& leaf);
void file_unlink(const char* name);

// Reset every seam and counter to its start state (console mode excepted).
void platform_globals_clear();

// ---- Journal files ---------------------------------------------------------------------
// Whether this run keeps change journals: yes unless PLIV_JOURNAL is "off".
bool journal_wanted();
// The folder journals are kept in: $XDG_STATE_HOME/pliv, else ~/.local/state/pliv; empty
// when neither is known.
std::string journal_folder();
// Make the folder and those above it that are missing, the last with mode 0700; it must end
// up a folder of this user that no one else may write. "" when it is, else why not.
std::string journal_folder_make(const std::string& folder);
// Make a new journal `path` (mode 0600, never over an existing name nor through a link),
// open for appending: a descriptor, or -1 with why in `why`.
int journal_create(const std::string& path, std::string& why);
// Write all `n` bytes (false with why on any failure: a full disk, a size limit).
bool journal_put(int fd, const char* s, std::size_t n, std::string& why);
// Flush the file's data to the disk.
bool journal_sync(int fd);
// Cut the file to `size` bytes.
bool journal_cut(int fd, long long size);
void journal_close(int fd);
// The names in `folder` that begin with `prefix`, sorted.
std::vector<std::string> journal_names(const std::string& folder, const std::string& prefix);
// The contents of the journal `path`: only a plain file of this user that is no link is
// read (false with why otherwise).
bool journal_read(const std::string& path, std::string& data, std::string& why);
void journal_remove(const std::string& path);
// This process: its number, the time it started (clock ticks since boot, 0 when unknown),
// the host's name and this boot's identity ("" when unknown).
long process_id();
long long process_start(long pid);
std::string host_name();
std::string boot_id();
// Whether process `pid` runs on this host now.
bool process_alive(long pid);
// `name` as an absolute path: its folder resolved, its last component kept.
std::string absolute_name(const char* name);
// While `pending` is set, a wait for a key that lasts `ms` milliseconds calls `idle` once
// and then goes on waiting (the journal's flush to the disk after a pause in typing).
void in_set_idle(bool (*pending)(), void (*idle)(), int ms);
