// STUB: deleting and inserting.
#include "edit/edit.h"
void span_delete(Window*, Line*, int, int, int) {}
void buffer_insert(Window*, Line*, int) {}
