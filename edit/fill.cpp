// FILL: the lines of the select range laid out again, paragraph by paragraph. `fill_lines`
// is a pure function of the lines' texts and the width; `fill_range` plans from the window,
// then makes its one change: the lines go (span_delete) and the filled text comes in
// (text_insert), both recorded for UNDO in the one step of the command.
#include <climits>
#include <string>
#include <vector>

#include "control/messages.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool blank_line(const std::string& l) {
    for (char c : l)
        if (!blank(c))
            return false;
    return true;
}

int columns(const std::string& s) { return index_to_col(0, INT_MAX - 1, s.c_str(), -1); }

// One paragraph's lines filled: the first line's leading blanks begin every line.
void fill_paragraph(const std::vector<std::string>& par, int width, std::vector<std::string>& out) {
    const std::string& first = par.front();
    std::size_t b = 0;
    while (b < first.size() && blank(first[b]))
        b++;
    const std::string indent = first.substr(0, b);
    std::string line = indent;
    bool empty = true; // no word on `line` yet
    for (const std::string& l : par) {
        for (std::size_t at = 0; at < l.size();) {
            while (at < l.size() && blank(l[at]))
                at++;
            std::size_t end = at;
            while (end < l.size() && !blank(l[end]))
                end++;
            if (end == at)
                break;
            const std::string word = l.substr(at, end - at);
            at = end;
            if (!empty && columns(line + " " + word) > width) {
                out.push_back(line);
                line = indent;
                empty = true;
            }
            line += empty ? word : " " + word;
            empty = false;
        }
    }
    out.push_back(line);
}

} // namespace

std::vector<std::string> fill_lines(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    std::vector<std::string> par;
    for (const std::string& l : lines) {
        if (blank_line(l)) {
            if (!par.empty())
                fill_paragraph(par, width, out);
            par.clear();
            out.push_back(l);
        } else {
            par.push_back(l);
        }
    }
    if (!par.empty())
        fill_paragraph(par, width, out);
    return out;
}

void fill_range(Window* w) {
    if (w->selidx < 0) {
        ctl_message(msg::select_not_active);
        return;
    }
    // The lines from the range's first to its last; a range that ends at the start of a
    // later line leaves that line out.
    int up = w->seloff < 0 ? w->seloff : 0;
    int down = w->seloff > 0 ? w->seloff : 0;
    const int end_idx = w->seloff > 0 ? w->selidx : w->seloff < 0 ? w->cidx : 1;
    if (down > up && end_idx == 0)
        down--;
    Line* first = w->cline;
    for (int i = 0; i > up; i--)
        first = first->prev;
    std::vector<std::string> old;
    Line* l = first;
    for (int i = up; i <= down && l != &w->eob; i++, l = l->next)
        old.push_back(line_text(l));
    const int width = user_settings.fill > 0 ? user_settings.fill : w->numc - 1;
    const std::vector<std::string> filled = fill_lines(old, width < 1 ? 1 : width);
    if (old.empty() || filled == old) {
        select_end(w); // nothing to change: the range ends as it stood
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < filled.size(); i++)
        text += (i ? "\n" : "") + filled[i];
    // UNDO brings the cursor and the range back as they stand now.
    text_change_begin(w);
    // The rows of the range are replaced as a whole: the highlight needs no drawing.
    w->selidx = -1;
    move_cursor(w, first, up, 0, MoveTo::index);
    SentinelLine<1> gone;
    list_init(&gone);
    const int last = static_cast<int>(old.size()) - 1;
    const int before = w->nlines;
    span_delete(w, &gone, last, static_cast<int>(old.back().size()), IntoBuffer::emptied);
    // Without memory for the deletion nothing went (its message is shown): nothing comes in.
    if (w->nlines == before - last && line_length(w->cline) == 0)
        text_insert(w, text.data(), text.size());
    text_buffer_free(gone.next, &gone); // Lines lent to the history go to it
}
