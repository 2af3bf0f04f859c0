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

void term_setup(int seven);
void term_reset();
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

// ---- Line rendering --------------------------------------------------------------------
// The printable name of a control character m (0..31) or DEL (127): "^A", "<ESC>", "<DEL>".
const char* char_name(int m);
// Display column after the first `count` characters of `text` (count -1: all), from `col`;
// limit + 1 once the column would pass `limit`.
int index_to_col(int col, int limit, const char* text, int count);
// Characters counted from the start of `text` until column `target` is reached or passed.
int col_to_index(int col, int target, const char* text);
// Draw a run of characters whose first starts at display column `col`.
int render_run(const char* text, int count, int col, int limit, int shift, int attr);
// Draw characters start..end of a line (text points at character `start`) on window row
// `row`, the part inside the select range in reverse video.
int render_line(Window* win, int row, int col, const char* text, int start, int end, int attr);

// ---- Screen update ---------------------------------------------------------------------
int update_line(Window* win, int row, int col, int oldcol, const char* text, int idx, int n,
                int mode);
void draw_lines(Window* win, Line* line, int idx, int endidx, int row, int count);
void window_repaint(Window* win, int place);
void redraw_span(Window* win, int off, int idx);
int scroll_down(Window* win, Line* line, int row, int n);
int scroll_up(Window* win, Line* line, int row, int extra, int n);

void terminal_globals_clear();
