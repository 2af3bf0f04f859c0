// Cursor movement: the one operation that changes a file window's cursor position, and the
// word stops. The cursor is kept between the scroll margins upmarg..lomarg by scrolling just
// the rows needed; a jump of more than a window height repaints around the cursor instead.
// An active select range keeps its anchor on its character (seloff follows the moves).
#include <climits>

#include "control/messages.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"

void move_cursor(Window* w, Line* line, int delta, int column, MoveTo to) {
    int moved;
    if (line == nullptr) {
        line = w->cline;
        // INT_MIN has no positive counterpart; the walk stops at the first line long before.
        moved = lines_step(w, line, delta == INT_MIN ? -INT_MAX : delta);
    } else {
        moved = delta;
    }

    int index = 0;
    if (line != &w->eob) {
        int len = line_length(line);
        if (to == MoveTo::column) {
            index = col_to_index(0, column, line_text(line));
        } else if (column < 0) {
            index = len;
        } else {
            if (column > len)
                internal_error(53);
            // A position found inside a character (a search for part of one) is taken to
            // the character's start.
            index = char_start(line_text(line), column);
        }
    }

    int previdx = w->cidx;
    bool selecting = w->selidx >= 0;
    w->cline = line;
    w->cidx = index;
    window_cursor_moved(w, moved);

    bool repainted = false;
    if (moved != 0) {
        w->seloff -= moved;
        w->crow += moved;
        if (moved < 0 && w->crow < w->upmarg) {
            int k = w->upmarg - w->crow;
            if (k > w->maxr) {
                window_repaint(w, RepaintCursor::left);
                repainted = true;
            } else {
                scroll_down(w, line, w->crow, k);
                // The previous position fell out at the bottom: highlight up to the last row.
                if (w->crow - w->maxr > moved) {
                    moved = w->crow - w->maxr;
                    previdx = -1;
                }
            }
        } else if (moved > 0 && w->crow > w->lomarg) {
            int k = w->crow - w->lomarg;
            if (k > w->maxr) {
                window_repaint(w, RepaintCursor::left);
                repainted = true;
            } else {
                scroll_up(w, line, w->crow, 0, k);
                // The previous position fell out at the top: highlight from row 0.
                if (w->crow < moved) {
                    moved = w->crow;
                    previdx = 0;
                }
            }
        }
    }

    if (selecting && !repainted)
        redraw_span(w, -moved, previdx);

    // index_to_col stops counting at limit + 1: a cursor far right keeps that column.
    w->ccol = index_to_col(0, w->limit, line_text(line), index);
    term_goto_col(w, w->crow, w->ccol);
}

void move_to_line(Window* w, int n) {
    n = n < 0 ? 0 : n > w->nlines ? w->nlines : n;
    const int from_cursor = n - w->cabove;
    const int distance = from_cursor < 0 ? -from_cursor : from_cursor;
    const int from_end = w->nlines - n;
    Line* line;
    if (from_end <= distance && from_end <= n) {
        line = &w->eob; // nearest the end
        for (int i = w->nlines; i > n; i--)
            line = line->prev;
    } else if (n < distance) {
        line = w->eob.next; // nearest the first line
        lines_step(w, line, n);
    } else {
        line = w->cline;
        lines_step(w, line, from_cursor);
    }
    move_cursor(w, line, from_cursor, 0, MoveTo::index);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

WordStop word_stop(Window* w) {
    Line* line = w->cline;
    const char* t = line_text(line);
    int i = w->cidx;

    if (!(w->flags & Window::backward)) {
        if (line == &w->eob)
            return {line, i, 0};
        if (t[i] == '\0')
            return {line->next, 0, 1};
        while (t[i] != '\0' && !is_blank(t[i]))
            ++i;
        while (is_blank(t[i]))
            ++i;
        return {line, i, 0};
    }

    if (i == 0) {
        if (line->prev == &w->eob)
            return {line, 0, 0};
        return {line->prev, line_length(line->prev), -1};
    }
    // The character under the cursor counts too (the NUL at the end is not a blank).
    while (i >= 0 && is_blank(t[i]))
        --i;
    while (i >= 0 && !is_blank(t[i]))
        --i;
    return {line, i < 0 ? 0 : i, 0};
}
