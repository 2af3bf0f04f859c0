// STUB: line rendering.
#include "terminal/terminal.h"
const char* char_name(int) { return "?"; }
int index_to_col(int col, int, const char*, int) { return col; }
int col_to_index(int, int, const char*) { return 0; }
int render_run(const char*, int, int col, int, int, int) { return col; }
int render_line(Window*, int, int col, const char*, int, int, int) { return col; }
