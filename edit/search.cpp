// Search and substitute. Matching folds the ASCII letters only and never spans a line break;
// searches run over one window's text and never wrap. A forward search tests sixteen places
// of a line at once (eight without a vector unit) for the pattern's first and last
// characters in either case form before it compares the rest; a backward search tests the first character's two case forms first
// and skips lines too short to hold the pattern without scanning them.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex.h>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "control/messages.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"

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

namespace {

// A forward scan's view of the pattern: the two case forms of its first and of its last
// character, tested eight text characters at a time before the whole pattern is compared.
struct Scan {
    const char* pattern;
    int len;           // the pattern's characters, at least 1
    int fold;          // letters match in either case
    std::uint64_t first_or, first_is; // (8 characters | first_or) == first_is: first character
    std::uint64_t last_or, last_is;   // the same for the last character
};

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// The OR mask and value that one character's forms have in every byte: a letter folds by
// its 0x20 bit, which sets no other character to the same value.
void forms(char c, int fold, std::uint64_t& or_bits, std::uint64_t& is) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const unsigned char b = static_cast<unsigned char>(fold && letter ? c | 0x20 : c);
    or_bits = fold && letter ? 0x20 * ones : 0;
    is = b * ones;
}

Scan make_scan(const char* pattern, Letters letters) {
    const int fold = letters == Letters::folded;
    Scan s{};
    s.pattern = pattern;
    s.len = static_cast<int>(std::strlen(pattern));
    s.fold = fold;
    forms(pattern[0], fold, s.first_or, s.first_is);
    forms(pattern[s.len - 1], fold, s.last_or, s.last_is);
    return s;
}

std::uint64_t load8(const char* t) {
    std::uint64_t v;
    std::memcpy(&v, t, sizeof v);
    return v;
}

// The high bit of every byte of v that is 0, and possibly of some bytes above such a byte:
// a byte of v that is 0 is never missed.
std::uint64_t zero_bytes(std::uint64_t v) { return (v - ones) & ~v & highs; }

// The first start of the pattern at or after index p of text t of `len` characters, or -1.
int scan_line(const Scan& s, const char* t, int len, int p) {
    const int last = len - s.len; // the last index the pattern can start at
    int i = p;
#if defined(__SSE2__)
    // Positions j..j+15 at once, in the vector unit every x86-64 processor has.
    if (last - i >= 15) {
        const __m128i first_or = _mm_set1_epi8(static_cast<char>(s.first_or));
        const __m128i first_is = _mm_set1_epi8(static_cast<char>(s.first_is));
        const __m128i last_or = _mm_set1_epi8(static_cast<char>(s.last_or));
        const __m128i last_is = _mm_set1_epi8(static_cast<char>(s.last_is));
        auto hits16 = [&](int j) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + j));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + j + s.len - 1));
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_or), first_is),
                                               _mm_cmpeq_epi8(_mm_or_si128(b, last_or), last_is));
            return static_cast<unsigned>(_mm_movemask_epi8(both));
        };
        for (; i + 15 <= last; i += 16)
            for (unsigned hits = hits16(i); hits; hits &= hits - 1) {
                const int at = i + std::countr_zero(hits);
                if (match_here(s.pattern, t + at, s.fold))
                    return at;
            }
        // The last fewer than 16 positions: the 16 ending at `last`, less those tested.
        if (i <= last) {
            const int j = last - 15;
            for (unsigned hits = hits16(j) & (0xffffu << (i - j)) & 0xffffu; hits;
                 hits &= hits - 1) {
                const int at = j + std::countr_zero(hits);
                if (match_here(s.pattern, t + at, s.fold))
                    return at;
            }
        }
        return -1;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Positions j..j+7 at once: the bytes at j+k and j+k+len-1 hold the first and the
        // last pattern character's forms. Every load lies within the text.
        auto hits_at = [&](int j) {
            return zero_bytes((load8(t + j) | s.first_or) ^ s.first_is) &
                   zero_bytes((load8(t + j + s.len - 1) | s.last_or) ^ s.last_is);
        };
        for (; i + 7 <= last; i += 8)
            for (std::uint64_t hits = hits_at(i); hits; hits &= hits - 1) {
                const int at = i + (std::countr_zero(hits) >> 3);
                if (match_here(s.pattern, t + at, s.fold))
                    return at;
            }
        // The last fewer than 8 positions: the 8 ending at `last`, less those tested.
        if (i <= last && last >= 7) {
            const int j = last - 7;
            for (std::uint64_t hits = hits_at(j) & (~std::uint64_t{0} << (8 * (i - j))); hits;
                 hits &= hits - 1) {
                const int at = j + (std::countr_zero(hits) >> 3);
                if (match_here(s.pattern, t + at, s.fold))
                    return at;
            }
            return -1;
        }
    }
    const auto first = static_cast<unsigned char>(s.first_is);
    const auto first_or = static_cast<unsigned char>(s.first_or);
    for (; i <= last; ++i)
        if ((static_cast<unsigned char>(t[i]) | first_or) == first &&
            match_here(s.pattern, t + i, s.fold))
            return i;
    return -1;
}

