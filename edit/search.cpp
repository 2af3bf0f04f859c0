// STUB: search and substitute.
#include "edit/edit.h"
char* search_string = nullptr;
int match_here(const char*, const char*, int) { return 0; }
int search_text(Window* w, const char*, Line*& line, int& index, int, int, int) { line = nullptr; index = w->cidx; return 0; }
int substitute_window(Window*, const char*, const char*) { return 0; }
void substitute(Window*) {}
void edit_globals_clear() {}
