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
// Give a window its screen area (and its status line) if it fits; 1 when placed.
int win_place(Window* w, int top, int maxr, int rows);

// Release every file window and the control window; reset the ring.
void window_globals_clear();
