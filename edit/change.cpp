// Deleting, undeleting and inserting text. Every change typing and the delete, undelete, cut
// and paste commands make goes through span_delete (text -> scratch buffer) or buffer_insert
// (scratch buffer -> text), each with a fast path inside the cursor line and a path for
// changes that add or remove line breaks.
// Every allocation a change needs is made before the text, the cursor or the screen is
// touched, so running out of memory abandons the change whole: the text, the select anchor
// and the screen stay as they were and only the message of the failed allocation is shown.
// The two makers report no memory differently: line_insert returns its `before` argument,
// line_replace returns null (and leaves its Line as it was).
#include <cstdlib>
#include <cstring>

#include "control/messages.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

int text_len(const Line* line) {
    return static_cast<int>(std::strlen(line_text(line)));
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

// The paths for spans and insertions with line breaks: `d` is the signed line distance,
// `start` and `end` the upper and lower Line of the span.
void span_delete_lines(Window* win, Line* buf, int d, int idx, Line* start, Line* end);
void buffer_insert_lines(Window* win, Line* buf, bool advance);

// Which row stays in place when a change joins two lines into one or splits one into two:
// the upper row, whose tail is rewritten, or the lower row, whose head is rewritten. None
// when every row the change shows is new (an insertion before the end-of-buffer line).
enum class KeptRow { undecided, none, lower, upper };

// The kept row that redraws fewer characters: the head (`head` characters before the break)
// or the tail (`tail` characters after it). Without character insertion and deletion the
// upper row is kept whenever there is a head.
KeptRow cheaper_kept_row(const Window* win, int head, int tail) {
    const bool must_keep_head = (win->flags & Window::noinsdel) && head > 0;
    return must_keep_head || tail <= head ? KeptRow::upper : KeptRow::lower;
}

} // namespace

void cursor_on_character(Window* win, bool past) {
    const char* t = line_text(win->cline);
    // An anchor inside a character is drawn as standing after it (render_line): it goes there.
    if (win->seloff == 0 && win->selidx > 0)
        win->selidx = char_end(t, win->selidx);
    if (char_boundary(t, win->cidx))
        return;
    const int was = win->cidx;
    win->cidx = past ? char_end(t, was) : char_start(t, was);
    win->ccol = index_to_col(0, win->limit, t, win->cidx);
    // The select range was drawn to where the cursor was; a cursor gone back moves its end.
    if (!past && win->selidx >= 0)
        redraw_span(win, 0, was);
    term_goto_col(win, win->crow, win->ccol);
}

void span_delete(Window* win, Line* buf, int lines, int idx, IntoBuffer into) {
    text_change_begin(win);
    if (into == IntoBuffer::emptied) {
        text_buffer_free(buf->next, buf);
        // The sentinel's text stands in for "the buffer's last Line" when the buffer is empty.
        if (line_text(buf)[0])
            line_text(buf)[0] = '\0';
    }
    Line* target = win->cline;
    int d = lines_step(win, target, lines);
    // A span ends on characters: an end found inside one (a word stop before a mark) takes
    // the whole character.
    if (idx >= 0 && idx <= line_length(target)) {
        const char* t = line_text(target);
        idx = d > 0 || (d == 0 && idx > win->cidx) ? char_end(t, idx) : char_start(t, idx);
    }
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
        oldcol = index_to_col(win->ccol, win->limit, line_text(line) + from, m);
    }

    // The deleted characters go into the buffer first: a fresh Line when it is empty, else a
    // copy of its last Line continued by them, so that a failure further on can drop it.
    Line* last = list_empty(buf) ? nullptr : buf->prev;
    Line* piece = last ? line_insert_joined(buf, line_text(last), -1, line_text(line) + from, m)
                       : line_insert(buf, line_text(line) + from, m);
    if (piece == buf) // no memory (both makers return their `before`)
        return;
    Line* shorter = text_line_replace(win, line, from, m, "", 0);
    if (!shorter) { // no memory; the cursor line is unchanged
        lines_free(piece, buf);
        return;
    }
    if (last)
        text_buffer_free(last, piece);

    win->modified = 1;
    win->cline = shorter;
    if (from != win->cidx) {
        win->cidx = from;
        win->ccol = -1;
    }
    // Bytes the deletion joined into one character: the cursor goes to its start.
    win->cidx = char_start(line_text(shorter), win->cidx);
    if (win->seloff == 0 && win->selidx > from) {
        win->selidx -= m;
        if (win->selidx < from)
            win->selidx = from;
    }
    win->ccol = update_line(win, win->crow, win->ccol, oldcol, line_text(shorter), from, 0,
                            UpdateMode::at_change);
    cursor_on_character(win, false);
}

