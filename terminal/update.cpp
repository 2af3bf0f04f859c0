// STUB: screen update.
#include "terminal/terminal.h"
int update_line(Window*, int, int col, int, const char*, int, int, int) { return col; }
void draw_lines(Window*, Line*, int, int, int, int) {}
void window_repaint(Window*, int) {}
void redraw_span(Window*, int, int) {}
int scroll_down(Window*, Line*, int, int) { return 0; }
int scroll_up(Window*, Line*, int, int, int) { return 0; }
