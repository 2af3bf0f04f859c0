// Deleting, undeleting and inserting text, driven through the real editor with key bytes.
// After every step the window's records (text, cursor, anchor, scratch buffers) are checked,
// and the screen as the emulator shows it must be what a full repaint of the same window
// state shows (support/oracle.h).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/oracle.h"
#include "support/window.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using Texts = std::vector<std::string>;

Texts texts(const Line* sentinel) {
    Texts t;
    for (const Line* l = sentinel->next; l != sentinel; l = l->next)
        t.push_back(line_text(l));
    return t;
}

// Consistency of the records: links, cursor line in the text, index and row in range.
void check_records(const Window* w, const std::string& where) {
    SCOPED_TRACE(where);
    const Line* eob = &w->eob;
    bool found = w->cline == eob;
    int guard = 0, above = 0;
    for (const Line* l = eob->next; l != eob && guard < 100000; l = l->next, ++guard) {
        ASSERT_EQ(l->next->prev, l) << "broken links";
        if (l == w->cline) {
            found = true;
            above = guard;
        }
    }
    ASSERT_EQ(eob->next->prev, eob);
    ASSERT_TRUE(found) << "cline is not a Line of the text";
    EXPECT_EQ(w->nlines, guard) << "the line count";
    EXPECT_EQ(w->cabove, w->cline == eob ? guard : above) << "the cursor's line number";
    ASSERT_GE(w->cidx, 0);
    ASSERT_LE(w->cidx, w->cline == eob ? 0 : static_cast<int>(std::strlen(line_text(w->cline))));
    ASSERT_GE(w->crow, 0);
    ASSERT_LE(w->crow, w->maxr);
    EXPECT_EQ(w->ccol, index_to_col(0, w->limit, line_text(w->cline), w->cidx))
        << "ccol is not cidx's column";
}

// ---- Running the editor with checks between keys ----------------------------------------

struct Step {
    std::string keys;
    std::function<void()> check; // runs once the editor waits for the next key
};

// One run of the editor on one file. Each step's keys are fed in turn; when the editor asks
// for the byte after a step, the screen rule is checked and then the step's own check runs.
// bytes[i] holds what the editor sent for step i.
struct Script {
    Texts args;
    int rows = 12, cols = 40;
    std::vector<std::string> bytes;
    std::function<void(int)> at_step; // called before the screen check of each step

    void go(const std::string& file, const std::vector<Step>& steps) {
        TempDir dir;
        dir.write("f.txt", file);
        Session s;
        VtScreen vt(rows, cols);
        std::vector<std::size_t> ends;
        std::string input;
        for (const Step& st : steps) {
            input += st.keys;
            ends.push_back(input.size());
        }
        s.keys(input);
        std::size_t next = 0, fed = 0, mark = 0;
        bytes.assign(steps.size(), "");
        s.on_read = [&] {
            vt.feed(std::string_view(s.output).substr(fed));
            fed = s.output.size();
            while (next < ends.size() && static_cast<std::size_t>(s.bytes_read()) == ends[next]) {
                bytes[next] = s.output.substr(mark);
                mark = s.output.size();
                std::string where = "after step " + std::to_string(next) + " (" +
                                    show_bytes(steps[next].keys) + ")";
                if (at_step)
                    at_step(static_cast<int>(next));
                if (curwin)
                    check_records(curwin, where);
                std::string report = check_screen(vt);
                EXPECT_EQ(report, "") << where;
                if (steps[next].check) {
                    SCOPED_TRACE(where);
                    steps[next].check();
                }
                ++next;
            }
        };
        Texts a = {"-p" + std::to_string(rows), "-w" + std::to_string(cols)};
        a.insert(a.end(), args.begin(), args.end());
        a.push_back(dir.file("f.txt"));
        s.run(a);
        EXPECT_EQ(next, steps.size()) << "the editor stopped before the script ended";
    }
};

// The option sets every screen test runs under: 8-bit, 7-bit, no character insert/delete.
const std::vector<Texts> option_sets = {{}, {"-7"}, {"-o"}};

std::string numbered(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.append(i < 10 ? "l0" : "l").append(std::to_string(i)).append("\n");
    return s;
}

int line_index(const Window* w) {
    int i = 0;
    for (const Line* l = w->eob.next; l != w->cline; l = l->next)
        ++i;
    return i; // the number of lines when cline is eob
}

// ---- The edge cases ----------------------------------------------------------------------

struct EdgeCase {
    const char* name;
    std::string file;
    std::string setup;          // keys that bring the editor to the case
    std::string command;        // the keys under test
    Texts text;                 // the text afterwards
    Line* buffer;               // the scratch buffer the command fills or inserts
    Texts contents;             // and what it holds afterwards
    int line, cidx, crow, ccol; // cursor afterwards: line number (number of lines: eob)
    int selidx = -1, seloff = 0;
};

