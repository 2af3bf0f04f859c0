// Editor control as the running editor sees it: the run settings and the set-up of the
// control window. The command codes (control/commands.h) and the way to the user
// (control/messages.h) come with it; the other folders include only those two.
#pragma once

#include "control/commands.h"
#include "control/messages.h"

// ---- Run settings ----------------------------------------------------------------------
inline constexpr int OPT_NOINSDEL = 1; // the only bit of `options`: -o was given
inline constexpr int DEFAULT_ROWS = 24; // without -p, when the terminal tells nothing
inline constexpr int DEFAULT_COLS = 80; // without -w, likewise
inline constexpr int MIN_ROWS = 8, MAX_ROWS = 999;
inline constexpr int MIN_COLS = 40, MAX_COLS = 399; // at most WIDEST_WINDOW (terminal.h)
extern int scrrows;                    // screen rows, 8 to 999
extern int scrcols;                    // screen columns, 40 to 399
extern int options;                    // option bits
// -R: every window is read-only (a change says "NAME is read-only"; EXIT saves nothing).
extern bool view_mode;
// Outside the classic run: the first screen's hint, and "NAME is read-only" at open for a
// file this user cannot save.
extern bool start_hint;
extern bool read_only_notice;

// The screen size for a run, in place of the options' values: one given by an option (above
// 0) stays; another is the terminal's (console_size), else LINES or COLUMNS
// (environment_size), else 24 by 80, brought into 8..999 rows and 40..399 columns.
void start_size(int& rows, int& cols);
// The terminal's size changed: every dimension that no option fixed takes the size the
// terminal reports now (kept when it reports none), and the whole screen is laid out and
// drawn again.
void screen_resized();
// After a change of size: the HELP card, when it waits for its key, drawn again over the
// text area laid out for the new size.
void help_resized();
void help_globals_clear();

// Store the run settings, create and place the control window, set up the terminal (on the
// alternate screen with `alternate`; see decide_run_settings in terminal/terminal.h).
void ctl_setup(int rows, int cols, int opts, int seven, bool alternate = false);

void control_globals_clear();
