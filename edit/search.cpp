// Search and substitute. Matching folds the ASCII letters only and never spans a line break;
// searches run over one window's text and never wrap. The first pattern character is tested
// against its two case forms before the rest is compared, and a backward search skips lines
// too short to hold the pattern without scanning them.
#include <cstdio>
#include <cstring>

#include "control/control.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

char* search_string = nullptr;

static int fold_char(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether `pattern` matches the start of `text`, letters in either case with `fold`.
static int match_here(const char* pattern, const char* text, int fold) {
    for (; *pattern != '\0'; ++pattern, ++text) {
        unsigned char p = static_cast<unsigned char>(*pattern);
        unsigned char t = static_cast<unsigned char>(*text);
        if (p == t)
            continue;
        // A NUL in the text folds to itself and so matches no pattern character.
        if (!fold || fold_char(p) != fold_char(t))
            return 0;
    }
    return 1;
}

int search_text(Window* w, const char* pattern, Line*& line, int& index, int backward, int fold,
                int skip) {
    if (pattern[0] != '\0') {
        char c0 = pattern[0];
        char c1 = c0;
        if (fold) {
            if (c0 >= 'a' && c0 <= 'z')
                c1 = static_cast<char>(c0 - ('a' - 'A'));
            else if (c0 >= 'A' && c0 <= 'Z')
                c1 = static_cast<char>(c0 + ('a' - 'A'));
        }
        const char* rest = pattern + 1;
        int restlen = static_cast<int>(std::strlen(rest));
        auto candidate = [&](const char* t, int p) {
            return (t[p] == c0 || t[p] == c1) && match_here(rest, t + p + 1, fold);
        };

        Line* l = line;
        int delta = 0;
        if (!backward) {
            int p = index;
            if (skip && l != &w->eob && line_text(l)[p] != '\0')
                ++p;
            // The C library finds the next character of the first character's two case forms
            // much faster than a loop that tests each character in turn.
            const char firsts[3] = {c0, c1, '\0'};
            while (l != &w->eob) {
                const char* t = line_text(l);
                for (const char* q = std::strpbrk(t + p, firsts); q;
                     q = std::strpbrk(q + 1, firsts)) {
                    if (match_here(rest, q + 1, fold)) {
                        line = l;
                        index = static_cast<int>(q - t);
                        return delta;
                    }
                }
                l = l->next;
                p = 0;
                ++delta;
            }
        } else {
            int p = l == &w->eob ? -1 : (skip ? index - 1 : index);
            for (;;) {
                for (; p >= 0; --p) {
                    if (candidate(line_text(l), p)) {
                        line = l;
                        index = p;
                        return delta;
                    }
                }
                if (l->prev == &w->eob)
                    break;
                l = l->prev;
                --delta;
                p = line_length(l) - restlen;
            }
        }
    }
    line = nullptr;
    index = w->cidx;
    return 0;
}

// Set when line_replace ran out of memory, so that a substitution over all windows stops.
static bool subst_nomem = false;

// An index on the line where `len` characters at `at` became `newlen` characters: one after
// the occurrence keeps its character, one inside it goes to the start of the replacement.
static int index_after_replace(int idx, int at, int len, int newlen) {
    if (idx <= at)
        return idx;
    if (idx >= at + len)
        return idx + newlen - len;
    return at;
}

// Replace every occurrence of `old` in w's text, redrawing the rows in sight; returns the
// number replaced.
static int substitute_window(Window* w, const char* old, const char* replacement) {
    int oldlen = static_cast<int>(std::strlen(old));
    int newlen = static_cast<int>(std::strlen(replacement));

    // Lines above the cursor line: the first line's row, and where the anchor's line lies.
    int above = 0;
    Line* first = w->cline;
    for (; first->prev != &w->eob; first = first->prev)
        ++above;
    int row = w->crow - above;
    int lineno = 0; // of the current position, counted from the first line
    int anchorno = w->selidx >= 0 ? above + w->seloff : -1;
    bool visible = (w->flags & Window::onscreen) != 0;

    Line* pos = first;
    int idx = 0;
    int count = 0;
    for (;;) {
        int delta = search_text(w, old, pos, idx, SEARCH_FORWARD, FOLD_CASE, MATCH_AT_START);
        if (pos == nullptr)
            return count;
        row += delta;
        lineno += delta;
        int i = idx;
        bool draw = visible && row >= 0 && row <= w->maxr;
        int oldcol = draw ? index_to_col(0, w->limit, line_text(pos), i + oldlen) : 0;
        // A match that begins or ends inside a character (a letter with its mark) changes
        // how the rest shows: the row is redrawn from that character to its end.
        int from = i;
        bool rest = false;
        if (utf8_mode && (!char_boundary(line_text(pos), i) ||
                          !char_boundary(line_text(pos), i + oldlen))) {
            from = char_start(line_text(pos), i);
            oldcol = draw ? index_to_col(0, w->limit, line_text(pos), -1) : 0;
            rest = true;
        }
        Line* changed = line_replace(pos, i, oldlen, replacement, newlen);
        if (changed == nullptr) {
            // "No memory to modify text" is shown and the line is as it was.
            subst_nomem = true;
            return count;
        }
        w->modified = 1;
        // Cursor and anchor first, so that what is drawn is highlighted by the new range.
        if (lineno == above) {
            w->cline = changed;
            if (w->cidx > i) {
                w->cidx = char_start(line_text(changed),
                                     index_after_replace(w->cidx, i, oldlen, newlen));
                w->ccol = index_to_col(0, w->limit, line_text(changed), w->cidx);
            }
        }
        if (lineno == anchorno)
            w->selidx = char_start(line_text(changed),
                                   index_after_replace(w->selidx, i, oldlen, newlen));
        if (draw) {
            if (cwin != w)
                term_select(w);
            update_line(w, row, -1, oldcol, line_text(changed), from, rest ? -1 : newlen,
                        UpdateMode::unmoved);
        }
        pos = changed;
        idx = i + newlen;
        ++count;
    }
}

void substitute(Window* w) {
    char* old = ctl_prompt("Original string: ");
    if (old == nullptr)
        return;
    char* replacement = ctl_prompt("New string: ");
    if (replacement == nullptr) {
        mem_free(old);
        return;
    }
    for (;;) {
        char* answer = ctl_prompt("All files(A) or Current file(C): ");
        if (answer == nullptr)
            break;
        char c = answer[0];
        mem_free(answer);
        if (c != 'A' && c != 'a' && c != 'C' && c != 'c')
            continue;
        subst_nomem = false;
        int total = 0;
        if (c == 'C' || c == 'c') {
            total = substitute_window(w, old, replacement);
        } else {
            Window* v = w;
            do {
                v = v->next;
                if (v->flags & Window::onscreen)
                    term_select(v);
                total += substitute_window(v, old, replacement);
            } while (v != w && !subst_nomem);
        }
        char message[40];
        std::snprintf(message, sizeof message, "%d substitutions", total);
        ctl_message(message);
        break;
    }
    mem_free(old);
    mem_free(replacement);
}

void edit_globals_clear() {
    typed_forget();
    mem_free(search_string);
    search_string = nullptr;
}