std::ostream& operator<<(std::ostream& os, const EdgeCase& c) {
    return os << c.name;
}

const std::string R = keys::RIGHT, D = keys::DOWN;

const EdgeCase edge_cases[] = {
    {.name = "DelcAtLineEndJoins", .file = "ab\ncd\n", .setup = R + R, .command = keys::KPCOMMA,
     .text = {"abcd"}, .buffer = &char_buffer, .contents = {"", ""}, .line = 0, .cidx = 2,
     .crow = 0, .ccol = 2},
    {.name = "UndcSplitsBack", .file = "ab\ncd\n", .setup = R + R + keys::KPCOMMA,
     .command = keys::gold(keys::KPCOMMA), .text = {"ab", "cd"}, .buffer = &char_buffer,
     .contents = {"", ""}, .line = 0, .cidx = 2, .crow = 0, .ccol = 2},
    {.name = "DellAtStartOfLastLine", .file = "ab\ncd\n", .setup = D, .command = keys::PF4,
     .text = {"ab"}, .buffer = &line_buffer, .contents = {"cd", ""}, .line = 1, .cidx = 0,
     .crow = 1, .ccol = 0},
    {.name = "DellInsideLastLine", .file = "ab\ncd\n", .setup = D + R, .command = keys::PF4,
     .text = {"ab", "c"}, .buffer = &line_buffer, .contents = {"d", ""}, .line = 1, .cidx = 1,
     .crow = 1, .ccol = 1},
    {.name = "DelchOnEobAfterLastLine", .file = "ab\ncd\n", .setup = D + D, .command = keys::DEL,
     .text = {"ab", "cd"}, .buffer = &char_buffer, .contents = {"", ""}, .line = 1, .cidx = 2,
     .crow = 1, .ccol = 2},
    {.name = "DelchOnEobAfterEmptyLastLine", .file = "ab\n\n", .setup = D + D,
     .command = keys::DEL, .text = {"ab"}, .buffer = &char_buffer, .contents = {"", ""}, .line = 1,
     .cidx = 0, .crow = 1, .ccol = 0},
    {.name = "TypedOnEob", .file = "ab\ncd\n", .setup = D + D, .command = "x",
     .text = {"ab", "cd", "x"}, .buffer = &typed_buffer, .contents = {"x"}, .line = 2, .cidx = 1,
     .crow = 2, .ccol = 1},
    {.name = "NewlOnEob", .file = "ab\ncd\n", .setup = D + D, .command = "\r",
     .text = {"ab", "cd", ""}, .buffer = &break_buffer, .contents = {"", ""}, .line = 3, .cidx = 0,
     .crow = 3, .ccol = 0},
    {.name = "NewlMidLine", .file = "abcd\n", .setup = R + R, .command = "\r",
     .text = {"ab", "cd"}, .buffer = &break_buffer, .contents = {"", ""}, .line = 1, .cidx = 0,
     .crow = 1, .ccol = 0},
    {.name = "OpenlAtLineEnd", .file = "ab\ncd\n", .setup = R + R,
     .command = keys::gold(keys::KP0), .text = {"ab", "", "cd"}, .buffer = &break_buffer,
     .contents = {"", ""}, .line = 0, .cidx = 2, .crow = 0, .ccol = 2},
    {.name = "PasteTwoLinesIntoShortLine", .file = "ab\ncd\nxy\n",
     .setup = keys::KPPERIOD + D + R + R + keys::KP6 + D + R, .command = keys::gold(keys::KP6),
     .text = {"", "xab", "cdy"}, .buffer = &paste_buffer, .contents = {"ab", "cd"}, .line = 2,
     .cidx = 2, .crow = 2, .ccol = 2},
    {.name = "CutEmptyRangeEmptiesBuffer", .file = "ab\ncd\n",
     .setup = keys::KPPERIOD + R + keys::KP6 + keys::KPPERIOD, .command = keys::KP6,
     .text = {"b", "cd"}, .buffer = &paste_buffer, .contents = {}, .line = 0, .cidx = 0, .crow = 0,
     .ccol = 0},
    {.name = "ApendContinuesLastLine", .file = "ab\ncd\nef\n",
     .setup = keys::KPPERIOD + R + keys::KP6 + D + keys::KPPERIOD + D + R, .command = keys::KP9,
     .text = {"b", "f"}, .buffer = &paste_buffer, .contents = {"acd", "e"}, .line = 1, .cidx = 0,
     .crow = 1, .ccol = 0},
    {.name = "DelwOnEobDeletesNothingButEmpties", .file = "ab cd\n", .setup = keys::KPMINUS + D,
     .command = keys::KPMINUS, .text = {"cd"}, .buffer = &word_buffer, .contents = {}, .line = 1,
     .cidx = 0, .crow = 1, .ccol = 0},
    {.name = "CutBackwardWithinLine", .file = "abcdef\n", .setup = R + keys::KPPERIOD + R + R + R,
     .command = keys::KP6, .text = {"aef"}, .buffer = &paste_buffer, .contents = {"bcd"},
     .line = 0, .cidx = 1, .crow = 0, .ccol = 1},
    {.name = "DellnLineAbove", .file = "ab\ncd\nef\n", .setup = D + D, .command = keys::ctrl('U'),
     .text = {"ab", "ef"}, .buffer = &line_buffer, .contents = {"cd", ""}, .line = 1, .cidx = 0,
     .crow = 1, .ccol = 0},
    {.name = "DelelKeepsBreak", .file = "abcd\nef\n", .setup = R, .command = keys::gold(keys::KP2),
     .text = {"a", "ef"}, .buffer = &line_buffer, .contents = {"bcd"}, .line = 0, .cidx = 1,
     .crow = 0, .ccol = 1},
    {.name = "UndlOnEobMakesLastLine", .file = "ab\ncd\n",
     .setup = D + R + keys::gold(keys::KP2) + D, .command = keys::gold(keys::PF4),
     .text = {"ab", "c", "d"}, .buffer = &line_buffer, .contents = {"d"}, .line = 2, .cidx = 0,
     .crow = 2, .ccol = 0},
    // The anchor follows its character through a join below it and one above it.
    {.name = "AnchorAfterSpanEnd", .file = "abc\ndefg\n",
     .setup = D + R + R + R + keys::KPPERIOD + keys::UP, .command = keys::KPCOMMA,
     .text = {"abcdefg"}, .buffer = &char_buffer, .contents = {"", ""}, .line = 0, .cidx = 3,
     .crow = 0, .ccol = 3, .selidx = 6, .seloff = 0},
    {.name = "AnchorBeforeBackwardSpan", .file = "ab\ncd\n",
     .setup = R + keys::KPPERIOD + D + keys::LEFT, .command = keys::DEL, .text = {"abcd"},
     .buffer = &char_buffer, .contents = {"", ""}, .line = 0, .cidx = 2, .crow = 0, .ccol = 2,
     .selidx = 1, .seloff = 0},
    {.name = "AnchorInsideSpanMovesToStart", .file = "abc\nde\n",
     .setup = R + R + keys::KPPERIOD + keys::LEFT, .command = keys::PF4, .text = {"ade"},
     .buffer = &line_buffer, .contents = {"bc", ""}, .line = 0, .cidx = 1, .crow = 0, .ccol = 1,
     .selidx = 1, .seloff = 0},
    {.name = "AnchorOnEobAfterEobCase", .file = "ab\ncd\n",
     .setup = D + D + keys::KPPERIOD + keys::UP + R, .command = keys::PF4, .text = {"ab", "c"},
     .buffer = &line_buffer, .contents = {"d", ""}, .line = 1, .cidx = 1, .crow = 1, .ccol = 1,
     .selidx = 0, .seloff = 1},
    {.name = "AnchorBelowInsertFollows", .file = "ab\ncd\n",
     .setup = D + R + keys::KPPERIOD + keys::UP, .command = "\r", .text = {"a", "b", "cd"},
     .buffer = &break_buffer, .contents = {"", ""}, .line = 1, .cidx = 0, .crow = 1, .ccol = 0,
     .selidx = 1, .seloff = 1},
    {.name = "AnchorOnSplitLowerLine", .file = "abcdef\n",
     .setup = R + R + R + R + keys::KPPERIOD + keys::LEFT + keys::LEFT + keys::LEFT,
     .command = "\r", .text = {"a", "bcdef"}, .buffer = &break_buffer, .contents = {"", ""},
     .line = 1, .cidx = 0, .crow = 1, .ccol = 0, .selidx = 3, .seloff = 0},
    {.name = "AnchorOnSplitLowerLineCursorStaying", .file = "abcdef\n",
     .setup = R + R + R + R + keys::KPPERIOD + keys::LEFT + keys::LEFT + keys::LEFT,
     .command = keys::gold(keys::KP0), .text = {"a", "bcdef"}, .buffer = &break_buffer,
     .contents = {"", ""}, .line = 0, .cidx = 1, .crow = 0, .ccol = 1, .selidx = 3, .seloff = 1},
    {.name = "AnchorAtInsertPointStaysInFront", .file = "abcd\n", .setup = R + R + keys::KPPERIOD,
     .command = "\r", .text = {"ab", "cd"}, .buffer = &break_buffer, .contents = {"", ""},
     .line = 1, .cidx = 0, .crow = 1, .ccol = 0, .selidx = 2, .seloff = -1},
};

