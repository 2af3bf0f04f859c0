// Terminal output: the control sequences and the cached cursor and attributes, the mapping of
// text to display columns, and the incremental screen update.
#pragma once

#include "window/record.h"

// ---- Control sequences and cursor addressing -------------------------------------------
inline constexpr int ATTR_BOLD = 1;    // SGR 1
inline constexpr int ATTR_INSERT = 2;  // IRM set
inline constexpr int ATTR_REVERSE = 4; // SGR 7

extern const char* csi; // 0x9B, or ESC [ with -7
extern const char* nel; // 0x85, or ESC E with -7

extern Window* cwin; // the window output addresses; its text rows are the scrolling region
extern int curr;     // terminal cursor row relative to cwin's top; -1 with curc -1: unknown
extern int curc;     // terminal cursor column relative to cwin's left
extern int curattr;  // attribute bits in force

// ---- Run settings ------------------------------------------------------------------------
// What decides them: the locale, the options and the kind of program.
struct RunChoices {
    bool utf8_locale = false;  // the locale's character set is UTF-8 (locale_utf8)
    bool seven_option = false; // -7 was given
    bool rows_fixed = false;   // -p was given
    bool cols_fixed = false;   // -w was given
    bool full_screen = false;  // the program draws a whole screen (the editor), not lines
};
// How the program talks to the terminal for the whole run. The editor and pliv-keys both take
// theirs from decide_run_settings, so that the keys pliv-keys shows are the editor's.
struct RunSettings {
    bool utf8 = false;               // UTF-8 mode (utf8_mode)
    bool seven_bit_controls = false; // ESC [, ESC O, ESC E sent instead of CSI, SS3, NEL
    bool seven_bit_keys = false;     // 0x8F and 0x9B read as text (seven_bit_keys)
    bool keyboard_modes = false;     // xterm's VT220 keyboard, the keyboard protocol, paste
    bool alternate_screen = false;   // the screen drawn on the alternate screen
};
// UTF-8 mode with a UTF-8 locale, which implies the 7-bit forms both ways, as -7 does; the
// keyboard modes in every run; the alternate screen for a full screen whose size is free
// (neither -p nor -w).
RunSettings decide_run_settings(const RunChoices& choices);

// The set-up string: the alternate screen entered (with `alternate`), the VT220 set up, then
// xterm's VT220 keyboard mode saved and set, xterm's NumLock handling saved and reset, the
// keyboard protocol's flags pushed and bracketed paste set. The reset string puts those four
// back first (bracketed paste reset, the flags popped, modes 1035 and 1061 restored), then
// the VT220's own reset, and leaves the alternate screen last. From set-up to reset, a fatal
// signal writes the whole reset string (fatal_farewell).
void term_setup(int seven, bool alternate = false);
void term_reset();
// Only the four modes put back, for the way out that sends no reset string (an internal
// error); nothing when they are not set.
void term_modes_off();
// Back to the normal screen when the set-up went to the alternate one, so that what is
// written next stays in view after the end; nothing otherwise.
void term_leave_alternate();
void term_select(Window* w);
void term_clear();
int term_goto(int newr, int newc);
int term_goto_col(Window* w, int row, int dcol);
void term_insert_lines(int n);
void term_delete_lines(int n);
void term_erase_eol();
void term_delete_chars(int n);
void term_write(int attr, const char* s, int newcol);
void term_write_mark();
// The cursor was moved behind the cache's back: a term_select must come before the next move.
void term_forget_cursor();
// Window `w` is going away: output no longer addresses it.
void term_forget_window(const Window* w);

// ---- Rows outside every window's scrolling region ----------------------------------------
// These address the whole screen (`row` counts screen rows from 0) and leave the cursor
// unknown, so that a term_select comes before the next move.

// Window w's status line on the screen row under its text rows: the row erased (bold and
// reverse off first when on), then bold
// and reverse video (left on), then w's name as char_show shows it, cut at the window's last
// column.
void term_status_line(const Window* w);
// Erase screen row `row` with bold and reverse video off.
void term_erase_row(int row);
// The whole screen, whatever its size now: bold and reverse video off, the scrolling region
// reset to every row, everything erased. No window is addressed afterwards.
void term_wipe();
// Erase screen row `row` as term_erase_row does and write `text` there from the first column,
// at most `width` characters, each reduced to 7 bits and a control character to a space.
void term_text_row(int row, const char* text, int width);

