// The text store: Lines and circular line lists, the seven scratch buffers, and the reading,
// writing and backing-up of files.
#pragma once

#include <string>
#include <vector>

struct Window;

// ---- Lines -----------------------------------------------------------------------------
// A Line is one heap block: the two links, then the NUL-terminated text, which starts just
// past them (line_text). A sentinel is a Line that is never allocated here; it keeps its own
// text in the same place, just past its links (SentinelLine): "[EOB]" for a window, "" for
// a buffer.
// A LineList is circular and headed by its sentinel; an empty list is a sentinel linked to
// itself. Links are cleared and the text emptied before a Line is released.
struct Line {
    Line* next = nullptr;
    Line* prev = nullptr;
};

// A Line's text: the characters stored right after its links.
inline char* line_text(Line* line) { return reinterpret_cast<char*>(line + 1); }
inline const char* line_text(const Line* line) { return reinterpret_cast<const char*>(line + 1); }

// A sentinel and its own text of up to N - 1 characters, where line_text finds it.
template <int N> struct SentinelLine : Line {
    char own[N] = {};
};

// Make `sentinel` an empty list.
void list_init(Line* sentinel);
inline bool list_empty(const Line* sentinel) { return sentinel->next == sentinel; }

// Insert a new Line holding the first `len` characters of `text` (len < 0: all of it)
// before `before`. Returns the new Line, or `before` itself when no memory is left
// ("No memory to make line" has then been shown).
Line* line_insert(Line* before, const char* text, int len);
// line_insert of `len` >= 0 characters the caller knows to hold no NUL (a file's line as
// read), without looking for one again.
Line* line_insert_plain(Line* before, const char* text, int len);
// A new Line holding the first `headlen` characters of `head` followed by the first `len`
// of `tail` (either < 0: all), inserted before `before`; `before` itself when no memory is
// left.
Line* line_insert_joined(Line* before, const char* head, int headlen, const char* tail, int len);
// Release the Lines from `first` up to, not including, `end`; link first's predecessor to
// `end`. Returns `end`.
Line* lines_free(Line* first, Line* end);
// Delete `ndel` characters at `pos` (pos < 0: the end) and insert there the first `len`
// characters of `text` (len < 0: all). Returns the Line holding the result (the same Line
// when the length is unchanged, else a new Line in its place), or null when no memory is
// left ("No memory to modify text" shown; the line unchanged).
[[nodiscard]] Line* line_replace(Line* line, int pos, int ndel, const char* text, int len);
// As line_replace, but always into a new Line, and the replaced Line is not released: it
// leaves its list with its links cleared and its text intact, and belongs to the caller.
// Null when no memory is left ("No memory to modify text" shown; the line unchanged).
[[nodiscard]] Line* line_remade(Line* line, int pos, int ndel, const char* text, int len);
// Release a chain of Lines that belong to no list, linked by `next` up to a null.
void chain_free(Line* first);
// line_replace for a substitution: the line's length `t` is known, `len` >= 0 characters
// of `text` hold no NUL and do not lie in the line. The same Line also takes a text of
// another length when its block's size class holds it; a new Line is made only otherwise
// (null, the line unchanged, when no memory is left for it).
[[nodiscard]] Line* line_substitute(Line* line, int t, int pos, int ndel, const char* text,
                                    int len);
// Whether a Line of `t` characters keeps its block for a text of `newt` characters (its size
// class holds both): line_substitute and line_rewrite then allocate nothing.
bool line_keeps_block(int t, int newt);
// An unlinked block for a Line of `len` characters, for line_rewrite; null when no memory is
// left (nothing shown). One not used goes back with line_block_release.
[[nodiscard]] Line* line_block(int len);
void line_block_release(Line* block, int len);
// The whole text of `line` (of `t` characters) becomes the `len` characters of `text`, which
// do not lie in the line: in the Line's own block when line_keeps_block(t, len) (`block` is
// then null), else in `block` (a line_block of `len`), which takes the Line's place in its
// list while the Line is released. Returns the Line holding the text. Never fails.
Line* line_rewrite(Line* line, int t, const char* text, int len, Line* block);
// Lines from `from` (inclusive) to win's sentinel, less `skip`, clamped to 0..limit.
int lines_count(const Window* win, const Line* from, int skip, int limit);
// Move `line` up to |n| Lines forward (n > 0, may end on the sentinel) or backward (n < 0,
// never onto the sentinel) within win's text; returns the signed number of steps made.
int lines_step(const Window* win, Line*& line, int n);
// Number of characters in a Line's text.
int line_length(const Line* line);

