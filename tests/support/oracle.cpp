// The screen oracle. The expected screen is built from the records with a renderer of its
// own: tabs to the next multiple of 8, control characters and DEL by their names, every byte
// cut to its low 7 bits, the shown part from `shift` for `numc` columns with a diamond in the
// last column when the line goes on beyond it, the select range in reverse video.
#include "support/oracle.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "control/control.h"
#include "window/record.h"

namespace {

const char* const control_names[32] = {
    "<NUL>", "^A", "^B", "^C", "^D", "^E", "^F", "<BEL>", "<BS>", "<HT>", "<LF>",
    "<VT>",  "<FF>", "<CR>", "^N", "^O", "^P", "^Q", "^R", "^S", "^T", "^U",
    "^V",    "^W", "^X", "^Y", "^Z", "<ESC>", "^\\", "^]", "^^", "^_",
};

struct Cell {
    char ch = ' ';
    bool mark = false;    // the truncation diamond
    bool written = false; // drawn by the editor (not left blank)
    bool rev = false;
};

// The cells of one text row: characters [lo, hi) of the line are in the select range.
std::vector<Cell> render(const char* text, int shift, int numc, int lo, int hi) {
    std::vector<Cell> cells(static_cast<std::size_t>(numc));
    if (!text)
        return cells;
    long col = 0;
    bool beyond = false;
    for (int i = 0; text[i] != '\0' && !beyond; i++) {
        int m = static_cast<unsigned char>(text[i]) & 0x7f;
        std::string glyph;
        if (m >= 0x20 && m < 0x7f)
            glyph = std::string(1, static_cast<char>(m));
        else if (m == 0x09)
            glyph = std::string(static_cast<std::size_t>((col | 7) + 1 - col), ' ');
        else if (m == 0x7f)
            glyph = "<DEL>";
        else
            glyph = control_names[m];
        for (char g : glyph) {
            long wc = col - shift;
            if (wc >= numc) {
                beyond = true;
                break;
            }
            if (wc >= 0) {
                Cell& c = cells[static_cast<std::size_t>(wc)];
                c.ch = g;
                c.written = true;
                c.rev = i >= lo && i < hi;
            }
            col++;
        }
    }
    if (beyond && numc > 0) {
        Cell& last = cells.back();
        last = Cell{};
        last.mark = true;
        last.written = true;
    }
    return cells;
}

std::string cells_text(const std::vector<Cell>& cells) {
    std::string out;
    std::size_t keep = 0;
    for (const Cell& c : cells) {
        if (c.mark) {
            out += "◆";
            keep = out.size();
        } else {
            out += c.ch;
            if (c.ch != ' ')
                keep = out.size();
        }
    }
    out.resize(keep);
    return out;
}

int text_len(const Line* l) { return l ? static_cast<int>(std::strlen(line_text(l))) : 0; }

// Display column of character `idx`, saturated at limit + 1 (the editor's ccol).
int display_col(const char* text, int idx, int limit) {
    long col = 0;
    for (int i = 0; i < idx && text[i] != '\0'; i++) {
        int m = static_cast<unsigned char>(text[i]) & 0x7f;
        if (m >= 0x20 && m < 0x7f)
            col += 1;
        else if (m == 0x09)
            col = (col | 7) + 1;
        else if (m == 0x7f)
            col += 5;
        else
            col += static_cast<long>(std::strlen(control_names[m]));
        if (col > limit)
            return limit + 1;
    }
    return static_cast<int>(col);
}

std::string quoted(const std::string& s) { return "|" + s + "|"; }

struct Report {
    std::ostringstream out;
    bool bad = false;
    template <typename T> Report& operator<<(const T& v) {
        bad = true;
        out << v;
        return *this;
    }
};

std::string win_label(const Window* w) {
    std::ostringstream o;
    o << "window \"" << (w->name ? w->name : "?") << "\" (top " << w->top << ", maxr " << w->maxr
      << ", crow " << w->crow << ", cidx " << w->cidx << ", ccol " << w->ccol << ", shift "
      << w->shift << ", selidx " << w->selidx << ", seloff " << w->seloff << ")";
    return o.str();
}

// The window's Lines from the first to the eob sentinel (inclusive); empty when the list is
// broken (then `why` says how).
std::vector<const Line*> window_lines(const Window* w, std::string& why) {
    std::vector<const Line*> lines;
    const Line* eob = &w->eob;
    const Line* l = eob->next;
    const Line* prev = eob;
    while (l != eob) {
        if (!l || l->prev != prev) {
            why = "the line list is broken after line " + std::to_string(lines.size());
            return {};
        }
        lines.push_back(l);
        if (lines.size() > 5000000) {
            why = "the line list does not come back to its sentinel";
            return {};
        }
        prev = l;
        l = l->next;
    }
    if (eob->prev != prev) {
        why = "the sentinel's prev is not the last line";
        return {};
    }
    lines.push_back(eob);
    return lines;
}

// Characters of line `d` lines from the cursor line that lie in the select range.
void select_span(const Window* w, int d, int len, int& lo, int& hi) {
    lo = hi = 0;
    if (w->selidx < 0)
        return;
    int so = w->seloff;
    if (d == 0 && so == 0) {
        lo = std::min(w->cidx, w->selidx);
        hi = std::max(w->cidx, w->selidx);
    } else if (d == 0) {
        lo = so < 0 ? 0 : w->cidx;
        hi = so < 0 ? w->cidx : len;
    } else if (d == so) {
        lo = so > 0 ? 0 : w->selidx;
        hi = so > 0 ? w->selidx : len;
    } else if ((d > 0 && d < so) || (d < 0 && d > so)) {
        lo = 0;
        hi = len;
    }
    lo = std::min(lo, len);
    hi = std::min(hi, len);
}

void check_records(const Window* w, const std::vector<const Line*>& lines, int cline_at,
                   Report& r) {
    const Line* cline = w->cline;
    int len = text_len(cline);
    if (w->cidx < 0 || w->cidx > len)
        r << win_label(w) << ": cidx outside its line (length " << len << ")\n";
    if (cline == &w->eob && w->cidx != 0)
        r << win_label(w) << ": cidx not 0 on the end-of-buffer line\n";
    if (w->limit != w->shift + w->numc)
        r << win_label(w) << ": limit " << w->limit << " is not shift + numc\n";
    int want = display_col(line_text(cline), w->cidx, w->limit);
    if (w->ccol != want)
        r << win_label(w) << ": ccol should be " << want << "\n";
    if (w->selidx >= 0) {
        long at = static_cast<long>(cline_at) + w->seloff;
        if (at < 0 || at >= static_cast<long>(lines.size()))
            r << win_label(w) << ": the select anchor's line is outside the text\n";
        else if (w->selidx > text_len(lines[static_cast<std::size_t>(at)]))
            r << win_label(w) << ": the select anchor lies beyond the end of its line\n";
    }
    if ((w->flags & Window::onscreen) && (w->crow < 0 || w->crow > w->maxr))
        r << win_label(w) << ": crow outside the window\n";
    if ((w->flags & Window::onscreen) && w->crow > cline_at)
        r << win_label(w) << ": crow " << w->crow << " but only " << cline_at
          << " lines lie above the cursor line\n";
}

std::string vt_text(const std::vector<VtScreen::Cell>& cells) {
    std::string out;
    std::size_t keep = 0;
    for (const VtScreen::Cell& c : cells) {
        if (c.ch == 0 || c.ch == ' ') {
            out += ' ';
            continue;
        }
        if (c.ch == 0x25c6)
            out += "◆";
        else if (c.ch < 0x80)
            out += static_cast<char>(c.ch);
        else
            out += "?";
        keep = out.size();
    }
    out.resize(keep);
    return out;
}

void compare_cells(const VtScreen& vt, int row, const std::vector<Cell>& cells, bool bold,
                   const std::string& what, Report& r) {
    std::string want = cells_text(cells);
    std::vector<VtScreen::Cell> have = vt.cells(row);
    std::string got = vt_text(have);
    if (want != got) {
        r << what << ", screen row " << row << ":\n  expected " << quoted(want) << "\n  actual   "
          << quoted(got) << "\n";
        return;
    }
    for (std::size_t c = 0; c < cells.size() && c < have.size(); c++) {
        const Cell& cell = cells[c];
        if (cell.mark)
            continue; // the diamond takes whatever attributes are in force
        bool want_rev = cell.written && cell.rev;
        bool want_bold = cell.written && bold;
        if (have[c].reverse != want_rev || have[c].bold != want_bold) {
            r << what << ", screen row " << row << " column " << c << " (" << quoted(want)
              << "): expected " << (want_bold ? "bold " : "") << (want_rev ? "reverse" : "plain")
              << ", actual " << (have[c].bold ? "bold " : "")
              << (have[c].reverse ? "reverse" : "plain") << "\n";
            return;
        }
    }
}

} // namespace