class EdgeCases : public testing::TestWithParam<std::tuple<EdgeCase, Texts>> {};

TEST_P(EdgeCases, TextBuffersCursorAnchorAndScreen) {
    const EdgeCase& c = std::get<0>(GetParam());
    Script run;
    run.args = std::get<1>(GetParam());
    bool checked = false;
    run.go(c.file, {{"", nullptr}, {c.setup, nullptr}, {c.command, [&] {
                                                            ASSERT_NE(curwin, nullptr);
                                                            EXPECT_EQ(texts(&curwin->eob), c.text);
                                                            EXPECT_EQ(texts(c.buffer), c.contents);
                                                            EXPECT_EQ(line_index(curwin), c.line);
                                                            EXPECT_EQ(curwin->cidx, c.cidx);
                                                            EXPECT_EQ(curwin->crow, c.crow);
                                                            EXPECT_EQ(curwin->ccol, c.ccol);
                                                            EXPECT_EQ(curwin->selidx, c.selidx);
                                                            if (c.selidx >= 0) {
                                                                EXPECT_EQ(curwin->seloff, c.seloff);
                                                            }
                                                            checked = true;
                                                        }}});
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Change, EdgeCases,
                         testing::Combine(testing::ValuesIn(edge_cases),
                                          testing::ValuesIn(option_sets)),
                         [](const auto& param_info) {
                             std::string n = std::get<0>(param_info.param).name;
                             const Texts& o = std::get<1>(param_info.param);
                             return n + (o.empty() ? "" : o[0] == "-7" ? "_7bit" : "_noinsdel");
                         });