namespace {

// ---- Deleting a span with line breaks --------------------------------------------------

// Everything a span deletion decides before it touches anything.
struct SpanPlan {
    bool forward;
    int n;        // the span's line breaks
    int cidx;     // the span's start index in the start line, where the cursor ends
    int e;        // the span's end index in the end line
    bool eobcase; // the span runs from inside a line to the end-of-buffer line
    int oldrow;   // the cursor row before the change
    int row;      // the start line's row, 0 when it lies above the window
    int k;        // the rows that disappear
    bool topcase; // the joined last line goes to the top row, eob under it
    KeptRow kept;
    int oldend; // where the kept row's old text ends (upper) or its reused tail starts (lower)
};

SpanPlan plan_span_delete(const Window* win, int d, int idx, const Line* start, const Line* end) {
    const Line* const eob = &win->eob;
    SpanPlan p{};
    p.forward = d > 0;
    p.n = p.forward ? d : -d;
    if (p.forward) {
        if (idx < 0 || idx > (end == eob ? 0 : text_len(end)))
            internal_error(55);
        p.cidx = win->cidx;
        p.e = idx;
    } else {
        if (idx < 0 || idx > text_len(start))
            internal_error(54);
        p.cidx = idx;
        p.e = win->cidx;
    }
    // Deleting up to the end-of-buffer line from inside a line keeps the line's head as the
    // last line of the text: an empty Line is put before eob to receive it.
    p.eobcase = end == eob && p.cidx > 0;

    p.oldrow = win->crow;
    p.row = p.forward ? p.oldrow : p.oldrow - p.n;
    p.k = p.eobcase ? p.n - 1 : p.n;
    p.kept = p.eobcase ? KeptRow::upper : KeptRow::undecided;
    if (!p.forward && p.row < 0) {
        if (p.eobcase) {
            p.topcase = true;
        } else {
            p.row = 0;
            p.k = p.oldrow;
            p.kept = KeptRow::lower;
        }
    } else if (p.forward && p.row + p.k > win->maxr) {
        p.k = win->maxr - p.row;
        p.kept = KeptRow::upper;
    }
    if (p.kept == KeptRow::undecided)
        p.kept = cheaper_kept_row(win, p.cidx, text_len(end) - p.e);
    p.oldend = p.kept == KeptRow::upper ? index_to_col(0, win->limit, line_text(start), -1)
                                        : index_to_col(0, win->limit, line_text(end), p.e);
    return p;
}

// The Lines a span deletion makes, all of them before anything changes.
struct SpanLines {
    Line* added;  // the empty Line of the end-of-buffer case, or null
    Line* last;   // the buffer's last Line before the deletion, or its sentinel
    Line* tail;   // the buffer's new last Line: the end line's first e characters
    Line* first;  // the span's first piece in the buffer; the start Line when it moves whole
    Line* joined; // the Line taking the end line's place; eob when the span ends on eob
    Line* old_end; // the end line `joined` replaced, kept for the history; or null
};

// Make every Line of the deletion; false, with all of them given back, when one cannot be
// made. In the end-of-buffer case `end` and the plan's `e` become the added empty Line and 0.
bool make_span_lines(Window* win, Line* buf, SpanPlan& p, Line* start, Line*& end, SpanLines& s) {
    Line* const eob = &win->eob;
    s = SpanLines{};
    if (p.eobcase) {
        // It holds the start line's head from the first.
        s.added = line_insert(eob, line_text(start), p.cidx);
        if (s.added == eob) // no memory (line_insert returns its `before`)
            return false;
        end = s.added;
        p.e = 0;
    }
    s.last = buf->prev;
    s.tail = line_insert(buf, line_text(end), p.e);
    if (s.tail == buf) {
        if (s.added)
            lines_free(s.added, eob);
        return false;
    }
    // The span's first piece continues the buffer's last Line. When there is nothing to
    // continue and the piece is the whole start line, that Line itself moves.
    s.first = start;
    if (p.cidx > 0 || s.last != buf) {
        s.first = s.last != buf
                      ? line_insert_joined(s.tail, line_text(s.last), -1, line_text(start) + p.cidx, -1)
                      : line_insert(s.tail, line_text(start) + p.cidx, -1);
        if (s.first == s.tail) { // no memory (both makers return their `before`)
            lines_free(s.tail, buf);
            if (s.added)
                lines_free(s.added, eob);
            return false;
        }
    }
    s.joined = eob;
    if (p.eobcase) {
        s.joined = end;
    } else if (end != eob) {
        s.joined = text_line_renew(win, end, 0, p.e, line_text(start), p.cidx, s.old_end);
        if (!s.joined) { // no memory (line_replace returns null; `end` is unchanged)
            lines_free(s.first == start ? s.tail : s.first, buf);
            if (s.added)
                lines_free(s.added, eob);
            return false;
        }
    }
    return true;
}

// The span's Lines leave the text for the buffer; the cursor goes to the joined line. The
// history keeps the Lines the text lost, borrowing those the buffer took.
// Returns the start line when the text did not change after all (the line break after the
// last line, which the text always ends with, was deleted): it goes back in place of the
// joined line once that is drawn, and the history records nothing.
Line* commit_span(Window* win, Line* buf, const SpanPlan& p, Line* start, const SpanLines& s,
                  SelectAnchor anchor) {
    win->modified = 1;
    Line* const above = start->prev;
    Line* moved_first = nullptr;
    Line* moved_last = nullptr;
    Line* dropped = nullptr; // the start line, out of the text but not into the buffer
    Line* unchanged = nullptr;
    if (s.first == start) {
        moved_first = start;
        moved_last = s.joined->prev;
        lines_move(start, s.joined->prev, s.tail);
    } else {
        if (start->next != s.joined) {
            moved_first = start->next;
            moved_last = s.joined->prev;
            lines_move(start->next, s.joined->prev, s.tail);
        }
        if (text_recording(win)) {
            above->next = start->next;
            start->next->prev = above;
            start->next = start->prev = nullptr;
            dropped = start;
        } else {
            lines_free(start, s.joined);
        }
        if (s.last != buf)
            text_buffer_free(s.last, s.first);
    }
    {
        // The moved Lines stay in the buffer, lent to the history, between the two others.
        if (moved_first)
            text_lend(win, moved_first, moved_last, dropped);
        Line* chain[] = {dropped, s.old_end};
        Line* held = nullptr;
        Line* tail = nullptr;
        for (Line* piece : chain) {
            if (!piece)
                continue;
            if (tail)
                tail->next = piece;
            else
                held = piece;
            for (tail = piece; tail->next;)
                tail = tail->next;
        }
        const bool joined_new = s.joined != &win->eob && (s.old_end || p.eobcase);
        Line* shown = joined_new ? s.joined : nullptr;
        if (held && !held->next && !moved_first && shown &&
            std::strcmp(line_text(held), line_text(shown)) == 0 && text_recording(win))
            unchanged = held;
        else
            text_splice(win, above, shown, shown, held);
    }
    win->cline = s.joined;
    // The n Lines from start up to the end line left; the end-of-buffer case added one.
    window_lines_added(win, (s.added ? 1 : 0) - p.n, p.forward ? 0 : -p.n);
    win->cidx = p.cidx;
    win->crow = p.row;
    win->seloff = anchor.seloff;
    win->selidx = anchor.selidx;
    return unchanged;
}

// `same`, out of the text, takes the place of `line`, which holds the same characters.
void line_put_back(Window* win, Line* line, Line* same) {
    same->prev = line->prev;
    same->next = line->next;
    line->prev->next = same;
    line->next->prev = same;
    line->next = line->prev = nullptr;
    chain_free(line);
    if (win->cline == line)
        win->cline = same;
}

// The start line lay above the window and eob stood on row oldrow: bring eob to row 1 and
// show the joined line on row 0.
void draw_joined_on_top(Window* win, const SpanPlan& p, Line* joined) {
    win->crow = 0;
    term_goto(0, 0);
    if (p.oldrow >= 2)
        term_delete_lines(p.oldrow - 1);
    else if (p.oldrow == 0)
        term_insert_lines(1);
    if (p.oldrow >= 1)
        term_erase_eol();
    draw_lines(win, joined, 0, -1, 0, 1);
    win->ccol = index_to_col(0, win->limit, line_text(joined), p.cidx);
    term_goto_col(win, 0, win->ccol);
}

// Delete the k rows that disappear below (upper row kept) or at (lower row kept) the joined
// line's row, and refill them: from below as far as the text reaches, from above for the
// rest, and from above as well while that brings the cursor towards mid-window.
void refill_span_rows(Window* win, const SpanPlan& p, Line* joined) {
    const int k = p.k;
    const int row = p.row;
    term_goto(p.kept == KeptRow::upper ? row + 1 : row, 0);
    term_delete_lines(k);
    const int from_below = lines_count(win, joined, win->maxr - k - row, k);
    int from_above = k - from_below;
    const int to_middle = win->maxr / 2 - row;
    if (to_middle > from_above)
        from_above = to_middle < k ? to_middle : k;
    if (from_above > 0)
        from_above = scroll_down(win, joined, row, from_above);
    if (k - from_above > 0)
        scroll_up(win, joined, win->crow, k - from_above, 0);
}

void draw_span_delete(Window* win, const SpanPlan& p, Line* joined) {
    if (p.topcase) {
        draw_joined_on_top(win, p, joined);
        return;
    }
    if (p.k > 0)
        refill_span_rows(win, p, joined);
    // The kept row showed the start line (upper) or the end line (lower).
    if (p.kept == KeptRow::upper)
        win->ccol = update_line(win, win->crow, -1, p.oldend, line_text(joined), p.cidx,
                                text_len(joined) - p.cidx, UpdateMode::at_change);
    else
        win->ccol = update_line(win, win->crow, 0, p.oldend, line_text(joined), 0, p.cidx,
                                UpdateMode::after_new);
}

// Delete a span with `d` line breaks from `start` to `end`: plan it, place the anchor, make
// every Line it needs, commit the text, draw.
void span_delete_lines(Window* win, Line* buf, int d, int idx, Line* start, Line* end) {
    SpanPlan plan = plan_span_delete(win, d, idx, start, end);
    const SelectAnchor anchor =
        span_anchor({win->seloff, win->selidx}, d, plan.cidx, plan.e, plan.eobcase);
    SpanLines lines;
    if (!make_span_lines(win, buf, plan, start, end, lines))
        return;
    Line* unchanged = commit_span(win, buf, plan, start, lines, anchor);
    draw_span_delete(win, plan, lines.joined);
    if (unchanged)
        line_put_back(win, lines.joined, unchanged);
    cursor_on_character(win, false);
}

} // namespace

