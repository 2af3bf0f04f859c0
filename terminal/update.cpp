// Screen update. Every operation keeps a window's rows true to its records: row r shows the
// line r - crow lines from cline, drawn from display column shift and cut at limit, the
// select range in reverse video; rows below the eob line are blank. Edits inside a line
// move the unchanged tail with the terminal's DCH and insert mode where that is cheaper than
// rewriting it; vertical moves scroll with one IL or DL inside the window's scrolling region
// and draw only the rows that came into view.
#include <algorithm>
#include <cstring>

#include "control/messages.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

// Index of the first character at or after `from` that acts as a tab (0x89 does too), or -1.
int first_tab(const char* text, int from) {
    for (int i = from; text[i]; i++)
        if ((text[i] & 0x7f) == '\t')
            return i;
    return -1;
}

// Whether the `n` bytes at `text` hold a character two columns wide.
bool holds_wide(const char* text, int n) {
    for (int i = 0; i < n;) {
        const int size = char_size(text + i);
        if (size > 1 && index_to_col(0, 2, text + i, size) == 2)
            return true;
        i += size > 0 ? size : n;
    }
    return false;
}

// Bring the row up to date from display column `col` (the cursor stands there): `n` new
// characters at `idx` end at `newcol`; the unchanged tail stood at `old` on the screen.
void redraw_change(Window* win, int row, int col, int old, int newcol, const char* text, int idx,
                   int n) {
    const int limit = win->limit;
    const int attr = win->attr;
    const char* tail = text + idx + n;
    const char* from = text + idx;

    enum { draw, rewrite, erase_rewrite, shift_tail } how = erase_rewrite;
    int end = idx + n; // for draw: the index after the last character to draw
    int tab = -1;
    if (newcol == old) {
        how = draw;
    } else if (index_to_col(newcol, limit, tail, -1) >= limit) {
        how = rewrite; // the line reaches the edge: the rewrite covers the whole row
    } else if (win->flags & Window::noinsdel) {
        how = erase_rewrite;
    } else if (index_to_col(old, limit, tail, -1) >= limit) {
        how = erase_rewrite; // what lies beyond the edge is not on the screen to pull in
    } else if (win->shift > col && n > 0) {
        how = erase_rewrite; // insert mode cannot insert left of the shown part
    } else if (utf8_mode && newcol > old && holds_wide(from, n)) {
        how = erase_rewrite; // terminals differ in how far insert mode moves for a wide one
    } else if ((tab = first_tab(text, idx + n)) < 0 || (newcol - old) % user_settings.tabs == 0) {
        how = shift_tail; // no tab in the tail changes its width
    } else {
        const int k = tab - idx;
        const int tabcol = index_to_col(newcol, limit, tail, k - n);
        const int tabold = tabcol - newcol + old;
        if (tabcol / user_settings.tabs == tabold / user_settings.tabs) {
            // The tab still ends on the same stop: nothing after it moves. A tab that
            // grew is drawn too, to blank what stood in its new width.
            how = draw;
            end = newcol > old ? idx + k : idx + k + 1;
        }
    }

    switch (how) {
    case draw:
        if (end > idx)
            render_line(win, row, col, from, idx, end, attr);
        break;
    case rewrite:
        render_line(win, row, col, from, idx, -1, attr);
        break;
    case erase_rewrite:
        if (old > newcol)
            term_erase_eol();
        render_line(win, row, col, from, idx, -1, attr);
        break;
    case shift_tail:
        if (newcol > old) {
            if (col < old)
                term_delete_chars(old - col);
            render_line(win, row, col, from, idx, idx + n, attr | ATTR_INSERT);
        } else {
            term_delete_chars(old - newcol);
            render_line(win, row, col, from, idx, -1, attr);
        }
        break;
    }
}

// Redraw the row from the character before the one holding byte `idx` to the end of the
// line, whatever the row showed there before.
void rewrite_row_from(Window* win, int row, const char* text, int idx) {
    int from = char_start(text, idx);
    if (from > 0)
        from = char_prev(text, from);
    const int col = index_to_col(0, win->limit, text, from);
    if (col > win->limit)
        return;
    term_goto_col(win, row, col);
    term_erase_eol();
    render_line(win, row, col, text + from, from, -1, win->attr);
}

} // namespace

