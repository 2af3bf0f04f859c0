// Characters of a line's text. Outside UTF-8 mode a character is one byte. In UTF-8 mode it
// is a valid sequence of a printable code point with the zero-width marks after it, or one
// byte standing alone; an ASCII byte always begins a character, which is where every walk
// backwards resynchronises. The width rule is here too: what a code point is (code_glyph:
// a glyph, a mark, nothing shown), which alone decides boundaries, and how wide a glyph is
// (code_width), both wcwidth's word but for the ranges of wcwidth_exceptions.
#include <cwchar>

#include "text/text.h"

bool utf8_mode = false;

int utf8_encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xc0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp >= 0xd800 && cp <= 0xdfff)
        return 0; // surrogates are no characters
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xe0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (cp & 0x3f));
        return 3;
    }
    if (cp > 0x10ffff)
        return 0;
    out[0] = static_cast<char>(0xf0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (cp & 0x3f));
    return 4;
}

int utf8_decode(const char* p, char32_t& cp) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned b = s[0];
    int len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return b ? 1 : 0;
    }
    if (b >= 0xc2 && b <= 0xdf) {
        len = 2;
        min = 0x80;
        cp = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        len = 3;
        min = 0x800;
        cp = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        len = 4;
        min = 0x10000;
        cp = b & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < len; i++) {
        if ((s[i] & 0xc0) != 0x80) // the NUL ends a sequence too
            return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

namespace {

// Where the editor does not take the C library's word for a code point: ranges in ascending
// order, each giving what the range is and how wide. A test sweeps every code point against
// the screen oracle's own rule, so a range end that slips fails it.
struct CodeRange {
    char32_t first, last;
    Glyph glyph;
    int width;
};
constexpr CodeRange wcwidth_exceptions[] = {
    {0x00, 0x1f, Glyph::none, 0}, // the C0 controls, shown by their names
    {0x20, 0x7e, Glyph::base, 1}, // ASCII, whatever the locale
    {0x7f, 0x9f, Glyph::none, 0}, // DEL and the C1 controls, named byte by byte
};

constexpr bool ranges_in_order() {
    char32_t next = 0;
    for (const CodeRange& r : wcwidth_exceptions) {
        if (r.first < next || r.last < r.first || (r.glyph == Glyph::base) != (r.width > 0) ||
            r.width > 2)
            return false;
        next = r.last + 1;
    }
    return true;
}
static_assert(ranges_in_order(), "wcwidth_exceptions: ascending ranges, a width for a glyph");

// The exception holding cp, or null.
const CodeRange* exception_for(char32_t cp) {
    for (const CodeRange& r : wcwidth_exceptions) {
        if (cp < r.first)
            return nullptr;
        if (cp <= r.last)
            return &r;
    }
    return nullptr;
}

} // namespace

Glyph code_glyph(char32_t cp) {
    if (const CodeRange* r = exception_for(cp))
        return r->glyph;
    const int w = ::wcwidth(static_cast<wchar_t>(cp));
    return w < 0 || w > 2 ? Glyph::none : w == 0 ? Glyph::mark : Glyph::base;
}

int code_width(char32_t cp) {
    if (const CodeRange* r = exception_for(cp))
        return r->width;
    const int w = ::wcwidth(static_cast<wchar_t>(cp));
    return w == 1 || w == 2 ? w : 0;
}

int char_size(const char* p) {
    if (!*p)
        return 0;
    if (!utf8_mode || static_cast<unsigned char>(*p) < 0x80) {
        if (!utf8_mode || static_cast<unsigned char>(p[1]) < 0x80)
            return 1; // the fast case: the next byte cannot be a mark
    }
    char32_t cp;
    int len = utf8_decode(p, cp);
    if (len == 0)
        return 1;
    if (code_glyph(cp) != Glyph::base || cp == ' ')
        return len; // no glyph to carry marks (a blank stays a blank, for the word stops)
    for (;;) {
        char32_t mark;
        const int m = utf8_decode(p + len, mark);
        if (m == 0 || code_glyph(mark) != Glyph::mark || len + m > CHAR_MAX_BYTES)
            return len;
        len += m;
    }
}

int char_start(const char* text, int i) {
    if (!utf8_mode || static_cast<unsigned char>(text[i]) < 0x80)
        return i;
    int p = i;
    while (p > 0 && static_cast<unsigned char>(text[p]) >= 0x80)
        p--;
    for (;;) {
        const int q = p + char_size(text + p);
        if (q > i || q == p)
            return p;
        p = q;
    }
}
