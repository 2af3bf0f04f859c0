// The undo history of each window. A step is a list of records. Most are one run of Lines the
// text lost (`held`, the very blocks, chained by `next`) and the run it gained in their place
// (`shown`, found by pointer) right after the Line `at`. Applying such a record swaps the two
// runs, so it is its own inverse: UNDO applies a step's records newest first, REDO oldest
// first. Because every Line goes back as itself, the Lines a step names (its `at`, its runs,
// the cursor lines) are exactly the ones in the text whenever that step is next applied.
// A substitution is recorded as what it costs: the text before and after and the positions
// it changed (`HistSubst`, lines by their distance from the previous one); applying it
// writes one text over the other at those positions. A Line that gets a new block on the
// way hands its place in every record and cursor of the history to the new one (`remap`).
// Records are made only after the change's own allocations, so that running out of memory
// while recording costs the history, never the change.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

long history_budget = HISTORY_BUDGET;
long hist_command = 0;
bool hist_typing = false;

// A substitution of `a` (alen characters) by `b` (blen) at positions of several lines. Each
// place is one entry of `bytes`, numbers of 7 bits a byte: (gap << 1 | more), the gap being
// the characters from the end of the previous place on its line (or from the line's start);
// with `more`, (lines << 1 | literal), lines being the distance from the previous place's line
// (0: the same line; the first place's from before the text's first line), and for a literal
// the alen characters the place held before, which were not `a` (a substitution matches
// letters in either case). A place on the line of the one before is mostly one byte. The gaps
// are the same before and after, so the record serves both ways.
struct HistSubst {
    char* a; // the text before, and after it `b`, both in this block
    char* b;
    int alen = 0;
    int blen = 0;
    bool undone = false;    // the text holds the characters before (a, or the literals)
    unsigned char* bytes = nullptr;
    long size = 0;
    long cap = 0;
    long command = -1;      // the command that is still adding places
    Line* last_line = nullptr; // the line of the newest place, its distance from the
    long last_ord = -1;        // text's first line, and the end of its `b` there
    int last_end = 0;
};

