// Editing operations on a file window: cursor movement, deletion and insertion through the
// scratch buffers, search and substitute, and the select range.
#pragma once

#include "window/record.h"

// ---- Cursor movement -------------------------------------------------------------------
// Move the cursor to the line `delta` lines from cline (line null: stepped there), at
// display column `column` (display 1) or character index `column` (display 0; -1 = end).
void move_cursor(Window* w, Line* line, int delta, int column, int display);

struct WordStop {
    Line* line;
    int idx;
    int delta; // lines from the cursor line: -1, 0 or +1
};
WordStop word_stop(Window* w);

// ---- Deleting and inserting ------------------------------------------------------------
// Move the text between the cursor and index `idx` of the line `lines` lines away into
// `buf` (emptied first unless `append`).
void span_delete(Window* win, Line* buf, int lines, int idx, int append);
// Insert a copy of buf's text at the cursor; with `advance` the cursor ends after it.
void buffer_insert(Window* win, Line* buf, int advance);
// The paths for spans and insertions with line breaks, used by the two above: `d` is the
// signed line distance, `start` and `end` the upper and lower Line of the span.
void span_delete_lines(Window* win, Line* buf, int d, int idx, Line* start, Line* end);
void buffer_insert_lines(Window* win, Line* buf, int advance);

// ---- Search and substitute -------------------------------------------------------------
extern char* search_string; // allocated with mem_alloc; null when there is none

int match_here(const char* pattern, const char* text, int fold);
// Search from (line, index); on success line/index give the match and the result is the line
// distance; on failure line is null, index is w's cidx and the result 0.
int search_text(Window* w, const char* pattern, Line*& line, int& index, int backward, int fold,
                int skip);
int substitute_window(Window* w, const char* old, const char* replacement);
void substitute(Window* w);

// ---- Select range ----------------------------------------------------------------------
void select_end(Window* win);
void change_case(Window* win);
void write_range(Window* win, Line* paste);

void edit_globals_clear();
