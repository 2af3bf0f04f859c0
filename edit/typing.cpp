// UTF-8 mode: the bytes of a character typed byte by byte and not shown yet, and their
// showing. Every command but the typing of the next byte ends the wait through typed_flush.
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

// UTF-8 mode: the bytes of an unfinished character typed last, at `idx` of the cursor line of
// `win`, which the screen does not show yet; the cursor stands after them and the terminal
// cursor at `col`, where they begin.
struct TypedPending {
    Window* win = nullptr;
    int idx = 0;
    int col = 0;
};
TypedPending typed_pending;

// Whether the bytes from `from` up to `i` begin a UTF-8 sequence and are too few to end it:
// a character still being typed (whatever stands after it).
bool unfinished_before(const char* text, int from, int i) {
    for (int j = i - 1; j >= from && j >= i - 3; j--) {
        const int b = static_cast<unsigned char>(text[j]);
        if ((b & 0xc0) == 0x80)
            continue;
        const int need = b >= 0xf0 && b <= 0xf4 ? 4 : b >= 0xe0 && b <= 0xef ? 3
                         : b >= 0xc2 && b <= 0xdf ? 2 : 0;
        return need > i - j;
    }
    return false;
}

} // namespace

void typed_flush() {
    Window* w = typed_pending.win;
    if (!w)
        return;
    typed_pending.win = nullptr;
    if (cwin != w)
        term_select(w);
    w->ccol = update_line(w, w->crow, typed_pending.col, -1, line_text(w->cline), typed_pending.idx,
                          w->cidx - typed_pending.idx, UpdateMode::after_new);
    cursor_on_character(w, true);
}

void typed_redrawn() {
    Window* w = typed_pending.win;
    if (!w)
        return;
    typed_pending.win = nullptr;
    if (!(w->flags & Window::onscreen))
        return;
    if (cwin != w)
        term_select(w);
    cursor_on_character(w, true);
}

void typed_forget() {
    typed_pending = TypedPending{};
}

bool typed_waiting() {
    return typed_pending.win != nullptr;
}

bool typed_pending_in(const Window* win, int& idx, int& col) {
    if (typed_pending.win != win)
        return false;
    idx = typed_pending.idx;
    col = typed_pending.col;
    return true;
}

bool typed_unfinished(Window* win, const char* text, int from, int col, int i) {
    if (!unfinished_before(text, from, i))
        return false;
    typed_pending = {win, from, col};
    return true;
}
