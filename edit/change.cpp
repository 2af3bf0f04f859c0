// Deleting, undeleting and inserting text. Every change typing and the delete, undelete, cut
// and paste commands make goes through span_delete (text -> scratch buffer) or buffer_insert
// (scratch buffer -> text), each with a fast path inside the cursor line and a path for
// changes that add or remove line breaks.
// Every allocation a change needs is made before the text, the cursor or the screen is
// touched, so running out of memory abandons the change whole: the text, the select anchor
// and the screen stay as they were and only the message of the failed allocation is shown.
#include <cstdlib>
#include <cstring>

#include "control/control.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

int text_len(const Line* line) {
    return static_cast<int>(std::strlen(line->text));
}

// Move the Lines first..last (one run of a list) before `before`, possibly in another list.
void lines_move(Line* first, Line* last, Line* before) {
    Line* above = first->prev;
    Line* below = last->next;
    above->next = below;
    below->prev = above;
    Line* prev = before->prev;
    prev->next = first;
    first->prev = prev;
    last->next = before;
    before->prev = last;
}

// A new Line holding `head` followed by the first `len` characters of `tail` (len < 0: all),
// inserted before `before`; `before` itself when no memory is left.
Line* line_insert_two(Line* before, const char* head, const char* tail, int len) {
    Line* l = line_insert(before, head, -1);
    if (l == before)
        return before;
    Line* joined = line_replace(l, -1, 0, tail, len);
    if (!joined) {
        lines_free(l, before);
        return before;
    }
    return joined;
}

} // namespace

void span_delete(Window* win, Line* buf, int lines, int idx, int append) {
    if (!append) {
        lines_free(buf->next, buf);
        // The sentinel's text stands in for "the buffer's last Line" when the buffer is empty.
        if (buf->text && buf->text[0])
            buf->text[0] = '\0';
    }
    Line* target = win->cline;
    int d = lines_step(win, target, lines);
    if (d > 0) {
        span_delete_lines(win, buf, d, idx, win->cline, target);
        return;
    }
    if (d < 0) {
        span_delete_lines(win, buf, d, idx, target, win->cline);
        return;
    }

    Line* line = win->cline;
    if (idx == win->cidx || line == &win->eob)
        return;
    if (idx < 0 || idx > text_len(line))
        internal_error(56);
    int from, m, oldcol;
    if (idx < win->cidx) {
        from = idx;
        m = win->cidx - idx;
        oldcol = win->ccol;
    } else {
        from = win->cidx;
        m = idx - win->cidx;
        oldcol = index_to_col(win->ccol, win->limit, line->text + from, m);
    }

    // The deleted characters go into the buffer first: a fresh Line when it is empty, else a
    // copy of its last Line continued by them, so that a failure further on can drop it.
    Line* last = list_empty(buf) ? nullptr : buf->prev;
    Line* piece = last ? line_insert_two(buf, last->text, line->text + from, m)
                       : line_insert(buf, line->text + from, m);
    if (piece == buf)
        return;
    Line* shorter = line_replace(line, from, m, "", 0);
    if (!shorter) {
        lines_free(piece, buf);
        return;
    }
    if (last)
        lines_free(last, piece);

    win->modified = 1;
    win->cline = shorter;
    if (from != win->cidx) {
        win->cidx = from;
        win->ccol = -1;
    }
    if (win->seloff == 0 && win->selidx > from) {
        win->selidx -= m;
        if (win->selidx < from)
            win->selidx = from;
    }
    win->ccol = update_line(win, win->crow, win->ccol, oldcol, shorter->text, from, 0, 0);
}

