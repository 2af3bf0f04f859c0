// STUB: Line lists and scratch buffers.
#include "text/text.h"
#include "window/record.h"
Line typed_buffer, break_buffer, paste_buffer, line_buffer, word_buffer, char_buffer, replace_buffer;
void list_init(Line* s, char* text) { s->next = s->prev = s; s->text = text; }
Line* line_insert(Line* before, const char*, int) { return before; }
Line* lines_free(Line*, Line* end) { return end; }
Line* line_replace(Line*, int, int, const char*, int) { return nullptr; }
int lines_count(const Window*, const Line*, int, int) { return 0; }
int lines_step(const Window*, Line*&, int) { return 0; }
int line_length(const Line*) { return 0; }
void text_globals_clear() {}