// ---- Spans that start above the window ---------------------------------------------------

std::string repeat(const std::string& k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += k;
    return s;
}

class AboveWindow : public testing::TestWithParam<Texts> {};

// The anchor on the first line has scrolled off the top: the joined line ends on row 0.
TEST_P(AboveWindow, CutFromFirstLineLeavesJoinedLineOnTop) {
    Script run;
    run.args = GetParam();
    run.go(numbered(40), {{R + keys::KPPERIOD + repeat(D, 30),
                           [] {
                               EXPECT_EQ(curwin->crow, curwin->lomarg);
                               EXPECT_EQ(curwin->seloff, -30);
                           }},
                          {keys::KP6, [] {
                               Texts t = texts(&curwin->eob);
                               ASSERT_EQ(t.size(), 10u);
                               EXPECT_EQ(t[0], "l30");
                               EXPECT_EQ(t[1], "l31");
                               Texts p = texts(&paste_buffer);
                               ASSERT_EQ(p.size(), 31u);
                               EXPECT_EQ(p.front(), "00");
                               EXPECT_EQ(p[1], "l01");
                               EXPECT_EQ(p.back(), "l");
                               EXPECT_EQ(curwin->cline, curwin->eob.next);
                               EXPECT_EQ(curwin->cidx, 1);
                               EXPECT_EQ(curwin->crow, 0);
                               EXPECT_EQ(curwin->selidx, -1);
                           }}});
}

// With lines above the span's start, the freed rows refill from above as far as mid-window.
TEST_P(AboveWindow, CutWithLinesAboveRefillsFromAbove) {
    Script run;
    run.args = GetParam();
    run.go(numbered(40), {{repeat(D, 5) + R + keys::KPPERIOD + repeat(D, 30), nullptr},
                          {keys::KP6, [] {
                               Texts t = texts(&curwin->eob);
                               ASSERT_EQ(t.size(), 10u);
                               EXPECT_EQ(t[5], "l35");
                               EXPECT_EQ(line_index(curwin), 5);
                               EXPECT_EQ(curwin->crow, curwin->maxr / 2);
                           }}});
}

// A backward span from the end-of-buffer line to a line above the window: the head of the
// start line stays as the last line, on row 0, with the end-of-buffer line under it.
TEST_P(AboveWindow, CutToEobFromAboveLeavesLastLineOnTopAndEobBelow) {
    Script run;
    run.args = GetParam();
    run.go(numbered(40), {{R + keys::KPPERIOD + keys::gold(keys::KP4),
                           [] { EXPECT_EQ(curwin->cline, &curwin->eob); }},
                          {keys::KP6,
                           [] {
                               EXPECT_EQ(texts(&curwin->eob), Texts{"l"});
                               Texts p = texts(&paste_buffer);
                               ASSERT_EQ(p.size(), 41u);
                               EXPECT_EQ(p.front(), "00");
                               EXPECT_EQ(p[39], "l39");
                               EXPECT_EQ(p.back(), "");
                               EXPECT_EQ(curwin->cline, curwin->eob.next);
                               EXPECT_EQ(curwin->cidx, 1);
                               EXPECT_EQ(curwin->crow, 0);
                           }},
                          {keys::UP + keys::DOWN + keys::DOWN, nullptr}});
}

