// The running editor: start-up, the main loop and the dispatcher. Only main.cpp and the
// tests need these.
#pragma once

struct Window;

// The program: check options, set up, edit, reset. Returns the exit status.
int pliv_main(int argc, char** argv);

// Dispatch results.
inline constexpr int GO_ON = 0;
inline constexpr int EXIT_ALL = 1;  // write and close every window
inline constexpr int CLOSE_ALL = 2; // close every window without writing, or none is left

void main_loop();
int dispatch(Window* w, int code);
void not_implemented(int index);

// Bring every subsystem's global state back to its start, releasing everything held.
void editor_globals_clear();