void buffer_insert(Window* win, Line* buf, InsertCursor cursor) {
    const bool advance = cursor == InsertCursor::advances;
    if (list_empty(buf))
        return;
    text_change_begin(win);
    Line* piece = buf->next;
    if (piece->next != buf || (win->cline == &win->eob && line_text(piece)[0])) {
        buffer_insert_lines(win, buf, advance);
        return;
    }
    int m = text_len(piece);
    if (m == 0)
        return;
    int p = win->cidx;
    // Bytes of a character typed before these and not shown yet are drawn with them.
    int from = p;
    int fromcol = win->ccol;
    const bool pending = advance && typed_pending_in(win, from, fromcol);
    if (!pending)
        typed_flush();
    Line* longer = text_line_replace(win, win->cline, p, 0, line_text(piece), m);
    if (!longer) // no memory; the cursor line is unchanged
        return;
    win->modified = 1;
    win->cline = longer;
    typed_forget();
    if (advance)
        win->cidx = p + m;
    if (win->seloff == 0 && win->selidx > p)
        win->selidx += m;
    if (utf8_mode && advance && m == 1 && typed_unfinished(win, line_text(longer), from, fromcol, p + 1))
        return;
    // Where the inserted bytes joined with those around them into one character, the cursor
    // stands after it (advancing) or at its start, before anything is drawn.
    win->cidx = advance ? char_end(line_text(longer), win->cidx) : char_start(line_text(longer), p);
    win->ccol = update_line(win, win->crow, fromcol, -1, line_text(longer), from, p + m - from,
                            advance ? UpdateMode::after_new : UpdateMode::at_change);
    cursor_on_character(win, advance);
}