INSTANTIATE_TEST_SUITE_P(Change, AboveWindow, testing::ValuesIn(option_sets),
                         [](const testing::TestParamInfo<Texts>& p) {
                             return p.param.empty()         ? "plain"
                                    : p.param[0] == "-7" ? "7bit"
                                                         : "noinsdel";
                         });

// ---- Bytes sent ------------------------------------------------------------------------

// The bytes with every control sequence, ESC sequence and control byte removed.
std::string printable(const std::string& b) {
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        bool csi = c == 0x9b || (c == 0x1b && i + 1 < b.size() && b[i + 1] == '[');
        if (csi) {
            i += c == 0x9b ? 1 : 2;
            while (i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7e))
                ++i;
        } else if (c == 0x1b) {
            ++i;
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

TEST(ChangeBytes, TypingInsideLineSendsInsertModeOnceAndTheCharacters) {
    for (bool seven : {false, true}) {
        Script run;
        if (seven)
            run.args = {"-7"};
        run.go("abcdef\n", {{R + R, nullptr}, {"X", nullptr}, {"Y", nullptr}});
        std::string csi = seven ? "\x1b[" : "\x9b";
        EXPECT_EQ(show_bytes(run.bytes[1]), show_bytes(csi + "4hX"));
        EXPECT_EQ(show_bytes(run.bytes[2]), "Y");
    }
}

TEST(ChangeBytes, DeletingLineMidWindowSendsOneDlAndTheLineThatComesIntoView) {
    // 12 screen rows: text rows 0 to 10, the middle one is row 5.
    Script run;
    run.go(numbered(40), {{repeat(D, 5), [] { EXPECT_EQ(curwin->crow, 5); }},
                          {keys::PF4, [] {
                               EXPECT_EQ(curwin->crow, 5);
                               EXPECT_EQ(std::string(line_text(curwin->cline)), "l06");
                           }}});
    const std::string& b = run.bytes[1];
    EXPECT_EQ(count(b, "\x9b"
                       "1M"),
              1)
        << show_bytes(b);
    EXPECT_EQ(count(b, "M"), 1) << show_bytes(b);
    EXPECT_EQ(count(b, "L"), 0) << show_bytes(b);
    EXPECT_EQ(printable(b), "l11") << show_bytes(b);
}

TEST(ChangeBytes, DellInsideLastLineRemovesNoRow) {
    Script run;
    run.go("ab\ncd\n", {{D + R, nullptr}, {keys::PF4, nullptr}});
    EXPECT_EQ(count(run.bytes[1], "M"), 0) << show_bytes(run.bytes[1]);
    EXPECT_EQ(count(run.bytes[1], "L"), 0) << show_bytes(run.bytes[1]);
}

// Joining two lines: the kept row is the one with less to redraw, and without character
// insertion and deletion the upper row whenever the joined line has a head.
struct JoinBytes {
    const char* name;
    std::string file, setup;
    Texts args;
    std::vector<std::string> present, absent; // byte strings (8-bit form)
};

std::ostream& operator<<(std::ostream& os, const JoinBytes& c) {
    return os << c.name;
}

class JoinRow : public testing::TestWithParam<JoinBytes> {};

TEST_P(JoinRow, KeepsTheCheaperRow) {
    const JoinBytes& c = GetParam();
    Script run;
    run.args = c.args;
    run.go(c.file, {{c.setup, nullptr}, {keys::KPCOMMA, nullptr}});
    const std::string& b = run.bytes[1];
    for (const std::string& p : c.present)
        EXPECT_NE(b.find(p), std::string::npos) << show_bytes(p) << " in " << show_bytes(b);
    for (const std::string& a : c.absent)
        EXPECT_EQ(b.find(a), std::string::npos) << show_bytes(a) << " in " << show_bytes(b);
}

INSTANTIATE_TEST_SUITE_P(
    Change, JoinRow,
    testing::Values(
        // Short head, long tail: the lower row stays and the head is inserted before it.
        JoinBytes{.name = "LowerRowForShortHead", .file = "a\nbcdefgh\nz\n", .setup = R,
                  .args = {}, .present = {"\x9b" "4ha"}, .absent = {"bcdefgh"}},
        // Long head, short tail: the upper row stays and the tail is written after it.
        JoinBytes{.name = "UpperRowForShortTail", .file = "abcdef\ngh\nz\n",
                  .setup = R + R + R + R + R + R, .args = {}, .present = {"gh"},
                  .absent = {"\x9b" "1L", "abcdef"}},
        // Without insertion and deletion the head stays and the tail is rewritten.
        JoinBytes{.name = "UpperRowWithoutInsDel", .file = "a\nbcdefgh\nz\n", .setup = R,
                  .args = {"-o"}, .present = {"bcdefgh"}, .absent = {"\x9b" "4h", "P"}},
        // At the boundary: a head as long as the tail keeps the upper row, a tail one longer
        // than the head the lower.
        JoinBytes{.name = "UpperRowForEqualHeadAndTail", .file = "abc\ndef\nz\n",
                  .setup = R + R + R, .args = {}, .present = {"\x9b" "4hdef"},
                  .absent = {"abc"}},
        JoinBytes{.name = "LowerRowForTailOneLonger", .file = "abc\ndefg\nz\n",
                  .setup = R + R + R, .args = {}, .present = {"\x9b" "4habc"},
                  .absent = {"defg"}},
        // An empty head keeps the lower row even without insertion and deletion.
        JoinBytes{.name = "LowerRowForEmptyHead", .file = "\nbcdefgh\nz\n", .setup = "",
                  .args = {"-o"}, .present = {"\x9b" "1M"}, .absent = {"bcdefgh"}}),
    ByName());

// ---- Running out of memory in the middle of one change ----------------------------------

struct MemoryCase {
    const char* name;
    std::string file, setup, command;
    long fail; // the allocation of the command that fails, counted from 1
    Texts text;
    Line* buffer;
    Texts contents;
    int line, cidx;
};

std::ostream& operator<<(std::ostream& os, const MemoryCase& c) {
    return os << c.name;
}

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, ChangeIsWholeOrAbandoned) {
    const MemoryCase& c = GetParam();
    Script run;
    run.at_step = [&](int step) {
        if (step == 0)
            mem_fail_nth(c.fail);
    };
    run.go(c.file, {{c.setup, nullptr}, {c.command, [&] {
                                             EXPECT_EQ(texts(&curwin->eob), c.text);
                                             EXPECT_EQ(texts(c.buffer), c.contents);
                                             EXPECT_EQ(line_index(curwin), c.line);
                                             EXPECT_EQ(curwin->cidx, c.cidx);
                                             std::string msg = texts(&ctlwin->eob).empty()
                                                                   ? ""
                                                                   : texts(&ctlwin->eob).back();
                                             EXPECT_EQ(msg.rfind("No memory to ", 0), 0u) << msg;
                                         }}});
}