// ---- Characters ------------------------------------------------------------------------
// A line's text is bytes and stays bytes. In UTF-8 mode (the locale's character set is UTF-8)
// the editor moves, deletes and shows it by characters: a character is one valid UTF-8
// sequence of a printable code point (not the space) with the zero-width marks after it, or
// else one byte alone (an ASCII byte, a byte of no valid sequence, a sequence of a
// non-printable or zero-width code point standing by itself). Outside UTF-8 mode every byte
// is a character. Every position the cursor takes, and every end of a span it deletes,
// lies on the first byte of a character (or the end of the line); only while a character
// is being typed does the cursor stand after its bytes (edit.h, typed_flush).
extern bool utf8_mode;

// The code point of the valid UTF-8 sequence at `p` (shortest form, no surrogates, at most
// U+10FFFF) into `cp`, and its length 1 to 4; 0 when no valid sequence starts there.
int utf8_decode(const char* p, char32_t& cp);
// The UTF-8 bytes of code point cp into out (room for 4): their number, 0 for a surrogate
// or a value beyond U+10FFFF.
int utf8_encode(char32_t cp, char* out);
// The width rule (text/chars.cpp), in two questions asked apart, so that where characters
// begin never depends on how wide one is drawn. What a code point is: a glyph of its own
// (`base`), a zero-width mark drawn with the glyph before it (`mark`), or nothing shown
// (`none`: the controls, DEL, C1, what the C library finds unprintable), which is named
// byte by byte. Boundaries ask only this.
enum class Glyph { none, mark, base };
Glyph code_glyph(char32_t cp);
// The columns a `base` code point takes, 1 or 2 (0 for any other). Both follow the C
// library's wcwidth except where `wcwidth_exceptions` in text/chars.cpp says otherwise.
int code_width(char32_t cp);
// The bytes of the character at `p` (0 at the NUL); marks beyond CHAR_MAX_BYTES begin a
// character of their own.
inline constexpr int CHAR_MAX_BYTES = 32;
int char_size(const char* p);
// The first byte of the character holding byte `i` of `text` (i at the NUL: i).
int char_start(const char* text, int i);
// The index after the character at `i`, and the start of the character before `i` (i > 0).
inline int char_next(const char* text, int i) { return i + char_size(text + i); }
inline int char_prev(const char* text, int i) { return char_start(text, i - 1); }
// True when `i` is the first byte of a character or the end of the text.
inline bool char_boundary(const char* text, int i) { return char_start(text, i) == i; }
// `i` when it is a boundary, else the end of the character holding byte i.
inline int char_end(const char* text, int i) {
    const int s = char_start(text, i);
    return s == i ? i : char_next(text, s);
}

// ---- Scratch buffers -------------------------------------------------------------------
// Each is a sentinel with an empty text.
extern SentinelLine<1> typed_buffer;   // one Line "x": each typed character overwrites it
extern SentinelLine<1> break_buffer;   // two empty Lines: one line break
extern SentinelLine<1> paste_buffer;   // CUT, APEND; PASTE, RPLCE
extern SentinelLine<1> line_buffer;    // DELL, DELEL, DELLN; UNDL
extern SentinelLine<1> word_buffer;    // DELW; UNDW
extern SentinelLine<1> char_buffer;    // DELCH, DELC; UNDC
extern SentinelLine<1> replace_buffer; // RPLCE's replaced text

// ---- Files -----------------------------------------------------------------------------
inline constexpr int read_buffer_size = 1200;
// Results of file_load.
enum class Load {
    done,          // the whole file was read
    open_failed,   // the file could not be opened
    read_failed,   // a read failed before the end
    out_of_memory, // no memory for a Line
};
// The verb of a failed load as messages show it: "opening", "reading", "allocating memory
// for"; "" for Load::done.
const char* load_error_verb(Load failure);

// What the editor knows of the file a window's text came from, to tell at saving time
// whether another program (or another window) has replaced or changed it since.
struct FileStamp {
    bool known = false;   // taken when the file was read
    bool seen = false;    // the file existed then
    bool partial = false; // the text holds only part of it (a read error, no memory, denied)
    bool torn = false;    // a save failed half-way through rewriting it, and could not put
                          // the previous version back: that is only in its backup
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime_s = 0, mtime_ns = 0;
};