// The pattern in force for `set find pattern`: compiled once for its text and case rule,
// with the longest run of plain characters every match must hold, which the fast scan looks
// for first: a line without it is passed over without asking the library.
struct Compiled {
    bool ready = false;
    std::string text;
    bool exact = false;
    regex_t re{};
    std::string literal; // "" when the pattern has no such run
    Scan scan{};         // over `literal`
};
Compiled compiled;

// The longest run of characters that stand for themselves and that every match of the
// extended pattern `p` holds in that order: none across an alternative at the outer level, a
// group, a bracket, a dot or an anchor, and none with a character a quantifier makes
// optional. Without case (`fold`) only ASCII characters count, as the fast scan folds only
// those. The run may be shorter than possible; it is never one a match could lack.
std::string required_literal(const char* p, bool fold) {
    std::string best, run;
    auto cut = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    int depth = 0;
    for (std::size_t i = 0; p[i] != '\0'; i++) {
        const char c = p[i];
        if (c == '|' && depth == 0)
            return ""; // either side may match: no run is required
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            cut();
            continue;
        }
        if (depth > 0)
            continue;
        if (c == '*' || c == '?' || c == '{') {
            if (!run.empty())
                run.pop_back(); // the character before may be absent
            cut();
            if (c == '{')
                while (p[i + 1] != '\0' && p[i] != '}')
                    i++;
            continue;
        }
        if (c == '+') {
            cut(); // present once at least, but what follows may not join it
            continue;
        }
        if (c == '[') {
            cut();
            std::size_t j = i + 1;
            if (p[j] == '^')
                j++;
            if (p[j] == ']')
                j++;
            while (p[j] != '\0' && p[j] != ']') {
                if (p[j] == '[' && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
                    const char close = p[j + 1];
                    j += 2;
                    while (p[j] != '\0' && !(p[j] == close && p[j + 1] == ']'))
                        j++;
                    if (p[j] != '\0')
                        j++;
                }
                if (p[j] != '\0')
                    j++;
            }
            i = p[j] == '\0' ? j - 1 : j;
            continue;
        }
        if (c == '.' || c == '^' || c == '$') {
            cut();
            continue;
        }
        char lit = c;
        if (c == '\\') {
            const char n = p[i + 1];
            // An escaped punctuation character is itself; a letter or digit after the
            // backslash is an operator of its own (a back-reference, a word boundary).
            if (n == '\0' || (n >= '0' && n <= '9') || (n >= 'a' && n <= 'z') ||
                (n >= 'A' && n <= 'Z') || static_cast<unsigned char>(n) >= 0x80) {
                cut();
                if (n != '\0')
                    i++;
                continue;
            }
            lit = n;
            i++;
        }
        if (static_cast<unsigned char>(lit) >= 0x80 && (fold || utf8_mode)) {
            cut(); // a byte of a character that may fold, or be a part of a bracket's range
            continue;
        }
        run += lit;
    }
    cut();
    return best;
}

// Whether line text t (of `len` characters) can hold a match of the compiled pattern.
bool may_match(const char* t, int len) {
    return compiled.literal.empty() || scan_line(compiled.scan, t, len, 0) >= 0;
}

void compiled_drop() {
    if (compiled.ready)
        regfree(&compiled.re);
    compiled.ready = false;
    compiled.text.clear();
    compiled.literal.clear();
}