const std::string cut3 = keys::KPPERIOD + D + D + R + R + keys::KP6 + D + R; // paste ab/cd/ef

INSTANTIATE_TEST_SUITE_P(
    Change, OutOfMemory,
    testing::Values(
        // DELC at a line end: the buffer's two Lines, then the join; any failure keeps the text.
        MemoryCase{.name = "JoinFailsKeepsText", .file = "ab\ncd\n", .setup = R + R,
                   .command = keys::KPCOMMA, .fail = 3, .text = {"ab", "cd"},
                   .buffer = &char_buffer, .contents = {}, .line = 0, .cidx = 2},
        MemoryCase{.name = "BufferLineFailsKeepsText", .file = "ab\ncd\n", .setup = R + R,
                   .command = keys::KPCOMMA, .fail = 1, .text = {"ab", "cd"},
                   .buffer = &char_buffer, .contents = {}, .line = 0, .cidx = 2},
        MemoryCase{.name = "ShorteningFailsKeepsText", .file = "abcd\n", .setup = R,
                   .command = keys::KPCOMMA, .fail = 2, .text = {"abcd"}, .buffer = &char_buffer,
                   .contents = {}, .line = 0, .cidx = 1},
        // Typing: the line cannot grow.
        MemoryCase{.name = "TypingFails", .file = "abcd\n", .setup = R, .command = "X", .fail = 1,
                   .text = {"abcd"}, .buffer = &typed_buffer, .contents = {"X"}, .line = 0,
                   .cidx = 1},
        // PASTE of three Lines whose second copy fails: the second ends the inserted text.
        MemoryCase{.name = "PasteCopyFailsInsertsWhatWasCopied", .file = "ab\ncd\nefg\nxy\n",
                   .setup = cut3, .command = keys::gold(keys::KP6), .fail = 2,
                   .text = {"g", "xab", "cdy"}, .buffer = &paste_buffer,
                   .contents = {"ab", "cd", "ef"}, .line = 2, .cidx = 2},
        // PASTE whose first copy fails inserts nothing.
        MemoryCase{.name = "PasteFirstCopyFailsInsertsNothing", .file = "ab\ncd\nefg\nxy\n",
                   .setup = cut3, .command = keys::gold(keys::KP6), .fail = 1, .text = {"g", "xy"},
                   .buffer = &paste_buffer, .contents = {"ab", "cd", "ef"}, .line = 1, .cidx = 1},
        // APEND: the continued last Line cannot be made; the buffer keeps what it had.
        MemoryCase{.name = "ApendFailsKeepsBuffer", .file = "ab\ncd\n",
                   .setup = keys::KPPERIOD + R + keys::KP6 + keys::KPPERIOD + R,
                   .command = keys::KP9, .fail = 1, .text = {"b", "cd"}, .buffer = &paste_buffer,
                   .contents = {"a"}, .line = 0, .cidx = 1}),
    ByName());