// How the lines of a window's file end. Outside the classic run (`crlf_files`) a file read
// whole whose every line ends in CR LF (at least one line; the last may have no line end at
// all) is a CRLF file: its Lines hold the text without the CRs, and every write of them puts
// CR LF where an LF file gets LF (none after a last line that had none). Any other file is
// held byte for byte.
struct LineEnds {
    bool crlf = false;      // CR LF after each line
    bool open_last = false; // a CRLF file whose last line had no line end: written without one
};
extern bool crlf_files; // set at start-up outside the classic run

// Read file `name` and insert its lines before `before`. Each line, however long, becomes
// one Line; a NUL ends its Line's text and makes the result Load::read_failed
// once the whole file is read. Only plain files are read (nothing else is even opened).
// With `stamp` the file's identity is recorded there; with `added` the number of Lines
// inserted (whatever the result). With `ends` and crlf_files, a CRLF file is read without
// its CRs and `ends` says so (a file that turns out not to be one keeps every byte).
Load file_load(const char* name, Line* before, FileStamp* stamp = nullptr, int* added = nullptr,
               LineEnds* ends = nullptr);
// Write text from `line` (never at or past `end`) to `name`; see the file-writing rules. The
// lines end as `ends` says. Returns the number of lines written, or -1 (the message has been
// shown either way).
int file_write(const char* name, Line* line, Line* end, int startidx, int endidx, int nlines,
               LineEnds ends = {});
// Save a window's text over its file, keeping the previous version under its backup name.
// The file's name holds the complete old or the complete new text at every moment; a save
// that fails changes nothing on disk. Asks first when the file changed since it was read or
// was not read completely. Returns the number of lines, or -1 (the window must stay).
int file_save(Window* window);
// Whether file_save could save over `name` as this user: true for a name with no file yet;
// false for a file that exists but that a save would refuse (not a plain file, one the user
// may not write) or a file whose folder takes no new file (the save makes its new file or
// the safety copy of an in-place rewrite there).
bool file_may_save(const char* name);
// The backup name of a file name: the extension of the last path component replaced by
// ".Bu", or ".Bu" appended; always in the same folder as the name.
std::string backup_name(const char* name);

// ---- Emergency files -------------------------------------------------------------------
// Write a window's text, one line per Line, to a new emergency file: NAME.save beside the
// file (NAME.save.1, NAME.save.2, ... when that name is taken), else the same name in the
// current folder, else in the home folder. Nothing existing is replaced or followed, and the
// window's file itself is not touched. The file gets the permission bits of the window's
// file, 0600 when there is none. True with `where` the name written; false when no folder
// took it.
bool file_rescue(const Window* window, std::string& where);
// The same with async-signal-safe calls only and nothing allocated (for a fatal signal):
// `home` is the home folder (null for none), and the name written goes into `where` (room
// bytes with its NUL; false when it does not fit).
bool file_rescue_into(const Window* window, const char* home, char* where, std::size_t room);
// The first emergency name of file `name`: NAME.save, or, when the last component is too
// long for that, its start (cut on a character boundary) with a tag of eight hexadecimal
// digits and ".save".
std::string emergency_name(const char* name);
// Whether an emergency file of `name` lies beside it and is newer than the file (or the file
// is not there): a run ended without the user, and that text was never saved.
bool emergency_newer(const char* name);

// ---- History ---------------------------------------------------------------------------
// Each window keeps the steps that changed its text, so that UNDO can take the newest back
// and REDO do it again. A step holds the Lines its change took out of the text (the very
// blocks, so that every Line the text held before comes back as itself; those moved into a
// scratch buffer stay there, borrowed) and finds the Lines it put in by their neighbours;
// applying a step swaps the two runs. A substitution is held as its two texts and the
// places it changed.
struct HistStep;
struct HistCursor {
    Line* line = nullptr; // the cursor's line
    int above = 0;        // the Lines above it (the window's cabove)
    int idx = 0;          // its index there
    int selidx = -1;      // the select anchor, as in the window
    int seloff = 0;
};
struct History {
    HistStep* first = nullptr; // the oldest step
    HistStep* last = nullptr;  // the newest step
    HistStep* done = nullptr;  // the newest step in effect; those after it are to redo
    // The text equals its file after this step (null: at the start). A save closes its window,
    // so the file's state is the one the window was opened with, until steps are dropped.
    HistStep* clean = nullptr;
    bool clean_known = true;   // false once that state can no longer be reached
    long bytes = 0;            // held by the steps: their records and the Lines they keep
    HistCursor before;         // the cursor where the current command found it
    long before_command = -1;  // the command `before` was taken in
    long lost_command = -1;    // the command in which recording gave up
    const char* lost = nullptr; // why, until the message is shown
};

