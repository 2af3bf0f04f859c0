// The window built by hand (support/window.h).
#include "support/window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "control/main.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

HandWindow::HandWindow(int top, int maxr, int numc, int shift, int rows, int cols)
    : screen(rows, cols) {
    clean_globals();
    platform_set_exit_hook([](int s) { throw EditorExit{s}; });
    out_set_sink([this](std::string_view b) {
        sent += b;
        screen.feed(b);
    });
    // Taken before window_alloc, so the window's own record is among the blocks the destructor
    // expects back.
    live_ = mem_live();
    w = window_alloc("t");
    EXPECT_NE(w, nullptr) << "no window record";
    // EXPECT_NE only records the failure; the throw is what keeps a null `w` from being used
    // below.
    if (!w)
        throw std::runtime_error("no window record");
    w->flags = Window::onscreen;
    w->top = top;
    w->maxr = maxr;
    w->numc = numc;
    w->shift = shift;
    // The first text column past the right edge: shift 8 with 80 columns gives 88.
    w->limit = shift + numc;
    term_setup(0);
}

HandWindow::~HandWindow() {
    mem_fail_nth(0);
    if (heap_lines_)
        lines_free(w->eob.next, &w->eob);
    else // the lines belong to the test: detach them before the record goes
        w->eob.next = w->eob.prev = &w->eob;
    window_free(w);
    editor_globals_clear();
    EXPECT_EQ(mem_live(), live_) << "blocks not released";
    platform_globals_clear();
}

Line* HandWindow::add(const std::string& text) {
    EXPECT_FALSE(heap_lines_) << "a window holds either the test's lines or the heap's";
    // A deque leaves its elements in place when it grows at the end, so the links and the pointers
    // handed to tests stay valid.
    lines_.emplace_back();
    Line* l = &lines_.back();
    retext(l, text);
    l->prev = w->eob.prev;
    l->next = &w->eob;
    w->eob.prev->next = l;
    w->eob.prev = l;
    // The new line lands just before eob, hence above the cursor only when the cursor stands on
    // eob; the last argument is 1 in that case.
    window_lines_added(w, 1, w->cline == &w->eob ? 1 : 0);
    return l;
}

void HandWindow::retext(Line* l, const std::string& text) {
    EXPECT_LT(text.size(), sizeof(HeldLine::own)) << "a held line's text is cut short";
    // The check above does not stop the test, so the length is also cut to leave room for the
    // closing zero.
    const std::size_t n = std::min(text.size(), sizeof(HeldLine::own) - 1);
    std::memcpy(line_text(l), text.data(), n);
    line_text(l)[n] = '\0';
}

Line* HandWindow::insert(const std::string& text) {
    EXPECT_TRUE(lines_.empty()) << "a window holds either the test's lines or the heap's";
    // Makes the destructor release the lines with lines_free instead of detaching them.
    heap_lines_ = true;
    Line* l = line_insert(&w->eob, text.c_str(), -1);
    EXPECT_NE(l, &w->eob) << "no memory for " << text;
    if (l != &w->eob)
        window_lines_added(w, 1, w->cline == &w->eob ? 1 : 0);
    return l;
}

Line* HandWindow::line(int n) {
    Line* l = w->eob.next;
    while (n-- > 0)
        l = l->next;
    return l;
}

void HandWindow::cursor(int n, int idx, int row) {
    w->cline = line(n);
    window_count_lines(w);
    w->cidx = idx;
    w->crow = row;
    // Derived from the line, `limit` and `idx`, so tests should move the cursor through here
    // rather than set cidx alone.
    w->ccol = index_to_col(0, w->limit, line_text(w->cline), idx);
}

void HandWindow::select() {
    term_select(w);
    take();
}

void HandWindow::paint() {
    Line* l = w->cline;
    int r = w->crow;
    // Climbs from the cursor line to the line on the top row. If the text starts lower, r stays
    // above 0: cursor on the second line at row 3 stops at r = 2, and with maxr 22 the 21 rows
    // from there are drawn.
    while (r > 0 && l->prev != &w->eob) {
        l = l->prev;
        r--;
    }
    draw_lines(w, l, 0, -1, r, w->maxr + 1 - r);
    take();
}

std::string HandWindow::take() { return take_sent(sent); }

// Walks from the cursor's line by the distance between the rows. The row right after the last line
// yields eob itself: with the last line on row 4, row 5 gives eob and row 6 null.
Line* line_on_row(const Window* w, int r) {
    Line* l = w->cline;
    const Line* eob = &w->eob;
    for (int k = r - w->crow; k > 0; k--) {
        if (l == eob)
            return nullptr;
        l = l->next;
    }
    for (int k = r - w->crow; k < 0; k++) {
        if (l->prev == eob)
            return nullptr;
        l = l->prev;
    }
    return l;
}