// ---- Insertions near the bottom --------------------------------------------------------

// Inserting several Lines at the end-of-buffer line on the bottom row of a small window,
// the cursor staying: none of the window's rows keeps its line, so every row from the first
// new Line's to the last takes a new Line and eob leaves the window.
TEST(ChangeInsert, ManyLinesAtEobOnBottomRowCursorStaying) {
    for (const Texts& opts : option_sets) {
        Script run;
        run.args = opts;
        run.rows = 8; // text rows 0 to 6, lower margin 5
        run.at_step = [](int step) {
            if (step == 1) {
                lines_free(word_buffer.next, &word_buffer);
                for (const char* t : {"ab", "cd", "ef"})
                    ASSERT_NE(line_insert(&word_buffer, t, -1), &word_buffer);
            }
        };
        run.go(numbered(20), {{keys::gold(keys::KP4),
                               [] {
                                   EXPECT_EQ(curwin->crow, curwin->maxr);
                                   EXPECT_EQ(curwin->cline, &curwin->eob);
                               }},
                              {"", nullptr},
                              {keys::gold(keys::KPMINUS), [] {
                                   Texts t = texts(&curwin->eob);
                                   ASSERT_EQ(t.size(), 23u);
                                   EXPECT_EQ(t[20], "ab");
                                   EXPECT_EQ(t[22], "ef");
                                   EXPECT_EQ(line_index(curwin), 20);
                                   EXPECT_EQ(curwin->cidx, 0);
                               }}});
    }
}

// ---- On a window set up by hand -------------------------------------------------------

// A window of 10 text rows and 40 columns at the top of a 12-row screen holding "l0".."l19".
struct Hand : HandWindow {
    Hand() : HandWindow(0, 9, 40, 0, 12, 40) {
        for (int i = 0; i < 20; ++i)
            insert(std::string("l").append(std::to_string(i)));
        w->upmarg = 2;
        w->lomarg = 7;
    }
    // Cursor on eob, standing on `row`, the rows above it showing the lines before it.
    void show_eob_on(int row) {
        w->cline = &w->eob;
        w->crow = row;
        term_select(w);
        term_clear();
        Line* first = &w->eob;
        for (int i = 0; i < row; ++i)
            first = first->prev;
        draw_lines(w, first, 0, -1, 0, row + 1);
        term_goto_col(w, w->crow, w->ccol);
        out_flush();
    }
};

// A backward span from eob to a line above the window, keeping the head of that line: the
// head ends on row 0 as the last line and eob on row 1, wherever eob stood before.
TEST(HandWindow, SpanFromEobToAboveWindowEndsWithLastLineOnTop) {
    for (int row : {0, 1, 2, 9}) {
        SCOPED_TRACE("eob on row " + std::to_string(row));
        Hand hand; // a fresh window for each row
        Window* w = hand.w;
        hand.show_eob_on(row);
        span_delete(w, &paste_buffer, -19, 1, IntoBuffer::emptied); // up to index 1 of "l1"
        out_flush();
        const VtScreen& vt = hand.screen;
        EXPECT_EQ(texts(&w->eob), (Texts{"l0", "l"}));
        EXPECT_EQ(texts(&paste_buffer).front(), "1");
        EXPECT_EQ(texts(&paste_buffer).size(), 20u);
        EXPECT_EQ(w->cline, w->eob.prev);
        EXPECT_EQ(w->cidx, 1);
        EXPECT_EQ(w->crow, 0);
        EXPECT_EQ(w->ccol, 1);
        EXPECT_EQ(vt.row(0), "l");
        EXPECT_EQ(vt.row(1), "[EOB]");
        for (int r = 2; r <= 9; ++r)
            EXPECT_EQ(vt.row(r), "") << r;
        EXPECT_EQ(vt.cursor_row(), 0);
        EXPECT_EQ(vt.cursor_col(), 1);
    }
}