// ---- Line rendering --------------------------------------------------------------------
// Display columns count from 0 at the start of a line's text, before the horizontal shift.
// Counts and indexes are bytes, always on character boundaries (text/text.h); in UTF-8 mode
// a printable character takes its width (1 or 2) and any other byte the width of its name
// "<C3>". Otherwise each byte counts by its low 7 bits: printable characters take 1 column, a tab runs to the
// next multiple of 8, control characters and DEL take the width of their names. NUL ends
// the text. A window shows the columns shift .. limit - 1 (limit = shift + numc).
// No window is wider than WIDEST_WINDOW columns: render_run collects a row of that many and
// the one beyond its edge. The screen's column limit (MAX_COLS, control/control.h) is held
// to it at compile time (control/startup.cpp).
inline constexpr int WIDEST_WINDOW = 399;

// The shown name of a control character m (0..31) or DEL (127): "^A", "<ESC>", "<DEL>".
// Null for any other value.
const char* char_name(int m);
// The character at `p` (not the NUL) as a name or message shows it: its own bytes when it is
// printable (reduced to 7 bits outside UTF-8 mode), else its name, a tab as "<HT>". Written
// NUL-terminated into `out` (room for CHAR_MAX_BYTES * 4 + 1 bytes) with its columns in
// `width`; returns the bytes of the text it takes.
int char_show(const char* p, char* out, int& width);
// Display column after the first `count` characters of `text` (count < 0: all), starting at
// `col`; limit + 1 once the column would pass `limit`. A start beyond the limit is returned
// unchanged.
int index_to_col(int col, int limit, const char* text, int count);
// Characters counted from the start of `text`, their widths added to `col`, until the column
// reaches or passes `target` or the text ends; 0 if `target` <= `col`.
int col_to_index(int col, int target, const char* text);
// Draw `count` characters (< 0: all) whose first starts at display column `col`, with the
// terminal cursor already there (term_goto_col). What lies left of `shift` is skipped but
// counted; a run that passes `limit`, or stops exactly at it while its line goes on, is cut
// and ends with the diamond in the last column. Returns the display column reached
// (limit + 1 after a cut).
int render_run(const char* text, int count, int col, int limit, int shift, int attr);
// Draw characters start .. end - 1 of a line (text points at character `start`; end < 0:
// the end of the line) from display column `col` on window row `row`, the part inside the
// window's select range with ATTR_REVERSE added. Returns the display column reached.
int render_line(Window* win, int row, int col, const char* text, int start, int end, int attr);

// ---- Screen update ---------------------------------------------------------------------
// All of these draw in `win`, which must be cwin, and keep its rows true to its records.

// Where update_line leaves the terminal cursor and which column it returns.
enum class UpdateMode {
    at_change, // the cursor at col, the column of idx; returns col
    after_new, // the cursor after the new characters; returns that column
    unmoved,   // the cursor where drawing ended; returns the column after the new characters
};

// After characters from `idx` on changed in `text` (the line on `row`; `n` new characters
// now at idx, n < 0: all to the end), bring the row up to date. `col`: display column of idx
// (< 0: computed); `oldcol`: where the unchanged tail stands on the screen now (below col:
// col). Internal error 22 for idx + n beyond the text, 23 for a negative idx.
int update_line(Window* win, int row, int col, int oldcol, const char* text, int idx, int n,
                UpdateMode mode);
// Draw `count` lines from `row` on, the first from character `idx`, the last only up to
// character `endidx` (< 0: its end); stops after the eob line. Writes characters only: the
// rows must be blank or already show the same text.
void draw_lines(Window* win, Line* line, int idx, int endidx, int row, int count);
// Where window_repaint leaves the terminal cursor: where drawing ended, or on the window's
// cursor.
enum class RepaintCursor { left, placed };
// Clear the window, put cline at about half height (the first line on row 0 near the start,
// the eob line on the last row near the end), draw every row and set crow and ccol.
void window_repaint(Window* win, RepaintCursor cursor);
// The same with cline on text row `row` (or as far down as the lines above it allow); the
// terminal cursor is left where drawing ended.
void window_repaint_at(Window* win, int row);
// Clear the window and draw every row again with the cursor line on the row it stands on
// (crow), the terminal cursor put on the window's cursor.
void window_redraw(Window* win);
// Redraw the text between the cursor and the position `off` lines from cline at character
// `idx` (< 0: the end of that line), clipped to the window.
void redraw_span(Window* win, int off, int idx);
// `line` stands on `row` (may be above the window): move the rows down by up to `n`,
// bringing earlier lines in at the top; crow grows by the rows scrolled, which are returned.
int scroll_down(Window* win, Line* line, int row, int n);
// `line` stands on `row` (may be below the window): move the rows up by up to `n`, never
// lifting the eob line above the last row, and fill the `extra` already blank bottom rows;
// crow shrinks by the rows scrolled, which are returned.
int scroll_up(Window* win, Line* line, int row, int extra, int n);

void terminal_globals_clear();
