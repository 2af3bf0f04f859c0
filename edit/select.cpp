// STUB: select range, change case, write range.
#include "edit/edit.h"
void select_end(Window*) {}
void change_case(Window*) {}
void write_range(Window*, Line*) {}
