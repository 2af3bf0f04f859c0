// The screen oracle. The expected screen is built from the records with a renderer of its
// own: tabs to the next stop (every 8 columns unless set otherwise), control characters and DEL by their names, every byte
// cut to its low 7 bits, the shown part from `shift` for `numc` columns with a diamond in the
// last column when the line goes on beyond it, the select range in reverse video. In UTF-8
// mode characters are read by the C library (mbrtowc, wcwidth): a printable one takes its
// width with its zero-width marks, anything else is named byte by byte ("<C3>").
#include "support/oracle.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "control/control.h"
#include "edit/edit.h"
#include "text/text.h"
#include "window/record.h"

namespace {

const char* const control_names[32] = {
    "<NUL>", "^A", "^B", "^C", "^D", "^E", "^F", "<BEL>", "<BS>", "<HT>", "<LF>",
    "<VT>",  "<FF>", "<CR>", "^N", "^O", "^P", "^Q", "^R", "^S", "^T", "^U",
    "^V",    "^W", "^X", "^Y", "^Z", "<ESC>", "^\\", "^]", "^^", "^_",
};

struct Cell {
    std::string ch = " ";
    bool mark = false;    // the truncation diamond
    bool written = false; // drawn by the editor (not left blank)
    bool rev = false;
    bool second = false; // the second column of a wide character
};

// One character of a line as the renderer must show it: its bytes in the text, and what it
// shows, either one glyph `width` columns wide or a string of one-column letters (a name,
// the blanks of a tab).
struct Shown {
    int len = 1;
    std::string glyph; // a printable character with its marks
    int width = 1;
    std::string letters; // otherwise
};

// A valid UTF-8 sequence at `p` of a code point with a glyph, as the C library reads it:
// its length and width (0 for a zero-width mark); 0 length when there is none.
int decoded(const char* p, int& width) {
    std::mbstate_t st{};
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, p, std::strlen(p), &st);
    if (n == 0 || n > 4)
        return 0;
    width = (wc >= 0x80 && wc < 0xa0) ? -1 : ::wcwidth(wc);
    if (width < 0 || (width == 0 && wc < 0x80))
        return 0;
    return static_cast<int>(n);
}

} // namespace

int oracle_code_width(char32_t cp) {
    char bytes[MB_LEN_MAX + 1] = {};
    std::mbstate_t st{};
    const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &st);
    if (n == 0 || n > MB_LEN_MAX)
        return -1;
    int width = 0;
    return decoded(bytes, width) > 0 ? width : -1;
}

namespace {

Shown shown_at(const char* text, int i, long col) {
    Shown s;
    const int b = static_cast<unsigned char>(text[i]);
    const int m = utf8_mode ? b : b & 0x7f;
    std::string name;
    if (m >= 0x20 && m < 0x7f) {
        s.glyph = std::string(1, static_cast<char>(m));
    } else if (m == 0x09) {
        // To the next stop of the tab width set (8 unless a `set tabs` changed it).
        const long tabs = user_settings.tabs;
        s.letters = std::string(static_cast<std::size_t>(tabs - col % tabs), ' ');
        return s;
    } else if (m == 0x7f) {
        s.letters = "<DEL>";
        return s;
    } else if (m < 0x20) {
        s.letters = control_names[m];
        return s;
    } else {
        int w = 0;
        const int n = decoded(text + i, w);
        if (n == 0 || w == 0) {
            // Named byte by byte: the bytes of a sequence with no glyph, or one stray byte.
            s.len = n > 0 ? n : 1;
            for (int k = 0; k < s.len; k++) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned char>(text[i + k]));
                s.letters += hex;
            }
            return s;
        }
        s.glyph.assign(text + i, static_cast<std::size_t>(n));
        s.len = n;
        s.width = w;
    }
    if (utf8_mode && s.glyph != " ") {
        // Zero-width marks after a glyph (not a blank) are drawn with it.
        for (;;) {
            int w = 1;
            const int n = decoded(text + i + s.len, w);
            if (n == 0 || w != 0 || s.len + n > 32)
                break;
            s.glyph.append(text + i + s.len, static_cast<std::size_t>(n));
            s.len += n;
        }
    }
    return s;
}