// The most a window's history holds, in bytes; past it the oldest steps are dropped. A
// budget of 0 records nothing (the benchmarks measure the editor without a history so).
inline constexpr long HISTORY_BUDGET = 256L * 1024 * 1024;
extern long history_budget;
// The number of the command being carried out, and whether it is a typed character (a run
// of them makes one step). Set by the dispatcher for each command.
extern long hist_command;
extern bool hist_typing;

// The window's cursor as it stands before a change: call before the first change a command
// makes to the window's text.
void hist_mark(Window* w);
// True while changes to w's text are being recorded (false once recording gave up in the
// current command).
bool hist_recording(const Window* w);
// The Lines shown_first..shown_last (null, null: none) now stand in w's text right after
// `at` (a Line of the text or its sentinel) where the chain `held` stood (null-terminated,
// belonging to no list; null: none). The history keeps the chain, or releases it when it
// cannot record the change (the change stands either way; the reason is shown at the end of
// the command).
void hist_splice(Window* w, Line* at, Line* shown_first, Line* shown_last, Line* held);
// line_replace for a Line of w's text: the replaced Line goes to w's history. A change of
// the same length, which line_replace makes in place, gets a new Line too while recording.
[[nodiscard]] Line* hist_line_replace(Window* w, Line* line, int pos, int ndel, const char* text,
                                      int len);
// line_substitute for a Line of w's text (of `t` characters): the replaced Line goes to w's
// history; only the newest Line the current command's step made keeps its block.
[[nodiscard]] Line* hist_line_substitute(Window* w, Line* line, int t, int pos, int ndel,
                                         const char* text, int len);
// As line_replace on a Line of w's text, but while recording the replaced Line is handed
// back in `old` (unlinked) instead of being released, for a later hist_splice; `old` is null
// when the change was made in place or nothing changed.
[[nodiscard]] Line* hist_line_renew(Window* w, Line* line, int pos, int ndel, const char* text,
                                    int len, Line*& old);
// A copy of `line` takes its place in w's text, the line itself going to the history, so
// that the copy can be changed in place; the cursor's line pointer follows. Returns the
// copy, or `line` when not recording or no memory is left (recording then gives up).
Line* hist_line_copy(Window* w, Line* line);
// The Lines first..last, just moved from w's text into a scratch buffer, stay there: the
// record of the change (made by the next hist_splice for w in this command) borrows them as
// part of the run the text lost, right after its Line `after` (null: at the start), until
// UNDO needs them back (the buffer then gets copies) or the buffer lets go of them.
void hist_lend(Window* w, Line* first, Line* last, Line* after);
// lines_free for a scratch buffer's Lines from `first` up to, not including, `end`: Lines a
// record borrowed go to it instead of being released. Returns `end`.
Line* hist_buffer_free(Line* first, Line* end);
// The command is done: the cursor after each window's step is noted, and a window whose
// history was given up says why.
void hist_command_done();
// UNDO and REDO on w's text: false when there is no step to take back or do again. The
// cursor and select anchor become those before (UNDO) or after (REDO) the step, the changed
// flag follows, and the caller redraws.
bool hist_undo(Window* w);
bool hist_redo(Window* w);
// Release every step of a history.
void hist_clear(History& h);

// ---- Settings ----------------------------------------------------------------------------
// What COMND's `set` and the key file's `set` lines change (text/settings.cpp). The start
// values are the designed behaviour.
inline constexpr int MAX_TAB_WIDTH = 32;
struct UserSettings {
    bool case_exact = false;   // search letters as typed (false: ASCII letters fold)
    bool find_pattern = false; // FIND, FNDNX, SUBS and SUBST take POSIX extended patterns
    int tabs = 8;              // columns between tab stops, 1 to MAX_TAB_WIDTH
    bool indent = false;       // NEWL and OPENL start the new line with the old one's blanks
    int expand = 0;            // Tab inserts blanks to the next multiple of this; 0: a tab
    int fill = 0;              // FILL's width; 0: the window's width less one column
    bool hint = true;          // the first screen's hint
    bool recall = false;       // UP in FIND's prompt recalls the last string (not in the
                               // classic run, where UP keeps its meaning there)
};
extern UserSettings user_settings;
// Set setting `name` (a unique prefix will do) to `value`; false with `why` (a message) set
// when either is not understood, and `s` unchanged.
bool setting_apply(UserSettings& s, const std::string& name, const std::string& value,
                   std::string& why);
