// STUB: control sequences and cursor addressing.
#include "terminal/terminal.h"
const char* csi = "\x9b";
const char* nel = "\x85";
Window* cwin = nullptr;
int curr = 0, curc = 0, curattr = 0;
void term_setup(int) {}
void term_reset() {}
void term_select(Window*) {}
void term_clear() {}
int term_goto(int, int newc) { return newc; }
int term_goto_col(Window*, int, int dcol) { return dcol; }
void term_insert_lines(int) {}
void term_delete_lines(int) {}
void term_erase_eol() {}
void term_delete_chars(int) {}
void term_write(int, const char*, int) {}
void term_write_mark() {}
void terminal_globals_clear() {}
