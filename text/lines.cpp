// Lines, circular line lists and the seven scratch buffers.
// A Line is one heap block sized exactly for its text: the links, then the characters and a
// NUL. A list is circular and headed by its sentinel, which is never allocated or released
// here. Every operation checks the links it is about to change; links are cleared and the
// text emptied before a Line is released.
#include <cstring>
#include <new>

#include "control/control.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

namespace {

// The buffers' sentinels own these empty texts. The sentinels start out linked to
// themselves, so the buffers are valid empty lists before anything else has run.
char typed_text[1], break_text[1], paste_text[1], line_text[1], word_text[1], char_text[1],
    replace_text[1];

} // namespace

Line typed_buffer{&typed_buffer, &typed_buffer, typed_text};
Line break_buffer{&break_buffer, &break_buffer, break_text};
Line paste_buffer{&paste_buffer, &paste_buffer, paste_text};
Line line_buffer{&line_buffer, &line_buffer, line_text};
Line word_buffer{&word_buffer, &word_buffer, word_text};
Line char_buffer{&char_buffer, &char_buffer, char_text};
Line replace_buffer{&replace_buffer, &replace_buffer, replace_text};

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

// A block for `len` characters, or null. The text is left for the caller to fill.
Line* line_alloc(int len) {
    void* block = mem_alloc(sizeof(Line) + static_cast<std::size_t>(len) + 1);
    if (!block)
        return nullptr;
    Line* l = new (block) Line;
    l->text = reinterpret_cast<char*>(l + 1);
    return l;
}

void line_release(Line* l) {
    l->next = nullptr;
    l->prev = nullptr;
    l->text[0] = '\0';
    l->~Line();
    mem_free(l);
}

} // namespace

void list_init(Line* sentinel, char* text) {
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
    sentinel->text = text;
}

Line* line_insert(Line* before, const char* text, int len) {
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    else if (!holds(text, len))
        internal_error(0);
    if (!links_hold(before))
        internal_error(1);
    Line* l = line_alloc(len);
    if (!l) {
        ctl_message("No memory to make line");
        return before;
    }
    if (len > 0)
        std::memcpy(l->text, text, static_cast<std::size_t>(len));
    l->text[len] = '\0';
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

Line* line_replace(Line* line, int pos, int ndel, const char* text, int len) {
    if (!links_hold(line))
        internal_error(4);
    int t = static_cast<int>(std::strlen(line->text));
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

    // Same length: in place, no allocation. memmove, since the new characters may come
    // from this very line.
    if (len == ndel) {
        if (len > 0)
            std::memmove(line->text + pos, text, static_cast<std::size_t>(len));
        return line;
    }

    Line* n = line_remade(line, pos, ndel, text, len);
    if (n)
        line_release(line);
    return n;
}

Line* line_remade(Line* line, int pos, int ndel, const char* text, int len) {
    if (!links_hold(line))
        internal_error(4);
    int t = static_cast<int>(std::strlen(line->text));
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
    Line* n = line_alloc(t - ndel + len);
    if (!n) {
        ctl_message("No memory to modify text");
        return nullptr;
    }
    std::memcpy(n->text, line->text, static_cast<std::size_t>(pos));
    if (len > 0)
        std::memcpy(n->text + pos, text, static_cast<std::size_t>(len));
    std::memcpy(n->text + pos + len, line->text + pos + ndel,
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

void chain_free(Line* first) {
    while (first) {
        Line* next = first->next;
        line_release(first);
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
    return static_cast<int>(std::strlen(line->text));
}

void text_globals_clear() {
    struct Buffer {
        Line* sentinel;
        char* text;
    };
    const Buffer buffers[] = {{&typed_buffer, typed_text},    {&break_buffer, break_text},
                              {&paste_buffer, paste_text},    {&line_buffer, line_text},
                              {&word_buffer, word_text},      {&char_buffer, char_text},
                              {&replace_buffer, replace_text}};
    for (const Buffer& b : buffers) {
        if (b.sentinel->next && b.sentinel->next != b.sentinel)
            lines_free(b.sentinel->next, b.sentinel);
        b.text[0] = '\0';
        list_init(b.sentinel, b.text);
    }
}
