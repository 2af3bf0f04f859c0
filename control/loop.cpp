// STUB: main loop and dispatcher.
#include "control/main.h"
void main_loop() {}
int dispatch(Window*, int) { return 0; }
void not_implemented(int) {}