// Pattern `p` with its ASCII letters in lower case, but for those that name something: the
// letter after a backslash and a class name ([:upper:]).
std::string lower_pattern(const char* p) {
    std::string out;
    for (std::size_t i = 0; p[i] != '\0'; i++) {
        if (p[i] == '\\' && p[i + 1] != '\0') {
            out += p[i];
            out += p[++i];
            continue;
        }
        if (p[i] == '[' && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
            const char close = p[i + 1];
            std::size_t j = i + 2;
            while (p[j] != '\0' && !(p[j] == close && p[j + 1] == ']'))
                j++;
            const std::size_t end = p[j] == '\0' ? j : j + 2;
            out.append(p + i, end - i);
            i = end - 1;
            continue;
        }
        const char c = p[i];
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return out;
}

// The compiled pattern for `text`, or null with the library's message shown.
const regex_t* pattern_for(const char* text) {
    if (compiled.ready && compiled.text == text && compiled.exact == user_settings.case_exact)
        return &compiled.re;
    compiled_drop();
    // Without case the ASCII letters of both the pattern and the line are taken in lower
    // case, as plain text compares them (the C library's own way would fold every letter
    // of the locale, and reads each line several times slower).
    const std::string pattern = user_settings.case_exact ? std::string(text) : lower_pattern(text);
    const int err = regcomp(&compiled.re, pattern.c_str(), REG_EXTENDED);
    if (err != 0) {
        char why[128];
        regerror(err, &compiled.re, why, sizeof why);
        regfree(&compiled.re);
        ctl_message(message_text(msg::bad_pattern, why).c_str());
        return nullptr;
    }
    compiled.ready = true;
    compiled.text = text;
    compiled.exact = user_settings.case_exact;
    compiled.literal = required_literal(text, !user_settings.case_exact);
    if (!compiled.literal.empty())
        compiled.scan = make_scan(compiled.literal.c_str(),
                                  user_settings.case_exact ? Letters::exact : Letters::folded);
    return &compiled.re;
}

// The first match of `re` in line text t that starts at or after index `from`, its length in
// `len`; -1 for none. A match never starts inside a character.
int regex_next(const regex_t* re, const char* t, int from, int& len) {
    const int n = static_cast<int>(std::strlen(t));
    if (re == &compiled.re && !may_match(t, n))
        return -1;
    if (!compiled.exact) {
        // The line with its ASCII letters in lower case: the same bytes otherwise, so every
        // index stays the same. Most lines have no capital to lower.
        int first = 0;
        // Eight bytes at a time: a byte from 'A' to 'Z' sets its high bit in `capitals`.
        constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
        for (; first + 8 <= n; first += 8) {
            const std::uint64_t x = load8(t + first);
            const std::uint64_t y = x & low7;
            const std::uint64_t capitals = (y + 0x3f * ones) & ~(y + 0x25 * ones) & ~x & highs;
            if (capitals)
                break;
        }
        while (first < n && !(t[first] >= 'A' && t[first] <= 'Z'))
            first++;
        if (first < n) {
            static std::string lowered;
            lowered.assign(t, static_cast<std::size_t>(n));
            for (std::size_t i = static_cast<std::size_t>(first); i < lowered.size(); i++)
                if (lowered[i] >= 'A' && lowered[i] <= 'Z')
                    lowered[i] = static_cast<char>(lowered[i] + ('a' - 'A'));
            t = lowered.c_str();
        }
    }
    for (int p = from; p <= n;) {
        regmatch_t m[1];
        m[0].rm_so = 0;
        m[0].rm_eo = n - p;
        const int flags = (p > 0 ? REG_NOTBOL : 0);
        if (regexec(re, t + p, 1, m, flags) != 0)
            return -1;
        const int at = p + static_cast<int>(m[0].rm_so);
        if (char_boundary(t, at)) {
            len = static_cast<int>(m[0].rm_eo - m[0].rm_so);
            return at;
        }
        p = char_next(t, at);
    }
    return -1;
}

// The last match of `re` in t that starts at or before index `upto` (>= 0), or -1.
int regex_last(const regex_t* re, const char* t, int upto, int& len) {
    int found = -1;
    for (int p = 0;;) {
        int l = 0;
        const int at = regex_next(re, t, p, l);
        if (at < 0 || at > upto)
            break;
        found = at;
        len = l;
        if (t[at] == '\0')
            break;
        p = char_next(t, at);
    }
    return found;
}

// A search for a pattern over w's text from (line, index), as search_text's.
int search_pattern(Window* w, const regex_t* re, Line*& line, int& index, int& len,
                   Direction direction, AtStart start) {
    const bool skip = start == AtStart::skipped;
    Line* l = line;
    int delta = 0;
    if (direction == Direction::forward) {
        int p = index;
        if (skip && l != &w->eob && line_text(l)[p] != '\0')
            p = char_next(line_text(l), p);
        for (; l != &w->eob; l = l->next, p = 0, ++delta) {
            const int at = regex_next(re, line_text(l), p, len);
            if (at >= 0) {
                line = l;
                index = at;
                return delta;
            }
        }
    } else {
        int p = l == &w->eob ? -1 : (skip ? index - 1 : index);
        for (;;) {
            if (p >= 0) {
                const int at = regex_last(re, line_text(l), p, len);
                if (at >= 0) {
                    line = l;
                    index = at;
                    return delta;
                }
            }
            if (l->prev == &w->eob)
                break;
            l = l->prev;
            --delta;
            p = line_length(l);
        }
    }
    line = nullptr;
    index = w->cidx;
    return 0;
}

} // namespace

