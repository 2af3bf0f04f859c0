// The undo history of each window. A step is a list of records, each one run of Lines the
// text lost (`held`, the very blocks, chained by `next`) and the run it gained in their place
// (`shown`, found by pointer) right after the Line `at`. Applying a record swaps the two runs,
// so a record is its own inverse: UNDO applies a step's records newest first, REDO oldest
// first. Because every Line goes back as itself, the Lines a step names (its `at`, its runs,
// the cursor lines) are exactly the ones in the text whenever that step is next applied.
// Records are made only after the change's own allocations, so that running out of memory
// while recording costs the history, never the change.
#include <cstring>
#include <new>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

long history_budget = HISTORY_BUDGET;
long hist_command = 0;
bool hist_typing = false;

struct HistRecord {
    Line* at;         // the Line before both runs (a Line of the text or its sentinel)
    Line* held_first; // the run out of the text, or null
    Line* held_last;
    Line* shown_first; // the run in the text, or null
    Line* shown_last;
    long held_bytes;
};

struct HistStep {
    HistStep* prev = nullptr;
    HistStep* next = nullptr;
    HistCursor before; // the cursor before the step
    HistCursor after;  // and after it
    long command = 0;  // the command that made the step, or the newest one it grew in
    bool typing = false;
    int n = 0;   // records in use
    int cap = 0; // records room
    HistRecord* recs = nullptr;
    HistRecord room[2]; // the first records, in the step's own block
};

namespace {

const char* const lost_no_memory = msg::undo_no_memory;
const char* const lost_too_large = msg::undo_too_large;

long block_bytes(const Line* l) {
    return static_cast<long>(sizeof(Line) + std::strlen(line_text(l)) + 1);
}

HistCursor cursor_of(const Window* w) {
    return {w->cline, w->cabove, w->cidx, w->selidx, w->seloff};
}

void release_held(HistRecord& r) {
    chain_free(r.held_first);
    r.held_first = r.held_last = nullptr;
}

void step_free(History& h, HistStep* s) {
    for (int i = 0; i < s->n; ++i) {
        h.bytes -= s->recs[i].held_bytes;
        release_held(s->recs[i]);
    }
    h.bytes -= static_cast<long>(sizeof(HistStep));
    if (s->recs != s->room) {
        h.bytes -= static_cast<long>(s->cap) * static_cast<long>(sizeof(HistRecord));
        mem_free(s->recs);
    }
    s->~HistStep();
    mem_free(s);
}

// Drop the steps after `keep` (all of them when keep is null).
void drop_after(History& h, HistStep* keep) {
    HistStep* s = keep ? keep->next : h.first;
    while (s) {
        HistStep* next = s->next;
        bool clean_dropped = h.clean_known && h.clean == s;
        step_free(h, s);
        if (clean_dropped)
            h.clean_known = false;
        s = next;
    }
    if (keep)
        keep->next = nullptr;
    else
        h.first = nullptr;
    h.last = keep;
    if (!keep)
        h.done = nullptr;
}

// The oldest step goes; the text before it can no longer be reached.
void drop_first(History& h) {
    HistStep* s = h.first;
    if (h.clean_known) {
        if (h.clean == nullptr)
            h.clean_known = false;
        else if (h.clean == s)
            h.clean = nullptr;
    }
    h.first = s->next;
    if (h.first)
        h.first->prev = nullptr;
    else
        h.last = nullptr;
    if (h.done == s)
        h.done = nullptr;
    step_free(h, s);
}

// Recording gives up for the rest of the command: every step goes, and the state the file
// holds is no longer known to be reachable.
void lose(Window* w, const char* why) {
    History& h = w->hist;
    drop_after(h, nullptr);
    h.clean_known = false;
    h.clean = nullptr;
    h.lost_command = hist_command;
    h.lost = why;
}

// The step this command's changes go to: the newest one when the command (or the typed run
// it continues) made it, else a new one, the steps to redo dropped first. Null when no
// memory is left.
HistStep* open_step(Window* w) {
    History& h = w->hist;
    HistStep* s = h.done;
    if (s && s == h.last &&
        (s->command == hist_command ||
         (s->typing && hist_typing && s->command == hist_command - 1))) {
        s->command = hist_command;
        return s;
    }
    drop_after(h, h.done);
    void* block = mem_alloc(sizeof(HistStep));
    if (!block)
        return nullptr;
    s = new (block) HistStep;
    s->before = h.before_command == hist_command ? h.before : cursor_of(w);
    s->after = s->before;
    s->command = hist_command;
    s->typing = hist_typing;
    s->recs = s->room;
    s->cap = 2;
    h.bytes += static_cast<long>(sizeof(HistStep));
    s->prev = h.last;
    if (h.last)
        h.last->next = s;
    else
        h.first = s;
    h.last = s;
    h.done = s;
    return s;
}

// Room for one more record; false when no memory is left.
bool grow(History& h, HistStep* s) {
    if (s->n < s->cap)
        return true;
    int cap = s->cap * 2;
    auto* recs =
        static_cast<HistRecord*>(mem_alloc(static_cast<std::size_t>(cap) * sizeof(HistRecord)));
    if (!recs)
        return false;
    std::memcpy(static_cast<void*>(recs), s->recs,
                static_cast<std::size_t>(s->n) * sizeof(HistRecord));
    if (s->recs != s->room) {
        h.bytes -= static_cast<long>(s->cap) * static_cast<long>(sizeof(HistRecord));
        mem_free(s->recs);
    }
    h.bytes += static_cast<long>(cap) * static_cast<long>(sizeof(HistRecord));
    s->recs = recs;
    s->cap = cap;
    return true;
}

// The window whose steps UNDO or REDO applies, for the journal.
Window* applying = nullptr;

// Swap the run shown after r.at for the held run. Returns the Lines the text gained (negative:
// lost).
int apply_record(HistRecord& r) {
    Line* at = r.at;
    if (!at || !at->next || at->next->prev != at)
        internal_error(90);
    Line* after = r.shown_first ? r.shown_last->next : at->next;
    if (r.shown_first && (at->next != r.shown_first || !after || after->prev != r.shown_last))
        internal_error(91);
    if (applying)
        journal_swap(applying, at, r.shown_first, r.shown_last, r.held_first, r.held_last);
    if (r.held_first) {
        at->next = r.held_first;
        r.held_first->prev = at;
        r.held_last->next = after;
        after->prev = r.held_last;
    } else {
        at->next = after;
        after->prev = at;
    }
    int gained = 0;
    for (const Line* l = r.held_first; l; l = l == r.held_last ? nullptr : l->next)
        gained++;
    long shown_bytes = 0;
    if (r.shown_first) {
        r.shown_first->prev = nullptr;
        r.shown_last->next = nullptr;
        for (const Line* l = r.shown_first; l; l = l->next) {
            shown_bytes += block_bytes(l);
            gained--;
        }
    }
    std::swap(r.held_first, r.shown_first);
    std::swap(r.held_last, r.shown_last);
    r.held_bytes = shown_bytes;
    return gained;
}

// Apply a step's records, newest first (backward) or oldest first; returns the Lines the
// text gained.
int apply_step(History& h, HistStep* s, bool backward) {
    int gained = 0;
    for (int k = 0; k < s->n; ++k) {
        HistRecord& r = s->recs[backward ? s->n - 1 - k : k];
        h.bytes -= r.held_bytes;
        gained += apply_record(r);
        h.bytes += r.held_bytes;
    }
    return gained;
}

void place_cursor(Window* w, const HistCursor& c) {
    w->cline = c.line;
    w->cabove = c.above;
    w->cidx = c.idx;
    w->selidx = c.selidx;
    w->seloff = c.seloff;
    History& h = w->hist;
    w->modified = h.clean_known && h.clean == h.done ? 0 : 1;
}

// Whether `line` is the newest Line the current command's step put into the text, which
// nothing but the text refers to: it may change in place.
bool made_in_this_command(const Window* w, const Line* line) {
    const History& h = w->hist;
    const HistStep* s = h.done;
    return s && s == h.last && s->command == hist_command && s->n > 0 &&
           s->recs[s->n - 1].shown_last == line;
}

} // namespace