void text_insert(Window* win, const char* text, std::size_t n) {
    // The text becomes a buffer of its own, one Line per line, inserted like any buffer.
    SentinelLine<1> buf;
    list_init(&buf);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < n && text[end] != '\n')
            end++;
        if (line_insert(&buf, text + start, static_cast<int>(end - start)) == &buf) {
            lines_free(buf.next, &buf);
            return;
        }
        if (end == n)
            break;
        start = end + 1;
    }
    buffer_insert(win, &buf, InsertCursor::advances);
    lines_free(buf.next, &buf);
}

namespace {

// ---- Inserting text with line breaks ---------------------------------------------------

// Everything an insertion with line breaks decides before it touches the text.
struct InsertPlan {
    int pos;              // the cursor index, where the text goes in
    int oldrow;           // the cursor row before the change
    int oldccol;          // the cursor column before the change
    Line* first;          // the first new Line
    int m;                // the new Lines
    const char* lasttext; // the buffer's last piece, which the cursor line's tail follows
    int lastlen;
    bool onto_eob; // the last piece became a Line of its own before eob
    int c;         // the row of the first new Line shown
    int shown;     // the new Lines shown
    KeptRow kept;
    int oldend; // where the kept row's old text ends (upper) or its tail starts (lower)
    Line* old_cl; // the cursor line the split replaced, kept for the history; or null
};

// Copies of the buffer's Lines but the last go before the cursor line; before eob the last
// one too when it has characters. A copy that fails ends the inserted text in place of the
// last Line. False when not even one Line could be made: nothing is inserted then.
bool copy_buffer_lines(Window* win, Line* buf, InsertPlan& p) {
    Line* const cl = win->cline;
    Line* last = buf->prev;
    p.first = nullptr;
    p.m = 0;
    // The first copy begins with the cursor line's head, which the split gives it.
    const char* head = line_text(cl);
    for (Line* b = buf->next; b != last; b = b->next) {
        Line* copy = p.first ? line_insert(cl, line_text(b), -1)
                             : line_insert_joined(cl, head, p.pos, line_text(b), -1);
        if (copy == cl) { // no memory (line_insert returns its `before`)
            last = b;
            break;
        }
        if (!p.first)
            p.first = copy;
        ++p.m;
    }
    p.lasttext = line_text(last);
    p.onto_eob = false;
    if (cl == &win->eob && p.lasttext[0]) {
        // Nothing is inserted into eob: a last piece with characters becomes a Line too.
        Line* copy = p.first ? line_insert(cl, p.lasttext, -1)
                             : line_insert_joined(cl, head, p.pos, p.lasttext, -1);
        if (copy == cl) { // no memory: the inserted text ends without the last piece
            p.lasttext = "";
        } else {
            if (!p.first)
                p.first = copy;
            ++p.m;
            p.onto_eob = true;
        }
    }
    if (p.m == 0)
        return false;
    p.lastlen = static_cast<int>(std::strlen(p.lasttext));
    return true;
}

// The rows: where the first new Line shown goes (c), how many are shown, which row stays.
void plan_insert_rows(const Window* win, bool advance, InsertPlan& p) {
    const Line* cl = win->cline;
    const int r = p.oldrow;
    p.kept = p.onto_eob ? KeptRow::none : KeptRow::undecided;
    p.shown = p.m;
    if (advance) {
        // The row the old cursor line ends on: pushed down by the new Lines, then scrolled
        // up towards the lower margin as far as the text below the window reaches.
        int cursor_row = r + p.m;
        if (cursor_row > win->lomarg) {
            if (cursor_row > win->maxr)
                cursor_row = win->maxr;
            cursor_row -= lines_count(win, cl, win->maxr - cursor_row, cursor_row - win->lomarg);
        }
        if (p.m > cursor_row) {
            p.shown = cursor_row;
            if (p.kept == KeptRow::undecided)
                p.kept = KeptRow::lower;
        }
        p.c = cursor_row - p.shown;
    } else {
        p.c = r;
        if (r > win->lomarg) {
            p.c = r - lines_count(win, p.first, win->maxr - r, r - win->lomarg);
            if (p.c < win->lomarg)
                p.c = win->lomarg;
        }
        // With no row kept in place the rows from c to the last all take new Lines.
        const int room = win->maxr - p.c + (p.kept == KeptRow::none ? 1 : 0);
        if (room < p.m) {
            p.shown = room;
            if (p.kept == KeptRow::undecided)
                p.kept = KeptRow::upper;
        }
    }
    if (p.kept == KeptRow::undecided)
        p.kept = cheaper_kept_row(win, p.pos, text_len(cl) - p.pos);
    p.oldend = 0;
    if (p.kept == KeptRow::upper)
        p.oldend = index_to_col(0, win->limit, line_text(cl), -1);
    else if (p.kept == KeptRow::lower)
        p.oldend = index_to_col(0, win->limit, line_text(cl), p.pos);
}

// The split: the first new Line holds the cursor line's head (copy_buffer_lines made it so),
// the cursor line (`cl`, replaced by its new Line) loses it to the last piece. False, with the
// new Lines given back, when memory runs out; the text is then as it was.
bool split_cursor_line(Window* win, InsertPlan& p, Line*& cl) {
    if (cl != &win->eob) {
        Line* rest = text_line_renew(win, cl, 0, p.pos, p.lasttext, -1, p.old_cl);
        if (!rest) { // no memory; cl is unchanged
            lines_free(p.first, cl);
            return false;
        }
        cl = rest;
    }
    return true;
}

// Put the cursor after the inserted text (advance) or leave it at the insertion point, now
// on the first new Line. Returns the first new Line to draw.
Line* place_insert_cursor(Window* win, const InsertPlan& p, Line* cl, bool advance) {
    if (!advance) {
        window_lines_added(win, p.m, 0);
        win->crow = p.c;
        win->cline = p.first;
        return p.first;
    }
    window_lines_added(win, p.m, p.onto_eob ? p.m - 1 : p.m);
    win->crow = p.c + p.shown - (p.onto_eob ? 1 : 0);
    win->cline = p.onto_eob ? win->eob.prev : cl;
    win->cidx = p.lastlen;
    win->ccol = index_to_col(0, win->limit, line_text(win->cline), win->cidx);
    Line* draw = cl;
    for (int i = 0; i < p.shown; ++i)
        draw = draw->prev;
    return draw;
}

// Row c showed the cursor line: bring it in step where it stands, then open rows for the new
// Lines shown and fill the rows the scroll freed at the bottom.
void draw_insert(Window* win, const InsertPlan& p, Line* cl, Line* draw) {
    const int crow = win->crow;
    if (p.kept == KeptRow::upper) {
        update_line(win, p.c, p.oldccol, p.oldend, line_text(p.first), p.pos, -1,
                    UpdateMode::unmoved);
    } else if (p.kept == KeptRow::lower) {
        // The row is drawn before the new rows push it down by `shown`: measure the select
        // range from where the cursor stands relative to it now.
        win->crow = crow - p.shown;
        update_line(win, p.c, 0, p.oldend, line_text(cl), 0, p.lastlen, UpdateMode::unmoved);
        win->crow = crow;
    }
    int row = p.c;
    if (p.kept == KeptRow::upper) {
        draw = draw->next;
        ++row;
    }
    if (p.shown > 0) {
        term_goto(row, 0);
        term_insert_lines(p.shown);
        draw_lines(win, draw, 0, -1, row, p.shown);
    }
    // Rows freed at the bottom by the scroll and not taken back by the new rows.
    const int blank = p.oldrow - p.c - p.shown;
    if (blank > 0)
        scroll_up(win, win->cline, win->crow, blank, 0);
    term_goto_col(win, win->crow, win->ccol);
}

// Insert the buffer's text, which holds line breaks (or is inserted before eob): make every
// Line it needs, plan the rows, commit the split, place the anchor and the cursor, draw.
void buffer_insert_lines(Window* win, Line* buf, bool advance) {
    InsertPlan plan{};
    plan.pos = win->cidx;
    plan.oldrow = win->crow;
    plan.oldccol = win->ccol;
    if (!copy_buffer_lines(win, buf, plan))
        return;
    plan_insert_rows(win, advance, plan);
    Line* cl = win->cline;
    if (!split_cursor_line(win, plan, cl))
        return;
    win->modified = 1;
    text_splice(win, plan.first->prev, plan.first, plan.old_cl ? cl : cl->prev, plan.old_cl);
    const SelectAnchor anchor = insert_anchor({win->seloff, win->selidx}, plan.pos, plan.lastlen,
                                              plan.m, plan.onto_eob, advance);
    win->seloff = anchor.seloff;
    win->selidx = anchor.selidx;
    if (plan.oldrow - plan.c > 0) {
        term_goto(0, 0);
        term_delete_lines(plan.oldrow - plan.c); // the cursor line's row moves up to c
    }
    Line* draw = place_insert_cursor(win, plan, cl, advance);
    draw_insert(win, plan, cl, draw);
    cursor_on_character(win, advance);
}

} // namespace