struct HistRecord {
    Line* at;         // the Line before both runs (a Line of the text or its sentinel)
    Line* held_first; // the run out of the text, or null
    Line* held_last;
    Line* shown_first; // the run in the text, or null
    Line* shown_last;
    long held_bytes;  // the bytes the record keeps (Lines, or a substitution's block and bytes)
    HistSubst* subst = nullptr; // a substitution record (the runs are then unused)
    // Lines the change moved into a scratch buffer, which keeps them there while the record
    // lends them: they belong to the held run, right after `lent_after` (null: first).
    Line* lent_first = nullptr;
    Line* lent_last = nullptr;
    Line* lent_after = nullptr;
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

// The records whose lent Lines still stand in a scratch buffer.
struct Lend {
    History* h;
    HistStep* s;
    int rec;
};
std::vector<Lend> lends;
// Lines just moved into a buffer by the current change, for the record hist_splice makes.
struct PendingLend {
    const Window* w = nullptr;
    long command = -1;
    Line* first = nullptr;
    Line* last = nullptr;
    Line* after = nullptr;
} pending;

// Bumped by every change to a history's records and cursors other than a substitution's
// places, so that the index of the Lines they name is made again when next needed.
long hist_generation = 0;

void release_held(HistRecord& r) {
    if (r.subst) {
        mem_free(r.subst->bytes);
        r.subst->~HistSubst();
        mem_free(r.subst);
        r.subst = nullptr;
        return;
    }
    chain_free(r.held_first);
    r.held_first = r.held_last = nullptr;
}

// Every field of the history that names a Line of the text, by the Line it names. Only a
// substitution gives a Line of the text a new block; `remap` then moves every such field to
// it.
struct LineRefs {
    const History* h = nullptr;
    long generation = -1;
    std::unordered_multimap<Line*, Line**> fields;
};
LineRefs line_refs;

void collect_refs(History& h) {
    line_refs.fields.clear();
    line_refs.h = &h;
    line_refs.generation = hist_generation;
    auto add = [](Line*& f) {
        if (f)
            line_refs.fields.emplace(f, &f);
    };
    add(h.before.line);
    for (HistStep* s = h.first; s; s = s->next) {
        add(s->before.line);
        add(s->after.line);
        // A substitution's newest line matters only while its command adds places, which
        // sets it each time.
        for (int i = 0; i < s->n; ++i) {
            HistRecord& r = s->recs[i];
            if (!r.subst) {
                add(r.at);
                add(r.shown_first);
                add(r.shown_last);
            }
        }
    }
}

// The Line `from` of w's text was replaced by `to`, a new block: whatever named it names
// `to`. False when there was no memory for the index: the history can no longer be trusted
// and must be given up.
[[nodiscard]] bool remap(History& h, Line* from, Line* to) {
    try {
        if (line_refs.h != &h || line_refs.generation != hist_generation)
            collect_refs(h);
        auto range = line_refs.fields.equal_range(from);
        if (range.first == range.second)
            return true;
        std::vector<Line**> moved;
        for (auto it = range.first; it != range.second; ++it)
            moved.push_back(it->second);
        line_refs.fields.erase(range.first, range.second);
        for (Line** f : moved) {
            *f = to;
            line_refs.fields.emplace(to, f);
        }
        return true;
    } catch (const std::bad_alloc&) {
        line_refs = LineRefs{};
        return false;
    }
}

void step_free(History& h, HistStep* s) {
    ++hist_generation;
    // Lent Lines stay with their buffer.
    std::erase_if(lends, [s](const Lend& l) { return l.s == s; });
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
    ++hist_generation;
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
    ++hist_generation;
    s->recs = recs;
    s->cap = cap;
    return true;
}

// The window whose steps UNDO or REDO applies, for the journal.
Window* applying = nullptr;

// Swap the run shown after r.at for the held run. Returns the Lines the text gained (negative:
// lost).
int apply_splice(HistRecord& r) {
    ++hist_generation;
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

// ---- Substitution records ----

void put_number(unsigned char*& p, unsigned long long v) {
    while (v >= 0x80) {
        *p++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<unsigned char>(v);
}

unsigned long long get_number(const unsigned char*& p, const unsigned char* end) {
    unsigned long long v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char c = *p++;
        v |= static_cast<unsigned long long>(c & 0x7f) << shift;
        if (!(c & 0x80))
            return v;
    }
    internal_error(92);
}

// One place of a substitution record, as read from its bytes.
struct SubstPlace {
    long lines = 0;                 // lines on from the previous place's line (0: the same)
    long gap = 0;                   // characters from the previous place's end, or the start
    const char* literal = nullptr; // the characters before, when they were not `a`
};

bool next_place(const HistSubst& q, const unsigned char*& p, SubstPlace& m) {
    const unsigned char* end = q.bytes + q.size;
    if (p >= end)
        return false;
    const unsigned long long head = get_number(p, end);
    const unsigned long long more = head & 1 ? get_number(p, end) : 0;
    m.gap = static_cast<long>(head >> 1);
    m.lines = static_cast<long>(more >> 1);
    m.literal = nullptr;
    if (more & 1) {
        if (end - p < q.alen)
            internal_error(92);
        m.literal = reinterpret_cast<const char*>(p);
        p += q.alen;
    }
    return true;
}

// Walk a substitution record over w's text: for each line it changed, the places there and
// `visit(line, places)` returns the Line now in its place, or null to stop.
template <class Visit> bool walk_places(Window* w, const HistSubst& q, Visit visit) {
    static std::vector<SubstPlace> places;
    const unsigned char* p = q.bytes;
    Line* line = &w->eob;
    SubstPlace m;
    bool have = next_place(q, p, m);
    while (have) {
        if (m.lines <= 0)
            internal_error(92);
        for (long i = 0; i < m.lines; ++i) {
            line = line->next;
            if (line == &w->eob)
                internal_error(92);
        }
        places.clear();
        do {
            places.push_back(m);
            have = next_place(q, p, m);
        } while (have && m.lines == 0);
        line = visit(line, places);
        if (!line)
            return false;
    }
    return true;
}

// The new text of `line` with the record applied to the places in `places`; checks that the
// line holds what the record says is there.
void applied_text(const HistSubst& q, const Line* line, const std::vector<SubstPlace>& places,
                  std::string& out) {
    const char* text = line_text(line);
    const long t = static_cast<long>(std::strlen(text));
    out.clear();
    long at = 0;
    for (const SubstPlace& m : places) {
        const char* before = m.literal ? m.literal : q.a;
        const char* there = q.undone ? before : q.b;
        const char* put = q.undone ? q.b : before;
        const long had = q.undone ? q.alen : q.blen;
        const long put_len = q.undone ? q.blen : q.alen;
        const long pos = at + m.gap;
        if (pos < at || pos + had > t ||
            std::memcmp(text + pos, there, static_cast<std::size_t>(had)) != 0)
            internal_error(92);
        out.append(text + at, static_cast<std::size_t>(pos - at));
        out.append(put, static_cast<std::size_t>(put_len));
        at = pos + had;
    }
    out.append(text + at, static_cast<std::size_t>(t - at));
}

// Apply a substitution record, either way. Every block it needs is made before anything
// changes: false (nothing changed, "No memory to modify text" shown) when one cannot be.
// `broken` is set when a Line's new block could not be passed on to the history's records.
bool apply_subst(Window* w, HistRecord& r, bool& broken) {
    HistSubst& q = *r.subst;
    History& h = w->hist;
    Line* blocks = nullptr; // the new blocks, in the order of the lines, chained by `next`
    Line* blocks_last = nullptr;
    std::string text;
    // Every place changes the line's length by the same amount.
    const int grows = q.undone ? q.blen - q.alen : q.alen - q.blen;
    bool enough = walk_places(w, q, [&](Line* line, const std::vector<SubstPlace>& places) {
        const int t = line_length(line);
        const int n = t + grows * static_cast<int>(places.size());
        if (line_keeps_block(t, n))
            return line;
        Line* b = line_block(n);
        if (!b)
            return static_cast<Line*>(nullptr);
        b->next = nullptr;
        (blocks_last ? blocks_last->next : blocks) = b;
        blocks_last = b;
        return line;
    });
    if (!enough) {
        while (blocks) {
            Line* next = blocks->next;
            blocks->next = nullptr;
            line_block_release(blocks, static_cast<int>(std::strlen(line_text(blocks))));
            blocks = next;
        }
        ctl_message(msg::no_memory_text);
        return false;
    }
    walk_places(w, q, [&](Line* line, const std::vector<SubstPlace>& places) {
        applied_text(q, line, places, text);
        const int t = line_length(line);
        const int n = static_cast<int>(text.size());
        Line* block = nullptr;
        if (!line_keeps_block(t, n)) {
            block = blocks;
            blocks = blocks->next;
            block->next = nullptr;
        }
        if (applying)
            journal_rewrite(applying, line, text.data(), n);
        Line* now = line_rewrite(line, t, text.data(), n, block);
        if (applying && now != line)
            journal_moved(applying, line, now);
        if (now != line && !broken && !remap(h, line, now))
            broken = true;
        if (w->cline == line)
            w->cline = now;
        return now;
    });
    q.undone = !q.undone;
    q.command = -1; // no more places are added once it has been applied
    return true;
}

// Lines a buffer lent to record r go into its held run, after lent_after, and leave the
// buffer (the buffer's links around them are the caller's).
void take_lent(History& h, HistRecord& r, Line* first, Line* last) {
    long bytes = 0;
    for (const Line* l = first;; l = l->next) {
        bytes += block_bytes(l);
        if (l == last)
            break;
    }
    Line* next = r.lent_after ? r.lent_after->next : r.held_first;
    first->prev = r.lent_after;
    last->next = next;
    if (next)
        next->prev = last;
    if (r.lent_after)
        r.lent_after->next = first;
    else
        r.held_first = first;
    if (!next)
        r.held_last = last;
    r.held_bytes += bytes;
    h.bytes += bytes;
}

// The record's lent Lines leave their buffer for the record, copies taking their place
// there. False when no memory is left for the copies (nothing changed, "No memory to make
// line" shown).
bool claim_lent(History& h, HistRecord& r) {
    SentinelLine<1> copies;
    list_init(&copies);
    for (Line* l = r.lent_first;; l = l->next) {
        if (line_insert(&copies, line_text(l), -1) == &copies) {
            if (!list_empty(&copies))
                lines_free(copies.next, &copies);
            return false;
        }
        if (l == r.lent_last)
            break;
    }
    Line* before = r.lent_first->prev;
    Line* after = r.lent_last->next;
    before->next = copies.next;
    copies.next->prev = before;
    copies.prev->next = after;
    after->prev = copies.prev;
    take_lent(h, r, r.lent_first, r.lent_last);
    std::erase_if(lends, [&r](const Lend& l) { return &l.s->recs[l.rec] == &r; });
    r.lent_first = r.lent_last = r.lent_after = nullptr;
    return true;
}

// Apply one record; false when a substitution had no memory (nothing changed).
bool apply_record(Window* w, HistRecord& r, int& gained, bool& broken) {
    if (r.subst)
        return apply_subst(w, r, broken);
    if (r.lent_first) {
        // apply_step counts the record's bytes around this call: they are the shown run's
        // once it is applied.
        History& h = w->hist;
        const long counted = h.bytes;
        const bool claimed = claim_lent(h, r);
        h.bytes = counted;
        if (!claimed)
            return false;
    }
    gained += apply_splice(r);
    return true;
}

// Apply a step's records, newest first (backward) or oldest first; the Lines the text gained
// go to the window's count. False when a substitution had no memory for its blocks: the
// records applied before it are then applied back, so the text is as it was.
bool apply_step(Window* w, HistStep* s, bool backward, bool& broken) {
    History& h = w->hist;
    int gained = 0;
    for (int k = 0; k < s->n; ++k) {
        HistRecord& r = s->recs[backward ? s->n - 1 - k : k];
        h.bytes -= r.held_bytes;
        const bool done = apply_record(w, r, gained, broken);
        h.bytes += r.held_bytes;
        if (!done) {
            for (int j = k - 1; j >= 0; --j) {
                HistRecord& back = s->recs[backward ? s->n - 1 - j : j];
                h.bytes -= back.held_bytes;
                if (!apply_record(w, back, gained, broken))
                    broken = true; // the text holds what the records say, step by step
                h.bytes += back.held_bytes;
            }
            w->nlines += gained;
            return false;
        }
    }
    w->nlines += gained;
    return true;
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
           !s->recs[s->n - 1].subst && s->recs[s->n - 1].shown_last == line;
}

} // namespace

void hist_mark(Window* w) {
    ++hist_generation;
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
    const PendingLend lend = pending.w == w && pending.command == hist_command ? pending
                                                                              : PendingLend{};
    pending = PendingLend{};
    if (!held && !shown_first && !lend.first)
        return;
    History& h = w->hist;
    ++hist_generation;
    if (!hist_recording(w)) {
        chain_free(held);
        return;
    }
    HistStep* s = open_step(w);
    bool room = s != nullptr;
    if (room && lend.first) {
        try {
            lends.reserve(lends.size() + 1);
        } catch (const std::bad_alloc&) {
            room = false;
        }
    }
    if (!room) {
        chain_free(held);
        lose(w, lost_no_memory);
        return;
    }
    HistRecord r{at, held, nullptr, shown_first, shown_last, 0, nullptr};
    for (Line* l = held; l; l = l->next) {
        r.held_last = l;
        if (l->next)
            l->next->prev = l;
    }
    if (held)
        held->prev = nullptr;
    HistRecord* q = s->n > 0 && !s->recs[s->n - 1].subst ? &s->recs[s->n - 1] : nullptr;
    if (q && !lend.first && q->shown_first && r.held_first && r.held_first == r.held_last &&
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
    if (q && !(lend.first && q->lent_first) &&
        (q->shown_first ? q->shown_last == at : q->at == at)) {
        // The change follows the previous one directly: one record covers both.
        if (lend.first) {
            q->lent_first = lend.first;
            q->lent_last = lend.last;
            q->lent_after = lend.after ? lend.after : q->held_last;
            lends.push_back({&h, s, s->n - 1});
        }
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
        r.lent_first = lend.first;
        r.lent_last = lend.last;
        r.lent_after = lend.after;
        s->recs[s->n++] = r;
        h.bytes += r.held_bytes;
        if (lend.first)
            lends.push_back({&h, s, s->n - 1});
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

namespace {

// The substitution record of the current command that a place at `pos` of `line` continues
// (the step's last record, the same texts, the line at or after its newest place's line), with
// the line's distance from that place's line in `lines`; null when there is none.
HistSubst* continued_subst(Window* w, HistStep* s, Line* line, int pos, int ndel,
                           const char* text, int len, long& lines) {
    if (s->n == 0 || !s->recs[s->n - 1].subst)
        return nullptr;
    HistSubst* q = s->recs[s->n - 1].subst;
    if (q->command != hist_command || q->undone || q->alen != ndel || q->blen != len ||
        (len > 0 && std::memcmp(q->b, text, static_cast<std::size_t>(len)) != 0) || !q->last_line)
        return nullptr;
    if (line == q->last_line)
        return pos >= q->last_end ? (lines = 0, q) : nullptr;
    lines = 0;
    for (const Line* l = q->last_line; l != &w->eob; l = l->next) {
        if (l == line)
            return q;
        ++lines;
    }
    return nullptr;
}

// A new substitution record of `ndel` characters (those at `pos` of `line`) by `text`, at the
// end of step s; null when no memory is left.
HistSubst* new_subst(History& h, HistStep* s, const Line* line, int pos, int ndel,
                     const char* text, int len) {
    if (!grow(h, s))
        return nullptr;
    const std::size_t size = sizeof(HistSubst) + static_cast<std::size_t>(ndel) + 1 +
                             static_cast<std::size_t>(len) + 1;
    void* block = mem_alloc(size);
    if (!block)
        return nullptr;
    auto* q = new (block) HistSubst;
    q->a = reinterpret_cast<char*>(q + 1);
    q->b = q->a + ndel + 1;
    std::memcpy(q->a, line_text(line) + pos, static_cast<std::size_t>(ndel));
    q->a[ndel] = '\0';
    if (len > 0)
        std::memcpy(q->b, text, static_cast<std::size_t>(len));
    q->b[len] = '\0';
    q->alen = ndel;
    q->blen = len;
    q->command = hist_command;
    HistRecord r{nullptr, nullptr, nullptr, nullptr, nullptr, static_cast<long>(size), q};
    s->recs[s->n++] = r;
    h.bytes += r.held_bytes;
    ++hist_generation;
    return q;
}

// Room in q's bytes for `more`; false when no memory is left.
bool subst_room(History& h, HistRecord& r, long more) {
    HistSubst& q = *r.subst;
    if (q.size + more <= q.cap)
        return true;
    long cap = q.cap ? q.cap * 2 : 256;
    while (cap < q.size + more)
        cap *= 2;
    auto* bytes = static_cast<unsigned char*>(mem_alloc(static_cast<std::size_t>(cap)));
    if (!bytes)
        return false;
    if (q.size > 0)
        std::memcpy(bytes, q.bytes, static_cast<std::size_t>(q.size));
    mem_free(q.bytes);
    q.bytes = bytes;
    h.bytes += cap - q.cap;
    r.held_bytes += cap - q.cap;
    q.cap = cap;
    return true;
}

} // namespace

Line* hist_line_substitute(Window* w, Line* line, int t, int pos, int ndel, const char* text,
                           int len) {
    if (!hist_recording(w) ||
        (ndel == len &&
         (len == 0 || std::memcmp(line_text(line) + pos, text, static_cast<std::size_t>(len)) == 0)))
        return line_substitute(line, t, pos, ndel, text, len); // nothing to record, or nothing changes
    History& h = w->hist;
    HistStep* s = open_step(w);
    long lines = 0;
    HistSubst* q = s ? continued_subst(w, s, line, pos, ndel, text, len, lines) : nullptr;
    const bool same_line = q && lines == 0;
    if (s && !q) {
        // The first place of a record: the line's distance from before the first line.
        lines = 1;
        if (line == w->cline)
            lines += w->cabove;
        else
            for (const Line* l = line->prev; l != &w->eob; l = l->prev)
                ++lines;
        q = new_subst(h, s, line, pos, ndel, text, len);
    }
    HistRecord* r = q ? &s->recs[s->n - 1] : nullptr;
    const bool literal =
        q && ndel > 0 && std::memcmp(line_text(line) + pos, q->a, static_cast<std::size_t>(ndel)) != 0;
    const long gap = same_line ? pos - q->last_end : pos;
    if (!q || !subst_room(h, *r, 24 + (literal ? ndel : 0))) {
        lose(w, lost_no_memory);
        return line_substitute(line, t, pos, ndel, text, len);
    }
    unsigned char* p = q->bytes + q->size;
    const bool more = !same_line || literal;
    put_number(p, static_cast<unsigned long long>(gap) << 1 | (more ? 1 : 0));
    if (more)
        put_number(p, static_cast<unsigned long long>(same_line ? 0 : lines) << 1 | (literal ? 1 : 0));
    if (literal) {
        std::memcpy(p, line_text(line) + pos, static_cast<std::size_t>(ndel));
        p += ndel;
    }
    Line* n = line_substitute(line, t, pos, ndel, text, len);
    if (!n)
        return nullptr; // the line is as it was, and so is the record
    q->size = p - q->bytes;
    if (n != line && !remap(h, line, n)) {
        lose(w, lost_no_memory);
        return n;
    }
    q->last_line = n;
    q->last_end = pos + len;
    while (h.bytes > history_budget && h.first != s)
        drop_first(h);
    if (h.bytes > history_budget)
        lose(w, lost_too_large);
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

void hist_lend(Window* w, Line* first, Line* last, Line* after) {
    pending = PendingLend{};
    if (hist_recording(w))
        pending = {w, hist_command, first, last, after};
}

Line* hist_buffer_free(Line* first, Line* end) {
    Line* const before = first->prev;
    for (Line* l = first; l != end && !lends.empty();) {
        Line* next = l->next;
        for (auto it = lends.begin(); it != lends.end(); ++it) {
            HistRecord& r = it->s->recs[it->rec];
            if (l != r.lent_first && l != r.lent_last)
                continue;
            // The buffer lets go of Lines a record borrowed: the record keeps them.
            const bool whole = l == r.lent_first;
            Line* const prev = l->prev;
            Line* const last = r.lent_last;
            next = last->next;
            prev->next = next;
            next->prev = prev;
            take_lent(*it->h, r, l, last);
            if (whole) {
                r.lent_first = r.lent_last = r.lent_after = nullptr;
                lends.erase(it);
            } else {
                r.lent_last = prev;
            }
            ++hist_generation;
            break;
        }
        l = next;
    }
    if (before->next != end)
        lines_free(before->next, end);
    return end;
}

namespace {

// A substitution record made by this command gives back the room its bytes did not use.
void trim_subst(History& h, HistStep& s) {
    if (s.n == 0 || !s.recs[s.n - 1].subst)
        return;
    HistRecord& r = s.recs[s.n - 1];
    HistSubst& q = *r.subst;
    if (q.cap - q.size < 64)
        return;
    auto* bytes = static_cast<unsigned char*>(mem_alloc(static_cast<std::size_t>(q.size ? q.size : 1)));
    if (!bytes)
        return; // it keeps the room
    if (q.size > 0)
        std::memcpy(bytes, q.bytes, static_cast<std::size_t>(q.size));
    mem_free(q.bytes);
    q.bytes = bytes;
    h.bytes -= q.cap - q.size;
    r.held_bytes -= q.cap - q.size;
    q.cap = q.size;
}

} // namespace

void hist_command_done() {
    Window* w = curwin;
    if (!w)
        return;
    const char* why = nullptr;
    do {
        History& h = w->hist;
        if (h.done && h.done->command == hist_command) {
            h.done->after = cursor_of(w);
            ++hist_generation;
            trim_subst(h, *h.done);
        }
        if (h.lost) {
            why = h.lost;
            h.lost = nullptr;
        }
        w = w->next;
    } while (w != curwin);
    if (why)
        ctl_message(why);
}

namespace {

// Apply step s (backward: UNDO) and make `done` the step before or s itself. Recording
// gives up when the history could no longer follow a Line's new block; the cursor then goes
// to its line by number.
void take_step(Window* w, HistStep* s, bool backward) {
    History& h = w->hist;
    ++hist_generation;
    bool broken = false;
    if (!apply_step(w, s, backward, broken)) {
        if (broken)
            lose(w, lost_no_memory);
        return; // "No memory to modify text" is shown; the step stays where it was
    }
    h.done = backward ? s->prev : s;
    const HistCursor c = backward ? s->before : s->after;
    if (!broken) {
        place_cursor(w, c);
        return;
    }
    lose(w, lost_no_memory);
    place_cursor(w, c);
    w->cline = w->eob.next;
    w->cabove = 0;
    while (w->cabove < c.above && w->cline != &w->eob) {
        w->cline = w->cline->next;
        ++w->cabove;
    }
    w->cidx = std::min(c.idx, line_length(w->cline));
    w->selidx = -1;
    w->modified = 1;
}

} // namespace

bool hist_undo(Window* w) {
    History& h = w->hist;
    HistStep* s = h.done;
    if (!s)
        return false;
    applying = w;
    take_step(w, s, true);
    applying = nullptr;
    return true;
}

bool hist_redo(Window* w) {
    History& h = w->hist;
    HistStep* s = h.done ? h.done->next : h.first;
    if (!s)
        return false;
    applying = w;
    take_step(w, s, false);
    applying = nullptr;
    return true;
}

void hist_clear(History& h) {
    ++hist_generation;
    drop_after(h, nullptr);
    h = History{};
}