int search_text(Window* w, const char* pattern, Line*& line, int& index, Direction direction,
                Letters letters, AtStart start) {
    const bool backward = direction == Direction::backward;
    const int fold = letters == Letters::folded;
    const bool skip = start == AtStart::skipped;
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
            const Scan scan = make_scan(pattern, letters);
            while (l != &w->eob) {
                const char* t = line_text(l);
                const int at = scan_line(scan, t, static_cast<int>(std::strlen(t)), p);
                if (at >= 0) {
                    line = l;
                    index = at;
                    return delta;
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

int find_match(Window* w, const char* text, Line*& line, int& index, int& len,
               Direction direction, AtStart start) {
    if (user_settings.find_pattern) {
        const regex_t* re = pattern_for(text);
        if (!re) {
            line = nullptr;
            index = w->cidx;
            len = -1;
            return 0;
        }
        return search_pattern(w, re, line, index, len, direction, start);
    }
    len = static_cast<int>(std::strlen(text));
    return search_text(w, text, line, index, direction,
                       user_settings.case_exact ? Letters::exact : Letters::folded, start);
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
    const int above = w->cabove;
    Line* first = w->eob.next;
    int row = w->crow - above;
    int lineno = 0; // of the current position, counted from the first line
    int anchorno = w->selidx >= 0 ? above + w->seloff : -1;
    bool visible = (w->flags & Window::onscreen) != 0;
    text_change_begin(w);

    int count = 0;
    // A pattern (checked by substitute) matches as `set find` and `set case` say; plain text
    // as `set case` says.
    const regex_t* re = user_settings.find_pattern ? pattern_for(old) : nullptr;
    if (user_settings.find_pattern ? re == nullptr : oldlen == 0)
        return count;
    const Scan scan = re ? Scan{} : make_scan(old, user_settings.case_exact ? Letters::exact
                                                                        : Letters::folded);
    for (Line* pos = first; pos != &w->eob; pos = pos->next, ++row, ++lineno) {
        int len = line_length(pos);
        for (int idx = 0; idx <= len;) {
            const int i = re ? regex_next(re, line_text(pos), idx, oldlen)
                             : scan_line(scan, line_text(pos), len, idx);
            if (i < 0)
                break;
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
            Line* changed = text_line_substitute(w, pos, len, i, oldlen, replacement, newlen);
            if (changed == nullptr) {
                // "No memory to modify text" is shown and the line is as it was.
                subst_nomem = true;
                return count;
            }
            w->modified = 1;
            // Cursor and anchor first, so that what is drawn is highlighted by the new range.
            if (lineno == above) {
                w->cline = changed;
                // A cursor at the match's start can end inside a character too: the bytes
                // that now follow it may be marks of the character before.
                if (w->cidx > i || (utf8_mode && w->cidx == i)) {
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
            len += newlen - oldlen;
            idx = i + newlen;
            ++count;
            // After an empty match the search goes on past the next character.
            if (oldlen == 0)
                idx = idx < len ? char_next(line_text(pos), idx) : len + 1;
        }
    }
    return count;
}

void substitute(Window* w) {
    char* old = ctl_prompt(msg::original_string);
    if (old == nullptr)
        return;
    if (user_settings.find_pattern && !pattern_for(old)) {
        mem_free(old); // the pattern's fault is shown
        return;
    }
    char* replacement = ctl_prompt(msg::new_string);
    if (replacement == nullptr) {
        mem_free(old);
        return;
    }
    for (;;) {
        char* answer = ctl_prompt(msg::all_or_current);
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
        ctl_message(message_text(msg::substitutions, total).c_str());
        break;
    }
    mem_free(old);
    mem_free(replacement);
}

void edit_globals_clear() {
    typed_forget();
    compiled_drop();
    mem_free(search_string);
    search_string = nullptr;
}
