// Line rendering: the display columns of a line's text, and the drawing of pieces of lines.
// Every byte counts by its low 7 bits; a NUL byte ends the text. A printable character takes
// one column, a tab runs to the next tab stop (every `user_settings.tabs`
// columns, 8 unless set) counted from the start of the line
// (whatever the shift), and control characters and DEL take the width of their names.
// In UTF-8 mode the text is taken by characters (text/chars.cpp): a printable one takes its
// width, 1 or 2 columns, with its marks drawn in its column; every other byte is named by
// its value ("<C3>"). A wide character cut by an edge shows as blanks.
// A window shows the columns shift .. limit - 1; a line that goes on beyond is cut and ends
// with the diamond in the last column.
#include <algorithm>
#include <cstring>

#include "terminal/terminal.h"
#include "text/text.h"

namespace {

const char* const control_names[32] = {
    "<NUL>", "^A",   "^B",   "^C",    "^D",   "^E",   "^F", "<BEL>", //
    "<BS>",  "<HT>", "<LF>", "<VT>",  "<FF>", "<CR>", "^N", "^O",    //
    "^P",    "^Q",   "^R",   "^S",    "^T",   "^U",   "^V", "^W",    //
    "^X",    "^Y",   "^Z",   "<ESC>", "^\\",  "^]",   "^^", "^_",    //
};

bool printable(int m) {
    return m >= 0x20 && m < 0x7f;
}

// How one character is drawn.
enum class Kind { glyph, tab, named };
struct Shape {
    int size;  // its bytes in the text
    int width; // the columns it takes
    Kind kind;
};

// The character at `p` (not the NUL) when it starts at column c. Outside UTF-8 mode each byte
// counts by its low 7 bits. In UTF-8 mode a printable character takes its width; a byte of
// no valid sequence, and a sequence with no glyph of its own, is named byte by byte ("<C3>").
Shape shape_at(const char* p, int c) {
    const int b = static_cast<unsigned char>(*p);
    const int m = utf8_mode ? b : b & 0x7f;
    if (m < 0x80) {
        if (printable(m)) {
            // Only a byte from 0x80 after it can be a mark that goes with it.
            const bool marks = utf8_mode && static_cast<unsigned char>(p[1]) >= 0x80;
            return {marks ? char_size(p) : 1, 1, Kind::glyph};
        }
        if (m == '\t')
            return {1, user_settings.tabs - c % user_settings.tabs, Kind::tab};
        return {1, static_cast<int>(std::strlen(char_name(m))), Kind::named};
    }
    const int size = char_size(p);
    char32_t cp;
    if (utf8_decode(p, cp) > 0 && code_glyph(cp) == Glyph::base)
        return {size, code_width(cp), Kind::glyph};
    return {size, 4 * size, Kind::named};
}

// The name of a named character, written into `out` (room for CHAR_MAX_BYTES * 4 + 1).
void name_of(const char* p, int size, char* out) {
    const int b = static_cast<unsigned char>(*p);
    if (!utf8_mode || b < 0x80) {
        std::strcpy(out, char_name(utf8_mode ? b : b & 0x7f));
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < size; i++) {
        const int v = static_cast<unsigned char>(p[i]);
        *out++ = '<';
        *out++ = hex[v >> 4];
        *out++ = hex[v & 15];
        *out++ = '>';
    }
    *out = '\0';
}

// A run holds every visible column of the window and the column just beyond the right edge
// (removed again when the run is cut), each column its bytes (a wide character's second
// column none), and the NUL.
constexpr int run_cells = WIDEST_WINDOW + 1;
char run_buffer[run_cells * CHAR_MAX_BYTES + 1];
int cell_start[run_cells];  // where each collected column's bytes begin in run_buffer
bool cell_second[run_cells]; // the column is the second half of a wide character

} // namespace

const char* char_name(int m) {
    if (m >= 0 && m < 32)
        return control_names[m];
    if (m == 0x7f)
        return "<DEL>";
    return nullptr;
}

int char_show(const char* p, char* out, int& width) {
    const Shape s = shape_at(p, 0);
    width = s.width;
    if (s.kind == Kind::glyph) {
        if (utf8_mode) {
            std::memcpy(out, p, s.size);
            out[s.size] = '\0';
        } else {
            out[0] = static_cast<char>(*p & 0x7f);
            out[1] = '\0';
        }
    } else {
        name_of(p, s.size, out);
        width = static_cast<int>(std::strlen(out));
    }
    return s.size;
}

int index_to_col(int col, int limit, const char* text, int count) {
    if (limit < col)
        return col;
    for (int taken = 0; text[taken] && (count < 0 || taken < count);) {
        const Shape s = shape_at(text + taken, col);
        col += s.width;
        taken += s.size;
        if (col > limit)
            return limit + 1;
    }
    return col;
}