// ---- The select anchor across a change with line breaks --------------------------------

SelectAnchor span_anchor(SelectAnchor anchor, int d, int cidx, int e, bool eobcase) {
    if (anchor.selidx < 0)
        return anchor;
    const bool forward = d > 0;
    const int n = forward ? d : -d;
    const int o = anchor.seloff, a = anchor.selidx;
    if (eobcase && o == (forward ? n : 0))
        return {1, a}; // on eob, which follows the joined line directly
    const int after_end = cidx + (a > e ? a - e : 0);
    if (forward) {
        if (o < 0 || (o == 0 && a <= cidx))
            return anchor;
        if (o < n)
            return {0, cidx};
        if (o == n)
            return {0, after_end};
        return {o - n, a};
    }
    if (o > 0)
        return anchor;
    if (o == 0)
        return {0, after_end};
    if (o > -n)
        return {0, cidx};
    if (o == -n)
        return {0, a < cidx ? a : cidx};
    return {o + n, a};
}

SelectAnchor insert_anchor(SelectAnchor anchor, int pos, int lastlen, int m, bool onto_eob,
                           bool advance) {
    if (anchor.selidx < 0)
        return anchor;
    // With advance before eob the cursor ends on the last new Line, m - 1 below the first.
    const int below = onto_eob && advance ? m - 1 : m;
    const int o = anchor.seloff, a = anchor.selidx;
    if (o == 0 && a > pos)
        return {advance ? o : below, a + lastlen - pos};
    if (o <= 0)
        return {advance ? o - below : o, a};
    return {advance ? o : o + below, a};
}
