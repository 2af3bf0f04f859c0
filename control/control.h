// Editor control as the running editor sees it: the run settings and the set-up of the
// control window. The command codes (control/commands.h) and the way to the user
// (control/messages.h) come with it; the other folders include only those two.
#pragma once

#include "control/commands.h"
#include "control/messages.h"

// ---- Run settings ----------------------------------------------------------------------
inline constexpr int OPT_NOINSDEL = 1; // the only bit of `options`: -o was given
inline constexpr int DEFAULT_ROWS = 24; // without -p
inline constexpr int DEFAULT_COLS = 80; // without -w
extern int scrrows;                    // screen rows, 8 to 999
extern int scrcols;                    // screen columns, 40 to 399
extern int options;                    // option bits

// Store the run settings, create and place the control window, set up the terminal.
void ctl_setup(int rows, int cols, int opts, int seven);

void control_globals_clear();
