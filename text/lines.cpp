// Lines, circular line lists and the seven scratch buffers.
// A Line is one heap block: the links, then the characters and a NUL. It is made for its
// text; only a substitution keeps the block for a text of another length, when the block's
// size class holds it. A list is circular and headed by its sentinel, which is never
// allocated or released here. Every operation checks the links it is about to change; links
// are cleared and the text emptied before a Line is released.
#include <cstring>
#include <string>
#include <new>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

// The buffers' sentinels start out linked to themselves with an empty text, so the buffers
// are valid empty lists before anything else has run.
SentinelLine<1> typed_buffer{{&typed_buffer, &typed_buffer}};
SentinelLine<1> break_buffer{{&break_buffer, &break_buffer}};
SentinelLine<1> paste_buffer{{&paste_buffer, &paste_buffer}};
SentinelLine<1> line_buffer{{&line_buffer, &line_buffer}};
SentinelLine<1> word_buffer{{&word_buffer, &word_buffer}};
SentinelLine<1> char_buffer{{&char_buffer, &char_buffer}};
SentinelLine<1> replace_buffer{{&replace_buffer, &replace_buffer}};

namespace {

// L.prev.next is L and L.next.prev is L. A missing link fails too (a released Line has
// null links), rather than being followed.
bool links_hold(const Line* l) {
    return l && l->next && l->prev && l->prev->next == l && l->next->prev == l;
}

// True when `text` holds at least `len` characters; reads no further than that.
bool holds(const char* text, int len) {
    if (len == 0)
        return true;
    return text && !std::memchr(text, '\0', static_cast<std::size_t>(len));
}

// The bytes of a Line holding `len` characters.
std::size_t block_size(int len) { return sizeof(Line) + static_cast<std::size_t>(len) + 1; }

// A block for `len` characters, or null. The text is left for the caller to fill.
Line* line_alloc(int len) {
    void* block = mem_alloc(block_size(len));
    if (!block)
        return nullptr;
    return new (block) Line;
}

// Release a Line; `len` is its text's length when the caller knows it (else -1).
void line_release(Line* l, int len = -1) {
    l->next = nullptr;
    l->prev = nullptr;
    line_text(l)[0] = '\0';
    l->~Line();
    if (len >= 0)
        mem_free_sized(l, block_size(len));
    else
        mem_free(l);
}

} // namespace

