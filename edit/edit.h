// Editing operations on a file window: cursor movement, deletion and insertion through the
// scratch buffers, search and substitute, and the select range.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "window/record.h"

// ---- Cursor movement -------------------------------------------------------------------
// What move_cursor's `column` is: a character index (-1: the end of the line) or a display
// column.
enum class MoveTo { index, column };
// Move the cursor to the line `delta` lines from cline (line null: stepped there), at
// character index or display column `column`, as `to` says.
void move_cursor(Window* w, Line* line, int delta, int column, MoveTo to);
// Move the cursor to the start of the line with `n` lines above it (n = nlines: the
// end-of-buffer line; n is kept within 0..nlines), found from the nearest of the first line, the cursor's line and the
// end of the text.
void move_to_line(Window* w, int n);

struct WordStop {
    Line* line;
    int idx;
    int delta; // lines from the cursor line: -1, 0 or +1
};
WordStop word_stop(Window* w);

// ---- Deleting and inserting ------------------------------------------------------------
// Whether a deletion empties its scratch buffer first or adds to what it holds.
enum class IntoBuffer { emptied, appended };
// Move the text between the cursor and index `idx` of the line `lines` lines away into
// `buf`, emptied first or added to.
void span_delete(Window* win, Line* buf, int lines, int idx, IntoBuffer into);
// Where the cursor ends after an insertion: in front of the inserted text or after it.
enum class InsertCursor { stays, advances };
// Insert a copy of buf's text at the cursor.
void buffer_insert(Window* win, Line* buf, InsertCursor cursor);
// Insert `n` bytes of text at the cursor as one insertion, each "\n" a line break, and leave
// the cursor after it; the window is drawn once. Without memory for the text nothing is
// inserted ("No memory to make line" is shown).
void text_insert(Window* win, const char* text, std::size_t n);
// After a change: where bytes were joined into one character around the cursor (UTF-8 mode),
// the cursor goes to that character's start, or past it (`past`, an insertion it advances
// over), and the terminal cursor with it; a select anchor on the cursor line inside a
// character goes past it.
void cursor_on_character(Window* win, bool past);
// In UTF-8 mode a character typed byte by byte is shown once it is complete: the screen does
// not show the bytes of an unfinished one typed last. Until the next key the cursor stands
// right after them, where its next byte goes, even where they join the bytes after them
// into one character. Show them now (by their names), as every command but the typing of
// the next byte must first; a cursor inside a character then goes past it. Nothing when
// none are pending.
void typed_flush();
// The screen has been drawn anew from the text, the pending bytes with it: they count as
// shown, and the cursor goes past them as after typed_flush.
void typed_redrawn();
// Forget the pending bytes (the globals are cleared).
void typed_forget();
// Whether such bytes are pending: the screen then lags behind the text by them.
bool typed_waiting();

// The select anchor (seloff, selidx; selidx < 0: no select range) after a change with line
// breaks, measured from where the cursor ends. It keeps marking its character; an anchor
// inside a deleted span goes to the span's start.
struct SelectAnchor {
    int seloff;
    int selidx;
};
// A span deletion with the signed line distance `d`, from index `cidx` of the upper Line to
// index `e` of the lower one; `eobcase`: the span runs from inside a line onto eob.
SelectAnchor span_anchor(SelectAnchor anchor, int d, int cidx, int e, bool eobcase);
// An insertion at index `pos` of `m` new Lines, the buffer's last piece `lastlen` characters
// long; `onto_eob`: inserted before eob, the last piece became a new Line too.
SelectAnchor insert_anchor(SelectAnchor anchor, int pos, int lastlen, int m, bool onto_eob,
                           bool advance);

// ---- Search and substitute -------------------------------------------------------------
extern char* search_string; // allocated with mem_alloc; null when there is none

enum class Direction { forward, backward };
// Whether letters in either case match each other.
enum class Letters { exact, folded };
// Whether a match at the start position counts or is passed over.
enum class AtStart { matches, skipped };
// Search from (line, index) in `direction`. On success line/index give the match and the
// result is the line distance; on failure line is null, index is w's cidx and the result 0.
int search_text(Window* w, const char* pattern, Line*& line, int& index, Direction direction,
                Letters letters, AtStart start);
// The search that FIND, FNDNX, SUBS and PAGE's callers make: `text` as plain text or as a
// pattern (`set find`), letters as `set case` says. As search_text, with the match's length
// in `len`; on failure len is -1 when the pattern was bad (its message is shown).
int find_match(Window* w, const char* text, Line*& line, int& index, int& len,
               Direction direction, AtStart start);
void substitute(Window* w);

// ---- Select range ----------------------------------------------------------------------
void select_end(Window* win);
// FILL: the words of each paragraph (ended by blank lines) of `lines` laid out again in lines
// no wider than `width` columns, each line led by the paragraph's first line's blanks; a
// word wider than that stands alone. Blank lines stay as they are.
std::vector<std::string> fill_lines(const std::vector<std::string>& lines, int width);
// FILL on the lines of w's select range (fill width `user_settings.fill`, else the window's width
// less one); the range ends. Without a range "Select not active".
void fill_range(Window* win);
void change_case(Window* win);
void write_range(Window* win, Line* paste);

void edit_globals_clear();
