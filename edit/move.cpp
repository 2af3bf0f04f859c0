// STUB: cursor movement.
#include "edit/edit.h"
void move_cursor(Window*, Line*, int, int, int) {}
WordStop word_stop(Window* w) { return {w->cline, w->cidx, 0}; }