void span_delete_lines(Window* win, Line* buf, int d, int idx, Line* start, Line* end) {
    Line* const eob = &win->eob;
    const bool forward = d > 0;
    const int n = forward ? d : -d;
    int cidx, e;
    if (forward) {
        if (idx < 0 || idx > (end == eob ? 0 : text_len(end)))
            internal_error(55);
        cidx = win->cidx;
        e = idx;
    } else {
        if (idx < 0 || idx > text_len(start))
            internal_error(54);
        cidx = idx;
        e = win->cidx;
    }
    // Deleting up to the end-of-buffer line from inside a line keeps the line's head as the
    // last line of the text: an empty Line is put before eob to receive it.
    const bool eobcase = end == eob && cidx > 0;

    // Rows: R is the start line's row, k the rows that disappear.
    const int oldrow = win->crow;
    int row = forward ? oldrow : oldrow - n;
    int k = eobcase ? n - 1 : n;
    int mode = eobcase ? 3 : 0;
    bool topcase = false; // the joined last line goes to the top row, eob under it
    if (!forward && row < 0) {
        if (eobcase) {
            topcase = true;
        } else {
            row = 0;
            k = oldrow;
            mode = 2;
        }
    } else if (forward && row + k > win->maxr) {
        k = win->maxr - row;
        mode = 3;
    }
    // Mode 3 keeps the start row and rewrites its tail, mode 2 keeps the end row and rewrites
    // its head: whichever redraws fewer characters, and mode 3 without character insertion
    // and deletion whenever there is a head.
    if (!mode) {
        bool head = (win->flags & Window::noinsdel) && cidx > 0;
        mode = head || text_len(end) - e <= cidx ? 3 : 2;
    }
    // Where the kept row's old text ends (mode 3) or its reused tail starts (mode 2).
    const int oldend = mode == 3 ? index_to_col(0, win->limit, start->text, -1)
                                 : index_to_col(0, win->limit, end->text, e);

    // The anchor, as it will be measured from the joined line.
    int seloff = win->seloff, selidx = win->selidx;
    if (selidx >= 0) {
        const int o = seloff, a = selidx;
        if (eobcase && o == (forward ? n : 0)) {
            seloff = 1; // on eob, which follows the joined line directly
        } else if (forward) {
            if (o < 0 || (o == 0 && a <= cidx)) {
            } else if (o < n) {
                seloff = 0;
                selidx = cidx;
            } else if (o == n) {
                seloff = 0;
                selidx = cidx + (a > e ? a - e : 0);
            } else {
                seloff = o - n;
            }
        } else {
            if (o > 0) {
            } else if (o == 0) {
                selidx = cidx + (a > e ? a - e : 0);
            } else if (o > -n) {
                seloff = 0;
                selidx = cidx;
            } else if (o == -n) {
                seloff = 0;
                selidx = a < cidx ? a : cidx;
            } else {
                seloff = o + n;
            }
        }
    }

    // Every new Line first; nothing is changed until all of them exist.
    Line* added = nullptr; // the empty Line of the end-of-buffer case
    if (eobcase) {
        added = line_insert(eob, "", 0);
        if (added == eob)
            return;
        end = added;
        e = 0;
    }
    Line* last = buf->prev; // the buffer's last Line, or its sentinel when it is empty
    Line* tail = line_insert(buf, end->text, e);
    if (tail == buf) {
        if (added)
            lines_free(added, eob);
        return;
    }
    // The span's first piece continues the buffer's last Line. When there is nothing to
    // continue and the piece is the whole start line, that Line itself moves.
    Line* first = start;
    if (cidx > 0 || last != buf) {
        first = last != buf ? line_insert_two(tail, last->text, start->text + cidx, -1)
                            : line_insert(tail, start->text + cidx, -1);
        if (first == tail) {
            lines_free(tail, buf);
            if (added)
                lines_free(added, eob);
            return;
        }
    }
    Line* joined = eob;
    if (end != eob) {
        joined = line_replace(end, 0, e, start->text, cidx);
        if (!joined) {
            lines_free(first == start ? tail : first, buf);
            if (added)
                lines_free(added, eob);
            return;
        }
    }

    // Commit: the span's Lines leave the text for the buffer.
    win->modified = 1;
    if (first == start) {
        lines_move(start, joined->prev, tail);
    } else {
        if (start->next != joined)
            lines_move(start->next, joined->prev, tail);
        lines_free(start, joined);
        if (last != buf)
            lines_free(last, first);
    }
    win->cline = joined;
    win->cidx = cidx;
    win->crow = row;
    win->seloff = seloff;
    win->selidx = selidx;

    if (topcase) {
        // The start line lies above the window and eob stood on row oldrow: bring eob to row
        // 1 and show the joined line on row 0.
        win->crow = 0;
        term_goto(0, 0);
        if (oldrow >= 2)
            term_delete_lines(oldrow - 1);
        else if (oldrow == 0)
            term_insert_lines(1);
        if (oldrow >= 1)
            term_erase_eol();
        draw_lines(win, joined, 0, -1, 0, 1);
        win->ccol = index_to_col(0, win->limit, joined->text, cidx);
        term_goto_col(win, 0, win->ccol);
        return;
    }

    if (k > 0) {
        term_goto(mode == 3 ? row + 1 : row, 0);
        term_delete_lines(k);
        // Refill the k freed rows: from below as far as the text reaches, from above for
        // the rest, and from above as well while that brings the cursor towards mid-window.
        int w = lines_count(win, joined, win->maxr - k - row, k);
        int t = k - w;
        int h = win->maxr / 2 - row;
        if (h > t)
            t = h < k ? h : k;
        if (t > 0)
            t = scroll_down(win, joined, row, t);
        if (k - t > 0)
            scroll_up(win, joined, win->crow, k - t, 0);
    }
    if (mode == 3)
        win->ccol =
            update_line(win, win->crow, -1, oldend, joined->text, cidx, text_len(joined) - cidx, 0);
    else
        win->ccol = update_line(win, win->crow, 0, oldend, joined->text, 0, cidx, 1);
}

