// Line rendering: the display columns of a line's text, and the drawing of pieces of lines.
// Every byte counts by its low 7 bits; a NUL byte ends the text. A printable character takes
// one column, a tab runs to the next multiple of 8 counted from the start of the line
// (whatever the shift), and control characters and DEL take the width of their names.
// A window shows the columns shift .. limit - 1; a line that goes on beyond is cut and ends
// with the diamond in the last column.
#include <algorithm>
#include <cstring>

#include "terminal/terminal.h"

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

// Columns taken by the 7-bit character m when it starts at column c.
int width(int m, int c) {
    if (printable(m))
        return 1;
    if (m == '\t')
        return (c | 7) + 1 - c;
    return static_cast<int>(std::strlen(char_name(m)));
}

// A run holds every visible column of the window, the column just beyond the right edge
// (removed again when the run is cut) and the NUL: numc + 2 bytes for the widest screen.
constexpr int widest_window = 399;
char run_buffer[widest_window + 2];

} // namespace

const char* char_name(int m) {
    if (m >= 0 && m < 32)
        return control_names[m];
    if (m == 0x7f)
        return "<DEL>";
    return nullptr;
}

int index_to_col(int col, int limit, const char* text, int count) {
    if (limit < col)
        return col;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (int taken = 0; *p && (count < 0 || taken < count); p++, taken++) {
        col += width(*p & 0x7f, col);
        if (col > limit)
            return limit + 1;
    }
    return col;
}

int col_to_index(int col, int target, const char* text) {
    if (target <= col)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    while (*p && col < target) {
        col += width(*p++ & 0x7f, col);
        count++;
    }
    return count;
}

int render_run(const char* text, int count, int col, int limit, int shift, int attr) {
    if (limit < col)
        return col;
    int len = 0;
    // Columns left of the shift are counted but not collected.
    auto put = [&](char c) {
        if (col >= shift && len < widest_window + 1)
            run_buffer[len++] = c;
        col++;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (int taken = 0; *p && (count < 0 || taken < count); p++, taken++) {
        const int m = *p & 0x7f;
        if (printable(m)) {
            put(static_cast<char>(m));
        } else if (m == '\t') {
            // Blanks to the next tab stop, none beyond the edge.
            const int stop = std::min((col | 7) + 1, limit + 1);
            for (int blanks = stop - col; blanks > 0; blanks--)
                put(' ');
        } else {
            for (const char* s = char_name(m); *s && col <= limit; s++)
                put(*s);
        }
        if (col > limit) {
            // The column beyond the edge goes, and the last visible one is freed for the
            // diamond.
            if (len > 0)
                len--;
            if (len > 0)
                len--;
            break;
        }
    }
    if (col == limit && *p && len > 0) {
        // The run ends exactly at the edge but its line goes on beyond it: the last column
        // is the line's cut, so it takes the diamond as a cut run's would. Returning
        // limit + 1 also keeps any later run of this row from drawing past the edge.
        len--;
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
    lo = std::min(lo, end);
    hi = std::min(hi, end);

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