void list_init(Line* sentinel) {
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

Line* line_insert(Line* before, const char* text, int len) {
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    else if (!holds(text, len))
        internal_error(0);
    return line_insert_plain(before, text, len);
}

Line* line_insert_plain(Line* before, const char* text, int len) {
    if (!links_hold(before))
        internal_error(1);
    Line* l = line_alloc(len);
    if (!l) {
        ctl_message(msg::no_memory_line);
        return before;
    }
    if (len > 0)
        std::memcpy(line_text(l), text, static_cast<std::size_t>(len));
    line_text(l)[len] = '\0';
    l->prev = before->prev;
    l->next = before;
    before->prev->next = l;
    before->prev = l;
    return l;
}

Line* lines_free(Line* first, Line* end) {
    if (!links_hold(first))
        internal_error(2);
    Line* p = first->prev;
    for (Line* l = first; l != end;) {
        Line* s = l->next;
        if (!s || !s->prev || s->prev->next != s)
            internal_error(3);
        line_release(l);
        l = s;
    }
    p->next = end;
    end->prev = p;
    return end;
}

namespace {

// The checks of a replacement; `pos` (< 0: the end) and `len` (< 0: all of `text`) become
// actual values. Returns the line's length.
int check_replace(Line* line, int& pos, int ndel, const char* text, int& len) {
    if (!links_hold(line))
        internal_error(4);
    int t = static_cast<int>(std::strlen(line_text(line)));
    if (pos < 0)
        pos = t;
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    if (pos > t)
        internal_error(5);
    if (!holds(text, len))
        internal_error(6);
    if (ndel < 0 || pos + ndel > t)
        internal_error(7);
    return t;
}

// A new Line holding the line of `t` characters with the replacement made takes its place;
// the line itself leaves the list with its links cleared. Null when no memory is left.
Line* remake(Line* line, int t, int pos, int ndel, const char* text, int len) {
    Line* n = line_alloc(t - ndel + len);
    if (!n) {
        ctl_message(msg::no_memory_text);
        return nullptr;
    }
    const char* const own = line_text(line);
    std::memcpy(line_text(n), own, static_cast<std::size_t>(pos));
    if (len > 0)
        std::memcpy(line_text(n) + pos, text, static_cast<std::size_t>(len));
    std::memcpy(line_text(n) + pos + len, own + pos + ndel,
                static_cast<std::size_t>(t - pos - ndel) + 1);
    if (line->next == line) {
        // A Line on its own: its replacement is on its own too, not linked back to the
        // block about to be released.
        n->next = n;
        n->prev = n;
    } else {
        n->next = line->next;
        n->prev = line->prev;
        line->prev->next = n;
        line->next->prev = n;
    }
    line->next = nullptr;
    line->prev = nullptr;
    return n;
}

// line_replace on a Line of `t` characters, the arguments checked. With `keep_room` a new
// text whose block has the same room as the old one's is made where it is (the new
// characters must then not come from the line itself).
Line* replace_checked(Line* line, int t, int pos, int ndel, const char* text, int len,
                      bool keep_room) {
    // Same length: in place, no allocation. memmove, since the new characters may come
    // from this very line.
    char* const own = line_text(line);
    if (len == ndel) {
        if (len > 0)
            std::memmove(own + pos, text, static_cast<std::size_t>(len));
        return line;
    }

    const int newt = t - ndel + len;
    const std::size_t had = block_size(t), want = block_size(newt);
    if (keep_room && mem_room(had) == mem_room(want)) {
        if (want > had)
            mem_resized(line, want);
        std::memmove(own + pos + len, own + pos + ndel,
                     static_cast<std::size_t>(t - pos - ndel) + 1);
        if (len > 0)
            std::memcpy(own + pos, text, static_cast<std::size_t>(len));
        if (want < had)
            mem_resized(line, want);
        return line;
    }

    Line* n = remake(line, t, pos, ndel, text, len);
    if (n)
        line_release(line, t);
    return n;
}

} // namespace

Line* line_replace(Line* line, int pos, int ndel, const char* text, int len) {
    const int t = check_replace(line, pos, ndel, text, len);
    return replace_checked(line, t, pos, ndel, text, len, false);
}

Line* line_remade(Line* line, int pos, int ndel, const char* text, int len) {
    const int t = check_replace(line, pos, ndel, text, len);
    return remake(line, t, pos, ndel, text, len);
}

Line* line_substitute(Line* line, int t, int pos, int ndel, const char* text, int len) {
    if (!links_hold(line))
        internal_error(4);
    if (pos < 0 || ndel < 0 || len < 0 || pos + ndel > t)
        internal_error(7);
    return replace_checked(line, t, pos, ndel, text, len, true);
}

bool line_keeps_block(int t, int newt) {
    return mem_room(block_size(t)) == mem_room(block_size(newt));
}

Line* line_block(int len) { return line_alloc(len); }

void line_block_release(Line* block, int len) {
    block->~Line();
    mem_free_sized(block, block_size(len));
}

Line* line_rewrite(Line* line, int t, const char* text, int len, Line* block) {
    if (!links_hold(line))
        internal_error(4);
    if (len < 0 || !holds(text, len))
        internal_error(6);
    if (!block) {
        if (!line_keeps_block(t, len))
            internal_error(8);
        Line* n = replace_checked(line, t, 0, t, text, len, true);
        if (n != line)
            internal_error(8);
        return line;
    }
    std::memcpy(line_text(block), text, static_cast<std::size_t>(len));
    line_text(block)[len] = '\0';
    if (line->next == line) {
        block->next = block;
        block->prev = block;
    } else {
        block->next = line->next;
        block->prev = line->prev;
        line->prev->next = block;
        line->next->prev = block;
    }
    line_release(line, t);
    return block;
}

void chain_free(Line* first) {
    while (first) {
        Line* next = first->next;
        line_release(first, static_cast<int>(std::strlen(line_text(first))));
        first = next;
    }
}

int lines_count(const Window* win, const Line* from, int skip, int limit) {
    const Line* sentinel = &win->eob;
    int count = -skip;
    for (const Line* l = from; l != sentinel && count < limit; l = l->next)
        count++;
    return count < 0 ? 0 : count;
}

int lines_step(const Window* win, Line*& line, int n) {
    const Line* sentinel = &win->eob;
    Line* l = line;
    int steps = 0;
    if (n < 0) {
        while (steps > n && l->prev != sentinel) {
            l = l->prev;
            steps--;
        }
    } else {
        while (steps < n && l != sentinel) {
            l = l->next;
            steps++;
        }
    }
    line = l;
    return steps;
}

int line_length(const Line* line) {
    return static_cast<int>(std::strlen(line_text(line)));
}

void text_globals_clear() {
    history_budget = HISTORY_BUDGET;
    journal_on = false;
    hist_command = 0;
    hist_typing = false;
    utf8_mode = false;
    settings_clear();
    crlf_files = false;
    SentinelLine<1>* const buffers[] = {&typed_buffer, &break_buffer, &paste_buffer,  &line_buffer,
                                        &word_buffer,  &char_buffer,  &replace_buffer};
    for (SentinelLine<1>* b : buffers) {
        if (b->next && b->next != b)
            hist_buffer_free(b->next, b);
        b->own[0] = '\0';
        list_init(b);
    }
}

Line* line_insert_joined(Line* before, const char* head, int headlen, const char* tail, int len) {
    // One block, as line_insert makes it: the two parts are put together first.
    std::string both(head, headlen < 0 ? std::strlen(head) : static_cast<std::size_t>(headlen));
    both.append(tail, len < 0 ? std::strlen(tail) : static_cast<std::size_t>(len));
    return line_insert(before, both.data(), static_cast<int>(both.size()));
}