void buffer_insert(Window* win, Line* buf, int advance) {
    if (list_empty(buf))
        return;
    Line* piece = buf->next;
    if (piece->next != buf || (win->cline == &win->eob && piece->text[0])) {
        buffer_insert_lines(win, buf, advance);
        return;
    }
    int m = text_len(piece);
    if (m == 0)
        return;
    int p = win->cidx;
    Line* longer = line_replace(win->cline, p, 0, piece->text, m);
    if (!longer)
        return;
    win->modified = 1;
    win->cline = longer;
    if (advance)
        win->cidx = p + m;
    if (win->seloff == 0 && win->selidx > p)
        win->selidx += m;
    win->ccol = update_line(win, win->crow, win->ccol, -1, longer->text, p, m, advance ? 1 : 0);
}

void buffer_insert_lines(Window* win, Line* buf, int advance) {
    Line* const eob = &win->eob;
    Line* cl = win->cline;
    const int p = win->cidx;
    const int r = win->crow;
    const int oldccol = win->ccol;

    // Copies of the buffer's Lines but the last go before the cursor line. A copy that fails
    // ends the inserted text in place of the last Line.
    Line* last = buf->prev;
    Line* first = nullptr;
    int m = 0;
    for (Line* b = buf->next; b != last; b = b->next) {
        Line* copy = line_insert(cl, b->text, -1);
        if (copy == cl) {
            last = b;
            break;
        }
        if (!first)
            first = copy;
        ++m;
    }
    const char* lasttext = last->text;
    int mode = 0;
    if (cl == eob && lasttext[0]) {
        // Nothing is inserted into eob: a last piece with characters becomes a Line too.
        Line* copy = line_insert(cl, lasttext, -1);
        if (copy == cl) {
            lasttext = "";
        } else {
            if (!first)
                first = copy;
            ++m;
            mode = 1;
        }
    }
    if (m == 0)
        return; // not even one Line could be made: nothing is inserted
    const int lastlen = static_cast<int>(std::strlen(lasttext));

    // Rows: c is the row of the first new Line shown, shown the number of new Lines shown.
    int c, shown = m;
    if (advance) {
        int t = r + m;
        if (t > win->lomarg) {
            if (t > win->maxr)
                t = win->maxr;
            t -= lines_count(win, cl, win->maxr - t, t - win->lomarg);
        }
        if (m > t) {
            shown = t;
            if (!mode)
                mode = 2;
        }
        c = t - shown;
    } else {
        c = r;
        if (r > win->lomarg) {
            c = r - lines_count(win, first, win->maxr - r, r - win->lomarg);
            if (c < win->lomarg)
                c = win->lomarg;
        }
        // Mode 1 keeps no row in place, so the rows from c to the last all take new Lines.
        int room = win->maxr - c + (mode == 1 ? 1 : 0);
        if (room < m) {
            shown = room;
            if (!mode)
                mode = 3;
        }
    }
    const int cllen = text_len(cl);
    if (!mode) {
        bool head = (win->flags & Window::noinsdel) && p > 0;
        mode = head || cllen - p <= p ? 3 : 2;
    }
    int oldend = 0;
    if (mode == 3)
        oldend = index_to_col(0, win->limit, cl->text, -1);
    else if (mode == 2)
        oldend = index_to_col(0, win->limit, cl->text, p);

    // The split: the first new Line gets the cursor line's head, the cursor line loses it to
    // the last piece. Both before anything else changes.
    Line* f = line_replace(first, 0, 0, cl->text, p);
    if (!f) {
        lines_free(first, cl);
        return;
    }
    first = f;
    if (cl != eob) {
        Line* rest = line_replace(cl, 0, p, lasttext, -1);
        if (!rest) {
            lines_free(first, cl);
            return;
        }
        cl = rest;
    }
    win->modified = 1;

    // The anchor. With advance in the end-of-buffer case the cursor ends m - 1 Lines below
    // the first new Line, on the copy of the last piece.
    const int below = mode == 1 && advance ? m - 1 : m;
    if (win->selidx >= 0) {
        const int o = win->seloff, a = win->selidx;
        if (o == 0 && a > p) {
            win->selidx = a + lastlen - p;
            if (!advance)
                win->seloff = below;
        } else if (o <= 0) {
            if (advance)
                win->seloff = o - below;
        } else if (!advance) {
            win->seloff = o + below;
        }
    }

    if (r - c > 0) {
        term_goto(0, 0);
        term_delete_lines(r - c); // the cursor line's row moves up to c
    }
    Line* draw = first;
    if (advance) {
        win->crow = c + shown - (mode == 1 ? 1 : 0);
        win->cline = mode == 1 ? eob->prev : cl;
        win->cidx = lastlen;
        win->ccol = index_to_col(0, win->limit, win->cline->text, win->cidx);
        draw = cl;
        for (int i = 0; i < shown; ++i)
            draw = draw->prev;
    } else {
        win->crow = c;
        win->cline = first;
    }
    const int crow = win->crow;

    // Row c showed the cursor line; bring it in step where it stands.
    if (mode == 3) {
        update_line(win, c, oldccol, oldend, first->text, p, -1, 2);
    } else if (mode == 2) {
        // The row is drawn before the new rows push it down by `shown`: measure the select
        // range from where the cursor stands relative to it now.
        win->crow = crow - shown;
        update_line(win, c, 0, oldend, cl->text, 0, lastlen, 2);
        win->crow = crow;
    }
    int row = c;
    if (mode == 3) {
        draw = draw->next;
        ++row;
    }
    if (shown > 0) {
        term_goto(row, 0);
        term_insert_lines(shown);
        draw_lines(win, draw, 0, -1, row, shown);
    }
    // Rows freed at the bottom by the scroll and not taken back by the new rows.
    int blank = r - c - shown;
    if (blank > 0)
        scroll_up(win, win->cline, win->crow, blank, 0);
    term_goto_col(win, win->crow, win->ccol);
}