// The same for "NAME VALUE" as one line (the words after `set`).
bool setting_line(UserSettings& s, const std::string& line, std::string& why);
// Every setting as "name value", in a fixed order.
std::vector<std::string> settings_shown(const UserSettings& s);
void settings_clear();
// ---- The window's text ------------------------------------------------------------------
// The one way edit/ and control/ change a window's Lines: each operation records the change
// for the undo history and for the change journal both (text/journal.cpp). The raw Line
// operations above are for the scratch buffers and for Lines not yet in a text; the hist_*
// operations are reached only through these (tests/test_boundaries.cpp holds both).
// text_change_begin before the first change a command makes (hist_mark); the others as the
// hist_* operations they stand for.
void text_change_begin(Window* w);
bool text_recording(const Window* w);
[[nodiscard]] Line* text_line_replace(Window* w, Line* line, int pos, int ndel, const char* text,
                                      int len);
[[nodiscard]] Line* text_line_substitute(Window* w, Line* line, int t, int pos, int ndel,
                                         const char* text, int len);
[[nodiscard]] Line* text_line_renew(Window* w, Line* line, int pos, int ndel, const char* text,
                                    int len, Line*& old);
void text_splice(Window* w, Line* at, Line* shown_first, Line* shown_last, Line* held);
// hist_lend: the Lines first..last, just moved from w's text into a scratch buffer, are
// among those the next text_splice of this command took out of the text (for the journal
// too), right after `after` of its held chain.
void text_lend(Window* w, Line* first, Line* last, Line* after);
// hist_buffer_free: a scratch buffer lets go of its Lines first up to `end`.
Line* text_buffer_free(Line* first, Line* end);
// The characters from..to of `line` changed by `change` (CHNGC); `line` and the window's
// cursor line follow the Line that now holds them. Nothing changes when no memory is left.
void text_line_case(Window* w, Line*& line, int from, int to, char (*change)(char));
bool text_undo(Window* w);
bool text_redo(Window* w);

// ---- The change journal ------------------------------------------------------------------
// While a window's text differs from its file, every change is in the window's journal
// under the state folder (journal_folder), written before the command returns and flushed to
// the disk after a second without a key. Off unless start-up turns it on (PLIV_JOURNAL=off
// keeps it off); the tests' globals start with it off.
struct Journal;
extern bool journal_on;
// After the file was read into w (the window in the ring): the journals of earlier runs of
// the file are offered for recovery or named, and w's own journal is begun.
void journal_open(Window* w);
// Around every command: the cursor lines are where the line numbers are counted from, and
// at the end the command's records are committed and written.
void journal_command_begin();
void journal_command_done();
// The journal to the disk now (before a save).
void journal_flush(Window* w);
// A clean end of the window (saved, quit, closed): its journal is removed, and after a save
// the earlier ones the user kept too.
void journal_end(Window* w, bool saved);
// The window's record goes without a clean end: the journal stays where it is.
void journal_forget(Window* w);
// Called by the history as UNDO or REDO swaps the run out_first..out_last after `at` for the
// run in_first..in_last (either may be null), before it does so.
void journal_swap(Window* w, Line* at, Line* out_first, Line* out_last, Line* in_first,
                  Line* in_last);
// Called by the history as UNDO or REDO writes the `len` characters of `text` over the whole
// text of `line`, before it does so; journal_moved after it, when a new block `now` took the
// Line's place.
void journal_rewrite(Window* w, Line* line, const char* text, int len);
void journal_moved(Window* w, const Line* line, Line* now);
// Whether every change to w's text is in its journal (read only: a fatal signal's handler
// asks it).
bool journal_keeps(const Window* w);
// For the tests: the window's journal file ("" when none) and the bytes known on the disk.
std::string journal_path(const Window* w);
long long journal_synced(const Window* w);

// Release every Line of the scratch buffers and make them empty; the history's budget and
// command count to their start values.
void text_globals_clear();