void hist_mark(Window* w) {
    History& h = w->hist;
    if (h.before_command != hist_command) {
        h.before = cursor_of(w);
        h.before_command = hist_command;
    }
}

bool hist_recording(const Window* w) {
    return history_budget > 0 && w->hist.lost_command != hist_command;
}

void hist_splice(Window* w, Line* at, Line* shown_first, Line* shown_last, Line* held) {
    if (!held && !shown_first)
        return;
    History& h = w->hist;
    if (!hist_recording(w)) {
        chain_free(held);
        return;
    }
    HistStep* s = open_step(w);
    if (!s) {
        chain_free(held);
        lose(w, lost_no_memory);
        return;
    }
    HistRecord r{at, held, nullptr, shown_first, shown_last, 0};
    for (Line* l = held; l; l = l->next) {
        r.held_last = l;
        if (l->next)
            l->next->prev = l;
    }
    if (held)
        held->prev = nullptr;
    HistRecord* q = s->n > 0 ? &s->recs[s->n - 1] : nullptr;
    if (q && q->shown_first && r.held_first && r.held_first == r.held_last &&
        r.held_first == q->shown_last && shown_first) {
        // The last Line the previous record put in is replaced in turn (typing on one line,
        // a second substitution in a line): that in-between version is not needed.
        if (q->shown_first == q->shown_last)
            q->shown_first = shown_first;
        q->shown_last = shown_last;
        release_held(r);
        return; // nothing more is held
    }
    for (const Line* l = held; l; l = l->next)
        r.held_bytes += block_bytes(l);
    if (q && (q->shown_first ? q->shown_last == at : q->at == at)) {
        // The change follows the previous one directly: one record covers both.
        if (r.held_first) {
            if (q->held_first) {
                q->held_last->next = r.held_first;
                r.held_first->prev = q->held_last;
            } else {
                q->held_first = r.held_first;
            }
            q->held_last = r.held_last;
            q->held_bytes += r.held_bytes;
            h.bytes += r.held_bytes;
        }
        if (shown_first) {
            if (!q->shown_first)
                q->shown_first = shown_first;
            q->shown_last = shown_last;
        }
    } else {
        if (!grow(h, s)) {
            chain_free(held);
            lose(w, lost_no_memory);
            return;
        }
        s->recs[s->n++] = r;
        h.bytes += r.held_bytes;
    }
    while (h.bytes > history_budget && h.first != s)
        drop_first(h);
    if (h.bytes > history_budget)
        lose(w, lost_too_large);
}