int col_to_index(int col, int target, const char* text) {
    if (target <= col)
        return 0;
    int count = 0;
    while (text[count] && col < target) {
        const Shape s = shape_at(text + count, col);
        col += s.width;
        count += s.size;
    }
    return count;
}

int render_run(const char* text, int count, int col, int limit, int shift, int attr) {
    if (limit < col)
        return col;
    int len = 0;   // bytes collected
    int cells = 0; // columns collected
    // Columns left of the shift are counted but not collected.
    auto put = [&](const char* bytes, int n, bool second) {
        if (col >= shift && cells < run_cells) {
            cell_start[cells] = len;
            cell_second[cells] = second;
            cells++;
            std::memcpy(run_buffer + len, bytes, n);
            len += n;
        }
        col++;
    };
    // Give back the last column collected; a wide character losing its second half leaves
    // a blank in its first.
    auto drop = [&]() {
        cells--;
        len = cell_start[cells];
        if (cell_second[cells] && cells > 0) {
            len = cell_start[cells - 1];
            run_buffer[len++] = ' ';
        }
    };
    int taken = 0;
    while (text[taken] && (count < 0 || taken < count)) {
        const char* p = text + taken;
        const Shape s = shape_at(p, col);
        taken += s.size;
        if (s.kind == Kind::glyph) {
            if (col >= shift) {
                if (utf8_mode) {
                    put(p, s.size, false);
                } else {
                    const char m = static_cast<char>(*p & 0x7f);
                    put(&m, 1, false);
                }
                if (s.width == 2)
                    put("", 0, true);
            } else {
                // Cut by the left edge: what shows of it is blank.
                for (int w = 0; w < s.width; w++)
                    put(" ", 1, false);
            }
        } else if (s.kind == Kind::tab) {
            // Blanks to the next tab stop, none beyond the edge.
            const int stop = std::min(col + s.width, limit + 1);
            for (int blanks = stop - col; blanks > 0; blanks--)
                put(" ", 1, false);
        } else {
            char name[CHAR_MAX_BYTES * 4 + 1];
            name_of(p, s.size, name);
            for (const char* n = name; *n && col <= limit; n++)
                put(n, 1, false);
        }
        if (col > limit) {
            // The columns beyond the edge go (two for a wide character that starts there),
            // and the last visible one is freed for the diamond.
            for (int k = col - limit; k >= 0 && cells > 0; k--)
                drop();
            col = limit + 1;
            break;
        }
    }
    if (col == limit && text[taken] && cells > 0) {
        // The run ends exactly at the edge but its line goes on beyond it: the last column
        // is the line's cut, so it takes the diamond as a cut run's would. Returning
        // limit + 1 also keeps any later run of this row from drawing past the edge.
        drop();
        col = limit + 1;
    }
    run_buffer[len] = '\0';
    if (len > 0)
        term_write(attr, run_buffer, col - shift);
    if (col > limit) {
        // A run cut at its very first column writes nothing before the diamond. Where an
        // earlier write filled the last column the terminal may hold a pending wrap, and
        // the diamond would land on the next row: address the last column again first.
        if (len == 0 && curc >= cwin->numc)
            term_goto(curr, cwin->numc - 1);
        term_write_mark();
    }
    return col;
}

int render_line(Window* win, int row, int col, const char* text, int start, int end, int attr) {
    // Never read past the text's NUL, whatever end the caller names.
    const int stop = start + static_cast<int>(std::strlen(text));
    if (end < 0 || end > stop)
        end = stop;
    if (end <= start)
        return col;
    if (win->selidx < 0)
        return render_run(text, end - start, col, win->limit, win->shift, attr);

    const int crow = win->crow;
    const int cidx = win->cidx;
    const int selidx = win->selidx;
    const int seloff = win->seloff;
    const int arow = crow + seloff; // the anchor's row
    int lo = 0;
    int hi = 0;
    if (row == crow) {
        if (seloff == 0) {
            lo = std::min(cidx, selidx);
            hi = std::max(cidx, selidx);
        } else if (seloff < 0) {
            hi = cidx;
        } else {
            lo = cidx;
            hi = end;
        }
    } else if (row == arow) {
        if (seloff > 0) {
            hi = selidx;
        } else {
            lo = selidx;
            hi = end;
        }
    } else if ((crow < row && row < arow) || (arow < row && row < crow)) {
        hi = end;
    }
    // A range end inside a character takes the whole character.
    lo = std::min(char_end(text - start, lo), end);
    hi = std::min(char_end(text - start, hi), end);

    int p = start;
    if (p < lo) {
        col = render_run(text, lo - p, col, win->limit, win->shift, attr);
        text += lo - p;
        p = lo;
    }
    if (p < hi) {
        col = render_run(text, hi - p, col, win->limit, win->shift, attr | ATTR_REVERSE);
        text += hi - p;
        p = hi;
    }
    if (p < end)
        col = render_run(text, end - p, col, win->limit, win->shift, attr);
    return col;
}
