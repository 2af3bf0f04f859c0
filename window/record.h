// The Window record that every subsystem shares, and the global window state.
#pragma once

#include "text/text.h"

// One record per file window plus the control window. Rows and columns are relative to the
// window and 0-based. The record and its name are one allocation.
struct Window {
    static constexpr int noinsdel = 1; // never use character insertion or deletion (-o)
    static constexpr int onscreen = 4; // the window has a screen area
    static constexpr int backward = 8; // the current direction is backward
    static constexpr int readonly = 16; // view mode (-R): no command changes the text

    Window* next = nullptr; // next window in the ring
    Window* prev = nullptr; // previous window in the ring
    Line* cline = nullptr;  // the cursor's line; &eob on the end-of-buffer line
    int cidx = 0;           // cursor's character index in cline, 0..length
    int nlines = 0;         // Lines in the text (the eob line not counted)
    int cabove = 0;         // Lines above cline: its line number - 1; nlines on the eob line
    int crow = 0;           // cursor's row among the text rows, 0..maxr
    int ccol = 0;           // cursor's display column in the text, before the shift
    int selidx = -1;        // select anchor's character index; -1 = no select range
    int seloff = 0;         // anchor's line, in lines from the cursor line (negative above)
    int flags = 0;          // noinsdel | onscreen | backward | readonly
    int attr = 0;           // attribute bits the text is drawn with
    int maxr = 0;           // index of the last text row; 0 when not placed
    int numc = 0;           // screen columns of the window
    int shift = 0;          // first display column shown
    int limit = 0;          // shift + numc
    int top = 0;            // screen row of the first text row
    int left = 0;           // screen column of the first column (always 0)
    int upmarg = 0;         // upper scroll margin, maxr / 4
    int lomarg = 0;         // lower scroll margin, maxr - maxr / 4
    // 1 once the text differs from the file as read or last saved: set by every operation
    // that changes the window's Lines (span_delete, buffer_insert, substitute_window,
    // change_case, INCLD), at the point where the change is made. A save clears it (a
    // saved window is closed at once), WRITE of a range does not. The emergency save at an
    // unplanned end writes only the windows that have it. UNDO and REDO set it anew: 0 at
    // the step where the text was as read or saved.
    int modified = 0;
    SentinelLine<6> eob{{}, "[EOB]"}; // sentinel of the text; shown as "[EOB]"
    char* name = nullptr; // file name as typed, stored just past the record
    FileStamp stamp;      // the file as it was read, for the save's checks
    LineEnds ends;        // how its lines end in the file (CR LF or LF)
    History hist;         // the steps UNDO and REDO take back and do again
    Journal* journal = nullptr; // the change journal, while it is kept
};

// Allocate a record with room for `name` (one block), fields at their start values, the eob
// list empty and the name copied. Null when no memory is left. Release with window_free.
Window* window_alloc(const char* name);
void window_free(Window* w);

// nlines and cabove follow every change of a file window's Lines and cursor line through
// these, called once the change is made. `n` Lines came into the text (n < 0: left it) and
// the cursor's line has `above` Lines more above it than before (negative: fewer).
void window_lines_added(Window* w, int n, int above);
// The cursor's line is now `d` Lines further down (d < 0: up).
void window_cursor_moved(Window* w, int d);
// Count both afresh by walking the text (after it was made by other means).
void window_count_lines(Window* w);

extern Window* curwin; // the current window; null once the last file window is closed
extern int nwin;       // number of file windows in the ring
extern Window* ctlwin; // the control window (never in the ring)
