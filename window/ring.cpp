// STUB: window ring and layout.
#include "window/window.h"
Window* win_open(const char*) { return curwin; }
Window* win_close(Window*, int) { return curwin; }
Window* win_make_current(Window* w) { return w; }
void win_layout(int) {}
int win_place(Window*, int, int, int) { return 0; }
void win_unplace(Window*) {}
void window_globals_clear() {}
