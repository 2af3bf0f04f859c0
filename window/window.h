// The ring of file windows and the division of the screen among them.
#pragma once

#include "window/record.h"

// Open a window on a file (asking on the control window when it cannot be read) and make it
// current. Returns the current window afterwards.
Window* win_open(const char* name);
// Whether closing a window saves its file first or drops its text.
enum class Close { dropping, saving };
// Close a window, saving its file first when asked; a window whose file cannot be written
// stays open. Returns the current window afterwards (null when none is left).
Window* win_close(Window* w, Close how);
// Make a window current and bring it onto the screen. Returns `w` (which may be null).
Window* win_make_current(Window* w);
// A layout divides the screen anew first (full), or anew after a change of its size, which
// has been erased (resized: a window shown before keeps its top line where it can), or only
// repaints (repaint).
enum class LayoutMode { repaint, full, resized };
// Repaint every window that has a screen area, after dividing the screen anew unless mode is
// repaint.
void win_layout(LayoutMode mode);
// The screen has taken a new size (scrrows, scrcols): erase it, place the control window on
// its new last row, give every window the new width, lay the windows out again when they
// were laid out, and draw the control row again.
void win_resize();
// Draw the text area again as it stood: each window's status line and rows (the cursor lines
// where they stand), the rows below the last window erased; the control row is not touched.
void win_redraw();
// Draw again the status line that stands on the control row (the last window's, when it
// reaches that row), after a message there was cleared.
void win_status_restore();
// Give a window its screen area (and its status line) if it fits; 1 when placed.
int win_place(Window* w, int top, int maxr, int rows);

// Outside the classic run the window follows its cursor sideways: whenever the cursor would
// stand outside the columns a window shows, its shift is set so that it shows. Off by default.
extern bool auto_shift;
// Where the shift must go for w's cursor to be shown: w->shift when it is shown already (a
// shift set by hand stays), else 0 when the cursor fits in the first width, else a multiple
// of 8 that puts it about half the window's width from the left edge.
int shift_for_cursor(const Window* w);
// With auto_shift, after a command: give w the shift its cursor needs and, when that changed
// it, draw the window again (once) with its rows where they stand. Nothing otherwise.
void win_follow_cursor(Window* w);

// Release every file window and the control window; reset the ring.
void window_globals_clear();