// The cells of one text row: characters [lo, hi) of the line are in the select range.
std::vector<Cell> render(const char* text, int shift, int numc, int lo, int hi) {
    std::vector<Cell> cells(static_cast<std::size_t>(numc));
    if (!text)
        return cells;
    long col = 0;
    bool beyond = false;
    for (int i = 0; text[i] != '\0' && !beyond;) {
        const Shown sh = shown_at(text, i, col);
        const bool rev = i >= lo && i < hi;
        auto put = [&](const std::string& ch, bool second) {
            long wc = col - shift;
            if (wc >= numc) {
                beyond = true;
                return;
            }
            if (wc >= 0) {
                Cell& c = cells[static_cast<std::size_t>(wc)];
                c.ch = ch;
                c.written = true;
                c.rev = rev;
                c.second = second;
            }
            col++;
        };
        if (!sh.glyph.empty()) {
            if (col + sh.width - 1 - shift >= numc) {
                beyond = true; // does not fit before the edge
            } else if (col >= shift) {
                put(sh.glyph, false);
                for (int k = 1; k < sh.width; k++)
                    put("", true);
            } else {
                for (int k = 0; k < sh.width; k++)
                    put(" ", false); // cut by the left edge: blank
            }
        } else {
            for (char g : sh.letters) {
                put(std::string(1, g), false);
                if (beyond)
                    break;
            }
        }
        i += sh.len;
    }
    if (beyond && numc > 0) {
        Cell& last = cells.back();
        if (last.second && numc > 1) {
            // A wide character loses its second column to the diamond: its first is blank.
            cells[cells.size() - 2].ch.assign(1, ' ');
            cells[cells.size() - 2].second = false;
        }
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
        } else if (!c.second) {
            out += c.ch;
            if (c.ch != " ")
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
    for (int i = 0; i < idx && text[i] != '\0';) {
        const Shown sh = shown_at(text, i, col);
        col += sh.glyph.empty() ? static_cast<long>(sh.letters.size()) : sh.width;
        i += sh.len;
        if (col > limit)
            return limit + 1;
    }
    return static_cast<int>(col);
}

// A window's name as its status line shows it: as a line's text would be, but a tab named.
std::string status_text(const char* name, int numc) {
    std::string out;
    long col = 0;
    for (int i = 0; name[i] != '\0' && col < numc;) {
        Shown sh = shown_at(name, i, col);
        if (name[i] == '\t')
            sh.letters = "<HT>";
        if (!sh.glyph.empty()) {
            if (col + sh.width > numc)
                break;
            out += sh.glyph;
            col += sh.width;
        } else {
            for (char c : sh.letters)
                if (col < numc) {
                    out += c;
                    col++;
                }
        }
        i += sh.len;
    }
    return out;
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
    const long nlines = static_cast<long>(lines.size()) - 1; // less the eob line
    if (w->nlines != nlines)
        r << win_label(w) << ": nlines " << w->nlines << " but the text has " << nlines
          << " lines\n";
    if (w->cabove != cline_at)
        r << win_label(w) << ": cabove " << w->cabove << " but " << cline_at
          << " lines lie above the cursor line\n";
}

void compare_cells(const VtScreen& vt, int row, const std::vector<Cell>& cells, bool bold,
                   const std::string& what, Report& r) {
    std::string want = cells_text(cells);
    std::vector<VtScreen::Cell> have = vt.cells(row);
    std::string got = vt.row(row);
    if (want != got) {
        r << what << ", screen row " << row << ":\n  expected " << quoted(want) << "\n  actual   "
          << quoted(got) << "\n";
        return;
    }
    for (std::size_t c = 0; c < cells.size() && c < have.size(); c++) {
        const Cell& cell = cells[c];
        if (cell.mark || cell.second)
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

    // No erase while an attribute is on: such cells come out grey on some terminals.
    const std::string erased = vt.erased_with_attributes();
    if (!erased.empty())
        r << "a cell was erased with an attribute on, " << erased << "\n";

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
        namelen = static_cast<int>(status_text(w->name, 100000).size());
        if (!r.bad && srow < ctlrow && owners[static_cast<std::size_t>(srow)] == 1 &&
            namelen < vt.ncols()) {
            std::string want = status_text(w->name, w->numc);
            while (!want.empty() && want.back() == ' ')
                want.pop_back();
            if (vt.row(srow) != want) {
                r << win_label(w) << ", status line on screen row " << srow << ":\n  expected "
                  << quoted(want) << "\n  actual   " << quoted(vt.row(srow)) << "\n";
            } else {
                const std::vector<VtScreen::Cell> cells = vt.cells(srow);
                for (int c = 0; c < namelen && c < vt.ncols(); c++) {
                    // Blanks, unwritten cells and second halves of wide characters aside.
                    const std::uint32_t ch = cells[static_cast<std::size_t>(c)].ch;
                    const bool letter = ch != ' ' && ch != 0 && ch != static_cast<std::uint32_t>(-1);
                    if (letter && (!vt.bold(srow, c) || !vt.reverse(srow, c))) {
                        r << win_label(w) << ", status line on screen row " << srow
                          << ": column " << c << " is not bold reverse\n";
                        break;
                    }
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

ScreenOracle::ScreenOracle(Session& s, VtScreen& vt, std::vector<std::size_t> boundaries,
                           std::vector<TermResize> resizes)
    : s_(s), vt_(vt), bounds_(std::move(boundaries)), resizes_(std::move(resizes)) {
    s_.on_read = [this] { on_read(); };
}

void ScreenOracle::flush() {
    if (fed_ < s_.output.size()) {
        vt_.feed(std::string_view(s_.output).substr(fed_));
        fed_ = s_.output.size();
    }
}

void ScreenOracle::check(const std::string& when) {
    flush();
    // The last key was a byte of a character still being typed: the screen shows it once
    // the character is complete.
    if (failed() || typed_waiting())
        return;
    checks++;
    std::string report = check_screen(vt_);
    if (!report.empty())
        failure = when + ": " + report;
}

void ScreenOracle::on_read() {
    const long pos = s_.bytes_read();
    if (pos == recheck_at_) {
        // The editor has drawn the screen for the new size and asks for the key again.
        recheck_at_ = -1;
        const int keys_read = static_cast<int>(next_ - 1);
        check("after the change of size to " + std::to_string(vt_.nrows()) + "x" +
              std::to_string(vt_.ncols()) + " before key " + std::to_string(keys_read));
        if (failed() && failed_key < 0)
            failed_key = keys_read;
        if (at_key)
            at_key(keys_read);
        return;
    }
    std::size_t upos = static_cast<std::size_t>(pos);
    while (next_ < bounds_.size() && bounds_[next_] < upos)
        next_++;
    if (next_ >= bounds_.size() || bounds_[next_] != upos)
        return; // in the middle of a key
    int keys_read = static_cast<int>(next_);
    next_++;
    check("after " + std::to_string(keys_read) + " keys");
    if (failed() && failed_key < 0)
        failed_key = keys_read;
    // Several changes before one key: the terminal goes through each, the editor sees the last.
    bool resized = false;
    ConsoleSize size;
    while (next_resize_ < resizes_.size() &&
           resizes_[next_resize_].at <= static_cast<std::size_t>(keys_read)) {
        const TermResize& r = resizes_[next_resize_++];
        flush();
        vt_.resize(r.rows, r.cols);
        size = ConsoleSize{r.rows, r.cols};
        resized = true;
    }
    if (resized) {
        // at_key comes after the screen for the new size has been checked.
        size_set_sources([size] { return size; }, [] { return ConsoleSize{}; });
        resize_note();
        recheck_at_ = pos;
    } else if (at_key) {
        at_key(keys_read);
    }
}