std::string expected_row_text(const char* line, int shift, int numc) {
    return cells_text(render(line, shift, numc, 0, 0));
}

std::string check_text_rows(const VtScreen& vt, const Window* w) {
    Report r;
    const Line* eob = &w->eob;
    for (int tr = 0; tr <= w->maxr && !r.bad; tr++) {
        // The line on text row tr: counted from the cursor line, none past the end-of-buffer
        // line or before the first line.
        const Line* l = w->cline;
        for (int k = tr - w->crow; k > 0 && l; k--)
            l = l == eob ? nullptr : l->next;
        for (int k = tr - w->crow; k < 0 && l; k++)
            l = l->prev == eob ? nullptr : l->prev;
        int lo = 0, hi = 0;
        if (l)
            select_span(w, tr - w->crow, text_len(l), lo, hi);
        std::vector<Cell> cells = render(l ? line_text(l) : nullptr, w->shift, w->numc, lo, hi);
        compare_cells(vt, w->top + tr, cells, false, "text row " + std::to_string(tr), r);
    }
    return r.out.str();
}

std::string check_screen(const VtScreen& vt) {
    Report r;
    const int rows = vt.nrows();
    const int ctlrow = rows - 1;

    // The ring.
    std::vector<const Window*> ring;
    if ((curwin == nullptr) != (nwin == 0))
        r << "curwin is " << (curwin ? "set" : "null") << " but nwin is " << nwin << "\n";
    if (curwin) {
        const Window* w = curwin;
        do {
            if (!w || w->next == nullptr || w->next->prev != w) {
                r << "the window ring is broken\n";
                ring.clear();
                break;
            }
            ring.push_back(w);
            w = w->next;
        } while (w != curwin && static_cast<int>(ring.size()) <= nwin + 1);
        if (!ring.empty() && static_cast<int>(ring.size()) != nwin)
            r << "the ring holds " << ring.size() << " windows but nwin is " << nwin << "\n";
    }

    // A prompt keeps its answer's cursor after the prompt text (cidx > 0); a message leaves
    // cidx at 0. msgshown alone cannot tell them apart: a message shown just before a
    // question (a file that could not be read) leaves it set while the question is asked.
    bool prompting =
        ctlwin && ctlwin->cline && ctlwin->cline != &ctlwin->eob && ctlwin->cidx > 0;

    // Which screen rows each placed window covers; rows shared with the control row or with
    // another window are left out (the layout lets them overlap on purpose).
    std::vector<int> owners(static_cast<std::size_t>(rows), 0);
    for (const Window* w : ring) {
        if (!(w->flags & Window::onscreen))
            continue;
        for (int row = w->top; row <= w->top + w->maxr + 1; row++)
            if (row >= 0 && row < rows)
                owners[static_cast<std::size_t>(row)]++;
    }
    bool ctl_shared = owners[static_cast<std::size_t>(ctlrow)] > 0;

    for (const Window* w : ring) {
        std::string why;
        std::vector<const Line*> lines = window_lines(w, why);
        if (lines.empty()) {
            r << win_label(w) << ": " << why << "\n";
            continue;
        }
        int at = -1;
        for (std::size_t i = 0; i < lines.size(); i++)
            if (lines[i] == w->cline)
                at = static_cast<int>(i);
        if (at < 0) {
            r << win_label(w) << ": cline is not a line of the window\n";
            continue;
        }
        check_records(w, lines, at, r);
        if (r.bad || !(w->flags & Window::onscreen))
            continue;
        for (int tr = 0; tr <= w->maxr; tr++) {
            int row = w->top + tr;
            if (row < 0 || row >= ctlrow || owners[static_cast<std::size_t>(row)] != 1)
                continue;
            int li = at + (tr - w->crow);
            const Line* l = li >= 0 && li < static_cast<int>(lines.size())
                                ? lines[static_cast<std::size_t>(li)]
                                : nullptr;
            int lo = 0, hi = 0;
            if (l)
                select_span(w, tr - w->crow, text_len(l), lo, hi);
            std::vector<Cell> cells = render(l ? line_text(l) : nullptr, w->shift, w->numc, lo, hi);
            compare_cells(vt, row, cells, (w->attr & 1) != 0,
                          win_label(w) + ", text row " + std::to_string(tr), r);
            if (r.bad)
                break;
        }
        int srow = w->top + w->maxr + 1;
        int namelen = static_cast<int>(std::strlen(w->name));
        if (!r.bad && srow < ctlrow && owners[static_cast<std::size_t>(srow)] == 1 &&
            namelen < vt.ncols()) {
            std::string want = w->name;
            while (!want.empty() && want.back() == ' ')
                want.pop_back();
            if (vt.row(srow) != want) {
                r << win_label(w) << ", status line on screen row " << srow << ":\n  expected "
                  << quoted(want) << "\n  actual   " << quoted(vt.row(srow)) << "\n";
            } else {
                for (int c = 0; c < namelen; c++)
                    if (w->name[c] != ' ' && (!vt.bold(srow, c) || !vt.reverse(srow, c))) {
                        r << win_label(w) << ", status line on screen row " << srow
                          << ": column " << c << " is not bold reverse\n";
                        break;
                    }
            }
        }
    }

    // The control row: the message or the prompt with its answer, bold.
    if (ctlwin && !r.bad) {
        bool has_line = ctlwin->cline && ctlwin->cline != &ctlwin->eob;
        if (has_line && !ctl_shared) {
            std::vector<Cell> cells = render(line_text(ctlwin->cline), 0, ctlwin->numc, 0, 0);
            compare_cells(vt, ctlrow, cells, true,
                          prompting ? "the control row (prompt)" : "the control row (message)",
                          r);
        } else if (!has_line && !msgshown && !ctl_shared && !vt.row(ctlrow).empty()) {
            r << "the control row should be empty:\n  actual   " << quoted(vt.row(ctlrow))
              << "\n";
        }
    }

    // The cursor.
    if (!r.bad) {
        int want_r = -1, want_c = -1;
        std::string whose;
        if (prompting) {
            want_r = ctlrow;
            want_c = std::max(0, std::min(ctlwin->ccol, ctlwin->numc - 1));
            whose = "the prompt's cursor";
        } else if (curwin && (curwin->flags & Window::onscreen)) {
            want_r = curwin->top + curwin->crow;
            want_c = std::max(0, std::min(curwin->ccol - curwin->shift, curwin->numc - 1));
            whose = "the cursor of " + win_label(curwin);
        }
        if (want_r >= 0 && (vt.cursor_row() != want_r || vt.cursor_col() != want_c))
            r << "terminal cursor at row " << vt.cursor_row() << " column " << vt.cursor_col()
              << ", expected row " << want_r << " column " << want_c << " (" << whose << ")\n";
    }

    if (!r.bad)
        return "";
    std::ostringstream full;
    full << r.out.str() << "screen now:\n";
    for (int row = 0; row < rows; row++) {
        char num[16];
        std::snprintf(num, sizeof num, "%3d", row);
        full << "  " << num << " " << quoted(vt.row(row)) << "\n";
    }
    return full.str();
}

ScreenOracle::ScreenOracle(Session& s, VtScreen& vt, std::vector<std::size_t> boundaries)
    : s_(s), vt_(vt), bounds_(std::move(boundaries)) {
    s_.on_read = [this] { on_read(); };
}

void ScreenOracle::flush() {
    if (fed_ < s_.output.size()) {
        vt_.feed(std::string_view(s_.output).substr(fed_));
        fed_ = s_.output.size();
    }
}

void ScreenOracle::on_read() {
    std::size_t pos = static_cast<std::size_t>(s_.bytes_read());
    while (next_ < bounds_.size() && bounds_[next_] < pos)
        next_++;
    if (next_ >= bounds_.size() || bounds_[next_] != pos)
        return; // in the middle of a key
    int keys_read = static_cast<int>(next_);
    next_++;
    flush();
    if (!failed()) {
        checks++;
        std::string report = check_screen(vt_);
        if (!report.empty()) {
            failed_key = keys_read;
            failure = "after " + std::to_string(keys_read) + " keys: " + report;
        }
    }
    if (at_key)
        at_key(keys_read);
}
