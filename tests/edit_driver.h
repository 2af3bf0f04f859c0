// Helpers for the editing tests: run the editor on key chunks and keep the bytes each chunk
// produced, replay them on an emulator screen, and compute what a window's text rows show
// when every row holds its line (the screen rule), independently of the editor's code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace edit_test {

inline constexpr int ROWS = 22; // -p22: one window of 21 text rows (maxr 20), control row 21
inline constexpr int COLS = 80;
inline constexpr int MAXR = 20;
inline constexpr int CTLROW = 21;

// Lines "line 1" .. "line n", each with its line end.
inline std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

inline std::vector<std::string> split_lines(const std::string& content) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : content) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// One run of the editor. Chunk i (from 1) of the keys is followed by a mark: the amount of
// output sent when the editor came back for the key after it. marks[0] follows start-up; the
// last mark is taken when no key is left, before the end-of-input path resets the terminal.
struct Driven {
    int status = 0;
    std::string output;
    std::vector<std::size_t> marks;
    std::size_t end() const { return marks.back(); }
    // The bytes sent while chunk i was carried out.
    std::string chunk(int i) const { return output.substr(marks[i - 1], marks[i] - marks[i - 1]); }
};

// `before_chunk(s, i)` runs when chunk i is about to be read (i from 1), for fault injection.
inline Driven drive(const std::vector<std::string>& args, const std::vector<std::string>& chunks,
                    std::function<void(Session&, int)> before_chunk = {}) {
    Driven d;
    Session s;
    std::vector<std::size_t> cum{0};
    for (const auto& c : chunks) {
        s.keys(c);
        cum.push_back(cum.back() + c.size());
    }
    std::size_t next = 0;
    s.on_read = [&] {
        auto n = static_cast<std::size_t>(s.bytes_read());
        while (next < cum.size() && n == cum[next]) {
            d.marks.push_back(s.output.size());
            ++next;
            if (before_chunk && next < cum.size())
                before_chunk(s, static_cast<int>(next));
        }
    };
    d.status = s.run(args);
    d.output = s.output;
    while (d.marks.size() < cum.size())
        d.marks.push_back(d.output.size());
    return d;
}

// An emulator screen that is fed a run's output, from its start up to a mark.
class Replay {
  public:
    explicit Replay(const Driven& d, int rows = ROWS, int cols = COLS) : d_(d), vt(rows, cols) {}
    Replay& to(int mark) {
        std::size_t upto = d_.marks[mark];
        if (upto > fed_)
            vt.feed(std::string_view(d_.output).substr(fed_, upto - fed_));
        fed_ = upto;
        return *this;
    }
    // Rows top..top+maxr.
    std::vector<std::string> text_rows(int top = 0, int maxr = MAXR) const {
        std::vector<std::string> r;
        for (int i = top; i <= top + maxr; ++i)
            r.push_back(vt.row(i));
        return r;
    }

  private:
    const Driven& d_;
    std::size_t fed_ = 0; // bytes fed so far

  public:
    VtScreen vt;
};

// How a line of plain ASCII text (and tabs) is shown from display column 0.
inline std::string shown(const std::string& line) {
    std::string s;
    for (char c : line) {
        if (c == '\t')
            s.append(8 - s.size() % 8, ' ');
        else
            s += static_cast<char>(c & 0x7f);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// What rows 0..maxr show when line `first` (0-based; lines.size() is the end-of-buffer line)
// stands on row 0.
inline std::vector<std::string> window_rows(const std::vector<std::string>& lines, int first,
                                            int maxr = MAXR) {
    std::vector<std::string> r;
    for (int i = 0; i <= maxr; ++i) {
        int n = first + i;
        int size = static_cast<int>(lines.size());
        r.push_back(n < 0 ? "<before the text>" : n < size ? shown(lines[n]) : n == size ? "[EOB]" : "");
    }
    return r;
}

// The control row shows no message: it is empty, or it still shows the status line of the
// window above it (the file name), which shares the last row when one window fills the screen.
inline bool no_message(const VtScreen& vt, const std::string& name) {
    std::string row = vt.row(CTLROW);
    return row.empty() || row == name;
}

inline int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

} // namespace edit_test

#include "control/main.h"
#include "platform/platform.h"
#include "window/record.h"

namespace edit_test {

// A file window built by hand, outside a running editor, for the consistency checks that no
// key can reach. Every exit becomes an EditorExit; the bytes sent are kept.
class LoneWindow {
  public:
    explicit LoneWindow(const std::vector<std::string>& lines) {
        editor_globals_clear();
        platform_globals_clear();
        out_set_sink([this](std::string_view b) { output.append(b); });
        platform_set_exit_hook([](int status) { throw EditorExit{status}; });
        w = window_alloc("lone");
        for (const auto& l : lines)
            (void)line_insert(&w->eob, l.c_str(), -1);
        w->cline = w->eob.next;
    }
    ~LoneWindow() {
        lines_free(w->eob.next, &w->eob);
        window_free(w);
        editor_globals_clear();
        platform_globals_clear();
    }
    LoneWindow(const LoneWindow&) = delete;
    LoneWindow& operator=(const LoneWindow&) = delete;

    // Runs f, which must end the program; returns the exit status.
    template <class F> int exit_status(F f) {
        try {
            f();
        } catch (const EditorExit& e) {
            out_flush();
            return e.status;
        }
        return -1;
    }

    Window* w = nullptr;
    std::string output;
};

} // namespace edit_test