Line* hist_line_renew(Window* w, Line* line, int pos, int ndel, const char* text, int len,
                      Line*& old) {
    old = nullptr;
    if (!hist_recording(w))
        return line_replace(line, pos, ndel, text, len);
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    if (len == ndel && (len == 0 || std::memcmp(line_text(line) + pos, text, len) == 0))
        return line; // nothing changes (a substitution of the same characters)
    if (len == ndel && made_in_this_command(w, line))
        return line_replace(line, pos, ndel, text, len); // in place: no step knows it
    if (len == ndel) {
        // line_replace would change the Line in place and lose the old text; a failure here
        // costs the history only.
        Line* n = line_remade(line, pos, ndel, text, len);
        if (!n) {
            lose(w, lost_no_memory);
            return line_replace(line, pos, ndel, text, len);
        }
        old = line;
        return n;
    }
    Line* n = line_remade(line, pos, ndel, text, len);
    if (n)
        old = line;
    return n;
}

Line* hist_line_substitute(Window* w, Line* line, int t, int pos, int ndel, const char* text,
                           int len) {
    if (!hist_recording(w))
        return line_substitute(line, t, pos, ndel, text, len);
    if (!made_in_this_command(w, line))
        return hist_line_replace(w, line, pos, ndel, text, len);
    // The newest Line of this command's step: it may keep its block, or give way to a new one
    // that the step's last record then names instead.
    Line* n = line_substitute(line, t, pos, ndel, text, len);
    if (n && n != line) {
        HistRecord& q = w->hist.done->recs[w->hist.done->n - 1];
        if (q.shown_first == line)
            q.shown_first = n;
        q.shown_last = n;
    }
    return n;
}

Line* hist_line_replace(Window* w, Line* line, int pos, int ndel, const char* text, int len) {
    Line* old = nullptr;
    Line* n = hist_line_renew(w, line, pos, ndel, text, len, old);
    if (old)
        hist_splice(w, n->prev, n, n, old);
    return n;
}

Line* hist_line_copy(Window* w, Line* line) {
    if (!hist_recording(w))
        return line;
    Line* copy = line_remade(line, 0, 0, "", 0);
    if (!copy) {
        lose(w, lost_no_memory);
        return line;
    }
    if (w->cline == line)
        w->cline = copy;
    hist_splice(w, copy->prev, copy, copy, line);
    return copy;
}

Line* hist_take_back(Window* w, Line* first, Line* last) {
    if (!hist_recording(w))
        return nullptr;
    Line* end = last->next;
    SentinelLine<1> copies;
    list_init(&copies);
    for (Line* l = first;; l = l->next) {
        if (line_insert(&copies, line_text(l), -1) == &copies) { // no memory
            if (!list_empty(&copies))
                lines_free(copies.next, &copies);
            lose(w, lost_no_memory);
            return nullptr;
        }
        if (l == last)
            break;
    }
    // The copies take the originals' place in the buffer.
    Line* before = first->prev;
    before->next = copies.next;
    copies.next->prev = before;
    copies.prev->next = end;
    end->prev = copies.prev;
    first->prev = nullptr;
    last->next = nullptr;
    return first;
}

void hist_command_done() {
    Window* w = curwin;
    if (!w)
        return;
    const char* why = nullptr;
    do {
        History& h = w->hist;
        if (h.done && h.done->command == hist_command)
            h.done->after = cursor_of(w);
        if (h.lost) {
            why = h.lost;
            h.lost = nullptr;
        }
        w = w->next;
    } while (w != curwin);
    if (why)
        ctl_message(why);
}

bool hist_undo(Window* w) {
    History& h = w->hist;
    HistStep* s = h.done;
    if (!s)
        return false;
    applying = w;
    w->nlines += apply_step(h, s, true);
    applying = nullptr;
    h.done = s->prev;
    place_cursor(w, s->before);
    return true;
}

bool hist_redo(Window* w) {
    History& h = w->hist;
    HistStep* s = h.done ? h.done->next : h.first;
    if (!s)
        return false;
    applying = w;
    w->nlines += apply_step(h, s, false);
    applying = nullptr;
    h.done = s;
    place_cursor(w, s->after);
    return true;
}

void hist_clear(History& h) {
    drop_after(h, nullptr);
    h = History{};
}
