// Test support for the rendering and screen-update tests: one window placed on an emulated
// screen with its text held by the test, the bytes sent captured, and the screen rule
// computed independently from the records (what a full repaint must show).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "terminal/terminal.h"
#include "window/record.h"

struct InternalExit {
    int status;
};

class Display {
  public:
    // A screen of `rows` x `cols`; one window of `numc` columns whose first text row is
    // screen row `top` and whose last text row is `maxr`, shifted by `shift`.
    explicit Display(int top = 0, int maxr = 22, int numc = 80, int shift = 0, int rows = 24,
                     int cols = 80)
        : screen(rows, cols) {
        editor_globals_clear();
        platform_set_exit_hook([](int s) { throw InternalExit{s}; });
        out_set_sink([this](std::string_view b) {
            sent += b;
            screen.feed(b);
        });
        w = window_alloc("t");
        w->flags = Window::onscreen;
        w->top = top;
        w->maxr = maxr;
        w->numc = numc;
        w->shift = shift;
        w->limit = shift + numc;
        term_setup(0);
    }
    ~Display() {
        // The lines belong to the test: detach them before the record goes.
        w->eob.next = w->eob.prev = &w->eob;
        window_free(w);
        editor_globals_clear();
        platform_globals_clear();
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Append a line to the window's text.
    Line* add(const std::string& text) {
        texts.push_back(text);
        lines.emplace_back();
        Line* l = &lines.back();
        l->text = texts.back().data();
        l->prev = w->eob.prev;
        l->next = &w->eob;
        w->eob.prev->next = l;
        w->eob.prev = l;
        return l;
    }
    // Give a line another text.
    void retext(Line* l, const std::string& text) {
        texts.push_back(text);
        l->text = texts.back().data();
    }
    // The line `n` lines after the first (n = number of lines: the eob line).
    Line* line(int n) {
        Line* l = w->eob.next;
        while (n-- > 0)
            l = l->next;
        return l;
    }
    // Put the cursor on line `n` at index `idx`, on window row `row`.
    void cursor(int n, int idx, int row) {
        w->cline = line(n);
        w->cidx = idx;
        w->crow = row;
        w->ccol = index_to_col(0, w->limit, w->cline->text, idx);
    }
    // Make the window the output window and forget what was sent so far.
    void select() {
        term_select(w);
        take();
    }
    // Draw every row from the records, without erasing: the rows must be blank.
    void paint() {
        Line* l = w->cline;
        int r = w->crow;
        while (r > 0 && l->prev != &w->eob) {
            l = l->prev;
            r--;
        }
        draw_lines(w, l, 0, -1, r, w->maxr + 1 - r);
        take();
    }
    // The bytes sent since the last call.
    std::string take() {
        out_flush();
        std::string b = sent;
        sent.clear();
        return b;
    }

    VtScreen screen;
    Window* w = nullptr;
    std::string sent;

  private:
    std::deque<std::string> texts;
    std::deque<Line> lines;
};

// ---- The screen rule -------------------------------------------------------------------

// The display cells of a text, and for each cell the index of the character it belongs to.
struct Cells {
    std::string glyphs;
    std::vector<int> owner;
};

inline Cells expand(const char* text) {
    static const char* const names[32] = {
        "<NUL>", "^A",   "^B",   "^C", "^D", "^E",    "^F",  "<BEL>", "<BS>", "<HT>", "<LF>",
        "<VT>",  "<FF>", "<CR>", "^N", "^O", "^P",    "^Q",  "^R",    "^S",   "^T",   "^U",
        "^V",    "^W",   "^X",   "^Y", "^Z", "<ESC>", "^\\", "^]",    "^^",   "^_"};
    Cells c;
    int i = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++, i++) {
        const int m = *p & 0x7f;
        std::string s;
        if (m == '\t')
            s.assign(8 - c.glyphs.size() % 8, ' ');
        else if (m == 0x7f)
            s = "<DEL>";
        else if (m < 0x20)
            s = names[m];
        else
            s = std::string(1, static_cast<char>(m));
        c.glyphs += s;
        c.owner.insert(c.owner.end(), s.size(), i);
    }
    return c;
}

// What window row r must show by the records: its line from column shift, cut at limit with
// the diamond. A cell per window column, the diamond as "◆", trailing blanks removed.
struct RowCells {
    std::vector<std::string> cell; // glyph per window column
    std::vector<int> owner;        // character index, -1 for blanks and the diamond
    std::string text() const {
        std::string s;
        for (const std::string& g : cell)
            s += g;
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

// The line shown on window row r, or null below the eob line (or above the first line).
inline Line* line_on_row(const Window* w, int r) {
    Line* l = w->cline;
    const Line* eob = &w->eob;
    for (int k = r - w->crow; k > 0; k--) {
        if (l == eob)
            return nullptr;
        l = l->next;
    }
    for (int k = r - w->crow; k < 0; k++) {
        if (l->prev == eob)
            return nullptr;
        l = l->prev;
    }
    return l;
}

inline RowCells expected_row(const Window* w, int r) {
    RowCells row;
    row.cell.assign(w->numc, " ");
    row.owner.assign(w->numc, -1);
    const Line* l = line_on_row(w, r);
    if (!l)
        return row;
    const Cells c = expand(l->text);
    const int n = static_cast<int>(c.glyphs.size());
    for (int j = 0; j < w->numc; j++) {
        const int d = w->shift + j;
        if (d >= 0 && d < n) {
            row.cell[j] = std::string(1, c.glyphs[d]);
            row.owner[j] = c.owner[d];
        }
    }
    if (n > w->limit) {
        row.cell[w->numc - 1] = "◆";
        row.owner[w->numc - 1] = -1;
    }
    return row;
}

// Whether character i of the line on window row r lies inside the select range.
inline bool selected(const Window* w, int r, int i) {
    if (w->selidx < 0)
        return false;
    const int off = r - w->crow;
    auto before = [](int o1, int i1, int o2, int i2) { return o1 < o2 || (o1 == o2 && i1 < i2); };
    const int ao = w->seloff, ai = w->selidx, co = 0, ci = w->cidx;
    const bool anchor_first = before(ao, ai, co, ci);
    const int lo_o = anchor_first ? ao : co, lo_i = anchor_first ? ai : ci;
    const int hi_o = anchor_first ? co : ao, hi_i = anchor_first ? ci : ai;
    return !before(off, i, lo_o, lo_i) && before(off, i, hi_o, hi_i);
}

// Every text row of the window shows what the records say: text and reverse video.
inline void expect_screen_rule(const Display& d) {
    out_flush(); // the emulator sees what was sent so far; Display::take still returns it
    const Window* w = d.w;
    for (int r = 0; r <= w->maxr; r++) {
        const RowCells want = expected_row(w, r);
        std::string got = d.screen.row(w->top + r);
        EXPECT_EQ(got, want.text()) << "row " << r;
        for (int j = 0; j < w->numc; j++) {
            if (want.owner[j] < 0)
                continue;
            EXPECT_EQ(d.screen.reverse(w->top + r, j), selected(w, r, want.owner[j]))
                << "row " << r << " column " << j;
        }
    }
}
