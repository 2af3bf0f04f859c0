// The running editor: start-up, the main loop and the dispatcher. Only main.cpp and the
// tests need these.
#pragma once

struct Window;

// The program: check options, set up, edit, reset. Returns the exit status.
int pliv_main(int argc, char** argv);

// What the main loop does after a command.
enum class AfterCommand {
    go_on,
    exit_all,  // write and close every window
    close_all, // close every window without writing, or none is left
};

void main_loop();
AfterCommand dispatch(Window* w, int code);
void not_implemented(int index);

// Bring every subsystem's global state back to its start, releasing everything held.
void editor_globals_clear();
