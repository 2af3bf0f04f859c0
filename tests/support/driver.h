// Helpers for the key-driven editing tests: run the editor on key chunks and keep the bytes
// each chunk produced, replay them on an emulator screen, and compute what a window's text
// rows show when every row holds its line (with the screen oracle's renderer).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/oracle.h"

namespace edit_test {

inline constexpr int ROWS = 22; // -p22: one window of 21 text rows (maxr 20), control row 21
inline constexpr int COLS = 80;
inline constexpr int MAXR = 20;
inline constexpr int CTLROW = 21;

// Key k n times over.
inline std::string rep(const std::string& k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += k;
    return s;
}

// The default keys of commands many editing tests use.
inline const std::string botom = keys::gold(keys::KP4);
inline std::string goto_line(const std::string& answer) { return keys::gold("G") + answer + "\r"; }

// Lines "line 1" .. "line n", each with its line end.
inline std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// Lines "1" .. "n" (each after `prefix`), each with its line end.
inline std::string numbered_lines(int n, const std::string& prefix = "") {
    std::string text;
    for (int i = 1; i <= n; i++)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

// numbered_lines(n) with a '#' at the start of line `mark`; mark n + 1 adds a line "#".
inline std::string marked_lines(int n, int mark) {
    std::string out;
    for (int i = 1; i <= n; i++)
        out.append(i == mark ? "#" : "").append(std::to_string(i)).append("\n");
    if (mark == n + 1)
        out += "#\n";
    return out;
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

// How a line is shown from display column 0 in a window of COLS columns.
inline std::string shown(const std::string& line) {
    return expected_row_text(line.c_str(), 0, COLS);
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

// The opening most key-driven tests share: a file f.txt in a fresh folder holding `content`,
// edited with -p22 on key chunks, its output replayed on an emulator screen.
class FileEdit {
  public:
    explicit FileEdit(const std::string& content) { dir.write("f.txt", content); }
    FileEdit(const FileEdit&) = delete;
    FileEdit& operator=(const FileEdit&) = delete;

    std::string path() const { return dir.file("f.txt"); }
    // Run the editor on the file with these chunks; returns the screen fed up to `mark`.
    Replay& drive(const std::vector<std::string>& chunks, int mark,
                  std::function<void(Session&, int)> before_chunk = {}) {
        run = edit_test::drive({"-p22", "-w80", path()}, chunks, std::move(before_chunk));
        screen.emplace(run);
        return screen->to(mark);
    }
    // What the control row shows now.
    std::string message() const { return screen->vt.row(CTLROW); }
    // The control row shows no message.
    bool quiet() const { return no_message(screen->vt, path()); }

    TempDir dir;
    Driven run;
    std::optional<Replay> screen;
};

// The test-name helper of support/harness.h, under the name some tests reach it by.
using ::ByName;

} // namespace edit_test

#include <memory>

// One run of the editor in a temporary folder, its keys queued first and the output size
// recorded each time a key byte is about to be read, so the screen can be looked at as it
// stood before any key.
class Editor {
  public:
    TempDir dir;
    Session s;
    std::string keys;
    int status = -1;
    std::function<void(std::size_t)> before_byte; // called with the index of the next byte

    Editor() {
        s.on_read = [this] {
            if (before_byte)
                before_byte(before_.size());
            before_.push_back(s.output.size());
        };
    }
    // Append key bytes; returns the index of their first byte.
    std::size_t key(const std::string& k) {
        std::size_t at = keys.size();
        keys += k;
        return at;
    }
    int run(const std::vector<std::string>& args) {
        s.keys(keys);
        status = s.run(args);
        return status;
    }
    // The output up to the moment key byte `at` was about to be read (all of it for npos).
    std::string output_before(std::size_t at = std::string::npos) const {
        if (at == std::string::npos)
            return s.output;
        EXPECT_LT(at, before_.size()) << "key byte " << at << " was never read";
        return at < before_.size() ? s.output.substr(0, before_[at]) : s.output;
    }
    // What the editor sent between key byte `from` being read and key byte `to` being read.
    std::string sent(std::size_t from, std::size_t to) const {
        std::string a = output_before(from), b = output_before(to);
        return b.substr(a.size());
    }
    std::unique_ptr<VtScreen> screen(int rows, int cols, std::size_t at = std::string::npos) const {
        auto v = std::make_unique<VtScreen>(rows, cols);
        v->feed(output_before(at));
        return v;
    }
    std::string file(const std::string& name) const { return dir.file(name); }

  private:
    std::vector<std::size_t> before_;
};