// A target index outside its line is a fault of the caller: internal errors 54, 55, 56.
TEST(HandWindow, TargetOutsideItsLineIsAnInternalError) {
    Hand hand;
    Window* w = hand.w;
    struct Bad {
        int start, lines, idx, error; // start: the cursor's line
    };
    for (Bad b : {Bad{5, 0, 3, 56}, Bad{5, 0, -1, 56}, Bad{5, 1, 3, 55}, Bad{19, 1, 1, 55},
                  Bad{5, -1, 3, 54}, Bad{5, -2, -1, 54}}) {
        SCOPED_TRACE(b.error);
        Line* l = w->eob.next;
        for (int i = 0; i < b.start; ++i)
            l = l->next;
        w->cline = l;
        w->cidx = 0;
        term_select(w);
        hand.take();
        Texts before = texts(&w->eob);
        int status = exit_status(
            [&] { span_delete(w, &char_buffer, b.lines, b.idx, IntoBuffer::emptied); });
        std::string out = hand.take();
        EXPECT_EQ(status, 3);
        EXPECT_NE(out.find("\r\nInternal error #" + std::to_string(b.error) + "\r\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(texts(&w->eob), before);
    }
}

// ---- Out of memory ---------------------------------------------------------------------

// A scripted edit that goes through every path that allocates: joins and splits, inserting
// and deleting several lines, the end-of-buffer cases, appending to a buffer.
const std::vector<std::string> memory_script = {R + R,
                                                keys::KPCOMMA,
                                                keys::gold(keys::KPCOMMA),
                                                "\r",
                                                "X",
                                                keys::gold(keys::KP0),
                                                keys::PF4,
                                                keys::gold(keys::PF4),
                                                keys::KPPERIOD + D + D + R,
                                                keys::KP6,
                                                keys::gold(keys::KP6),
                                                D + keys::KPPERIOD + D + R,
                                                keys::KP9,
                                                keys::gold(keys::KP6),
                                                keys::gold(keys::KP4),
                                                "Z",
                                                keys::DEL,
                                                keys::DEL,
                                                keys::KPMINUS,
                                                keys::UP + keys::UP + R,
                                                keys::PF4,
                                                keys::gold(keys::KP5) + R + keys::KPPERIOD +
                                                    keys::gold(keys::KP4),
                                                keys::KP6};

TEST(ChangeMemory, EveryFailedAllocationLeavesTextAndScreenConsistent) {
    // How many allocations the script makes without failures.
    long total = 0;
    {
        Script run;
        long start = 0;
        run.at_step = [&](int step) {
            if (step == 0)
                start = mem_calls();
            total = mem_calls() - start;
        };
        std::vector<Step> steps = {{"", nullptr}};
        for (const std::string& k : memory_script)
            steps.push_back({k, nullptr});
        run.go("abc\ndefgh\nij\nklmno\npq\n", steps);
    }
    ASSERT_GT(total, 20);
    for (long k = 1; k <= total; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        Script run;
        long fail_at = -1; // mem_calls() value of the failing allocation
        long before = 0;
        bool failed_here = false;
        run.at_step = [&](int step) {
            long now = mem_calls();
            if (step == 0) {
                mem_fail_nth(k);
                fail_at = now + k;
            } else {
                failed_here = before < fail_at && fail_at <= now;
            }
            before = now;
        };
        std::vector<Step> steps = {{"", nullptr}};
        bool message_seen = false;
        for (const std::string& keys_ : memory_script)
            steps.push_back({keys_, [&] {
                                 if (failed_here) {
                                     message_seen = true;
                                     EXPECT_TRUE(std::string(ctlwin->eob.next != &ctlwin->eob
                                                                 ? line_text(ctlwin->eob.next)
                                                                 : "")
                                                     .rfind("No memory to ", 0) == 0);
                                 }
                             }});
        run.go("abc\ndefgh\nij\nklmno\npq\n", steps);
        EXPECT_TRUE(message_seen);
    }
}

TEST(ChangeMemory, NothingLeaks) {
    long live = 0;
    {
        Session s;
        TempDir dir;
        dir.write("f.txt", "abc\ndefgh\nij\n");
        std::string input;
        for (const std::string& k : memory_script)
            input += k;
        s.keys(input);
        s.run({dir.file("f.txt")});
        editor_globals_clear();
        live = mem_live();
    }
    EXPECT_EQ(live, 0);
}

} // namespace
