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
// A layout divides the screen anew first (full) or only repaints (repaint).
enum class LayoutMode { repaint, full };
// Repaint every window that has a screen area, after dividing the screen anew when full.
void win_layout(LayoutMode mode);
// Draw the text area again as it stood: each window's status line and rows (the cursor lines
// where they stand), the rows below the last window erased; the control row is not touched.
void win_redraw();
// Give a window its screen area (and its status line) if it fits; 1 when placed.
int win_place(Window* w, int top, int maxr, int rows);

// Release every file window and the control window; reset the ring.
void window_globals_clear();