int update_line(Window* win, int row, int col, int oldcol, const char* text, int idx, int n,
                UpdateMode mode) {
    const int limit = win->limit;
    const int len = static_cast<int>(std::strlen(text));
    // The index is checked before the text is walked from it.
    if (n < 0) {
        if (idx > len)
            internal_error(22);
        if (idx < 0)
            internal_error(23);
        n = len - idx;
    }
    if (static_cast<unsigned>(idx) + static_cast<unsigned>(n) > static_cast<unsigned>(len))
        internal_error(22);
    if (idx < 0)
        internal_error(23);

    if (col < 0)
        col = index_to_col(0, limit, text, idx);
    const int newcol = n > 0 ? index_to_col(col, limit, text + idx, n) : col;

    const int old = std::max(oldcol, col);
    if (utf8_mode && (!char_boundary(text, idx) || !char_boundary(text, idx + n) ||
                      (win->shift > 0 && col <= win->shift) ||
                      (idx > 0 && col >= limit - 1 && col <= limit &&
                       holds_wide(text + char_prev(text, idx), idx - char_prev(text, idx))))) {
        // The change joined bytes into a character across its ends, meets a wide character
        // cut by the left edge, or comes after a wide character in the last two columns
        // (which a diamond in the last column cuts): rewrite the row from the character
        // before it.
        rewrite_row_from(win, row, text, idx);
        const int r = mode == UpdateMode::at_change
                          ? index_to_col(0, limit, text, char_start(text, idx))
                          : index_to_col(0, limit, text, char_end(text, idx + n));
        if (mode != UpdateMode::unmoved)
            term_goto_col(win, row, r);
        return r;
    }
    if (col == limit && n == 0 && idx == len && old > col && idx > 0) {
        // The line was cut and now ends exactly at the edge: nothing from col on is
        // visible, but the diamond in the last column gives way to the last character.
        const int before = char_prev(text, idx);
        const int last = index_to_col(0, limit, text, before);
        term_goto_col(win, row, last);
        render_line(win, row, last, text + before, before, -1, win->attr);
    } else if (col <= limit) { // a change beyond the right edge shows nothing
        term_goto_col(win, row, col);
        redraw_change(win, row, col, old, newcol, text, idx, n);
    }

    const int r = mode == UpdateMode::at_change ? col : newcol;
    if (mode != UpdateMode::unmoved)
        term_goto_col(win, row, r);
    return r;
}

void draw_lines(Window* win, Line* line, int idx, int endidx, int row, int count) {
    int col = idx > 0 ? index_to_col(0, win->limit, line_text(line), idx) : 0;
    int end = -1;
    for (int drawn = 0; drawn < count; drawn++) {
        if (drawn == count - 1)
            end = endidx;
        term_goto_col(win, row, col);
        render_line(win, row, col, line_text(line) + idx, idx, end, win->attr);
        col = 0;
        idx = 0;
        row++;
        if (line == &win->eob)
            break;
        line = line->next;
    }
}

void window_repaint(Window* win, RepaintCursor cursor) {
    const int below = lines_count(win, win->cline, 0, win->maxr / 2);
    window_repaint_at(win, win->maxr - below);
    if (cursor == RepaintCursor::placed)
        term_goto_col(win, win->crow, win->ccol);
}

void window_repaint_at(Window* win, int row) {
    term_clear();
    term_goto(0, 0);
    Line* first = win->cline;
    const int up = std::min(row, win->maxr);
    if (up <= 0)
        win->crow = 0;
    else
        win->crow = -lines_step(win, first, -up);
    draw_lines(win, first, 0, -1, 0, win->maxr + 1);
    win->ccol = index_to_col(0, win->limit, line_text(win->cline), win->cidx);
}

void window_redraw(Window* win) {
    term_clear();
    Line* first = win->cline;
    const int above = -lines_step(win, first, -win->crow);
    const int row = win->crow - above; // 0 unless the text starts below the top row
    term_goto(row, 0);
    draw_lines(win, first, 0, -1, row, win->maxr + 1 - row);
    term_goto_col(win, win->crow, win->ccol);
}

void redraw_span(Window* win, int off, int idx) {
    const int cidx = win->cidx;
    const int crow = win->crow;
    if (off == 0) {
        int from = std::min(idx, cidx);
        int to = std::max(idx, cidx);
        if (idx < 0) {
            from = cidx;
            to = -1;
        }
        draw_lines(win, win->cline, from, to, crow, 1);
    } else if (off < 0) {
        Line* start = win->cline;
        int startidx = 0;
        int s = 0;
        if (-off > crow) {
            // The other end lies above the window: the span starts on row 0.
            s = -lines_step(win, start, -crow);
        } else {
            s = -lines_step(win, start, off);
            startidx = idx < 0 ? static_cast<int>(std::strlen(line_text(start))) : idx;
        }
        draw_lines(win, start, startidx, cidx, crow - s, s + 1);
    } else if (off > win->maxr - crow) {
        // The other end lies below the window: the span runs to the end of the last row.
        draw_lines(win, win->cline, cidx, -1, crow, win->maxr - crow + 1);
    } else {
        draw_lines(win, win->cline, cidx, idx, crow, off + 1);
    }
}

int scroll_down(Window* win, Line* line, int row, int n) {
    int k = -row;
    while (k < n && line->prev != &win->eob) {
        line = line->prev;
        k++;
    }
    if (k <= 0)
        return 0;
    term_goto(0, 0);
    term_insert_lines(k);
    win->crow += k;
    draw_lines(win, line, 0, -1, 0, k);
    return k;
}

int scroll_up(Window* win, Line* line, int row, int extra, int n) {
    const int maxr = win->maxr;
    Line* eob = &win->eob;
    // Find the line that belongs on the first of the rows to fill, row maxr + 1 - extra.
    int d = row - maxr;
    const int t = 1 - extra;
    while (d > t && line->prev != eob) {
        line = line->prev;
        d--;
    }
    while (d < t && line != eob) {
        line = line->next;
        d++;
    }
    Line* first = line;
    // Scroll no further than to bring the eob line onto the last row.
    for (Line* l = first; d < n && l != eob; l = l->next)
        d++;
    if (d > 0) {
        term_goto(0, 0);
        term_delete_lines(d);
        win->crow -= d;
    }
    const int c = extra + d;
    if (c > 0) {
        const int r = maxr + 1 - extra - std::max(d, 0);
        term_goto(r, 0);
        draw_lines(win, first, 0, -1, r, c);
    }
    return std::max(d, 0);
}
