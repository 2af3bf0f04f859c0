// Window records and the global window state. A record and its name are one heap block: the
// name is stored just past the fixed fields.
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "window/record.h"

Window* curwin = nullptr;
int nwin = 0;
Window* ctlwin = nullptr;

Window* window_alloc(const char* name) {
    std::size_t n = std::strlen(name);
    void* block = mem_alloc(sizeof(Window) + n + 1);
    if (!block)
        return nullptr;
    Window* w = new (block) Window;
    list_init(&w->eob);
    w->cline = &w->eob;
    w->name = reinterpret_cast<char*>(w + 1);
    std::memcpy(w->name, name, n + 1);
    return w;
}

void window_lines_added(Window* w, int n, int above) {
    w->nlines += n;
    w->cabove += above;
}

void window_cursor_moved(Window* w, int d) { w->cabove += d; }

void window_count_lines(Window* w) {
    int n = 0, above = 0;
    for (const Line* l = w->eob.next; l != &w->eob; l = l->next) {
        if (l == w->cline)
            above = n;
        n++;
    }
    w->nlines = n;
    w->cabove = w->cline == &w->eob ? n : above;
}

void window_free(Window* w) {
    if (!w)
        return;
    journal_forget(w);
    hist_clear(w->hist);
    w->~Window();
    mem_free(w);
}
