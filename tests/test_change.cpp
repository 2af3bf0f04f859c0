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
    int guard = 0;
    for (const Line* l = eob->next; l != eob && guard < 100000; l = l->next, ++guard) {
        ASSERT_EQ(l->next->prev, l) << "broken links";
        if (l == w->cline)
            found = true;
    }
    ASSERT_EQ(eob->next->prev, eob);
    ASSERT_TRUE(found) << "cline is not a Line of the text";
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
    {"DelcAtLineEndJoins",
     "ab\ncd\n",
     R + R,
     keys::KPCOMMA,
     {"abcd"},
     &char_buffer,
     {"", ""},
     0,
     2,
     0,
     2},
    {"UndcSplitsBack",
     "ab\ncd\n",
     R + R + keys::KPCOMMA,
     keys::gold(keys::KPCOMMA),
     {"ab", "cd"},
     &char_buffer,
     {"", ""},
     0,
     2,
     0,
     2},
    {"DellAtStartOfLastLine",
     "ab\ncd\n",
     D,
     keys::PF4,
     {"ab"},
     &line_buffer,
     {"cd", ""},
     1,
     0,
     1,
     0},
    {"DellInsideLastLine",
     "ab\ncd\n",
     D + R,
     keys::PF4,
     {"ab", "c"},
     &line_buffer,
     {"d", ""},
     1,
     1,
     1,
     1},
    {"DelchOnEobAfterLastLine",
     "ab\ncd\n",
     D + D,
     keys::DEL,
     {"ab", "cd"},
     &char_buffer,
     {"", ""},
     1,
     2,
     1,
     2},
    {"DelchOnEobAfterEmptyLastLine",
     "ab\n\n",
     D + D,
     keys::DEL,
     {"ab"},
     &char_buffer,
     {"", ""},
     1,
     0,
     1,
     0},
    {"TypedOnEob", "ab\ncd\n", D + D, "x", {"ab", "cd", "x"}, &typed_buffer, {"x"}, 2, 1, 2, 1},
    {"NewlOnEob", "ab\ncd\n", D + D, "\r", {"ab", "cd", ""}, &break_buffer, {"", ""}, 3, 0, 3, 0},
    {"NewlMidLine", "abcd\n", R + R, "\r", {"ab", "cd"}, &break_buffer, {"", ""}, 1, 0, 1, 0},
    {"OpenlAtLineEnd",
     "ab\ncd\n",
     R + R,
     keys::gold(keys::KP0),
     {"ab", "", "cd"},
     &break_buffer,
     {"", ""},
     0,
     2,
     0,
     2},
    {"PasteTwoLinesIntoShortLine",
     "ab\ncd\nxy\n",
     keys::KPPERIOD + D + R + R + keys::KP6 + D + R,
     keys::gold(keys::KP6),
     {"", "xab", "cdy"},
     &paste_buffer,
     {"ab", "cd"},
     2,
     2,
     2,
     2},
    {"CutEmptyRangeEmptiesBuffer",
     "ab\ncd\n",
     keys::KPPERIOD + R + keys::KP6 + keys::KPPERIOD,
     keys::KP6,
     {"b", "cd"},
     &paste_buffer,
     {},
     0,
     0,
     0,
     0},
    {"ApendContinuesLastLine",
     "ab\ncd\nef\n",
     keys::KPPERIOD + R + keys::KP6 + D + keys::KPPERIOD + D + R,
     keys::KP9,
     {"b", "f"},
     &paste_buffer,
     {"acd", "e"},
     1,
     0,
     1,
     0},
    {"DelwOnEobDeletesNothingButEmpties",
     "ab cd\n",
     keys::KPMINUS + D,
     keys::KPMINUS,
     {"cd"},
     &word_buffer,
     {},
     1,
     0,
     1,
     0},
    {"CutBackwardWithinLine",
     "abcdef\n",
     R + keys::KPPERIOD + R + R + R,
     keys::KP6,
     {"aef"},
     &paste_buffer,
     {"bcd"},
     0,
     1,
     0,
     1},
    {"DellnLineAbove",
     "ab\ncd\nef\n",
     D + D,
     keys::ctrl('U'),
     {"ab", "ef"},
     &line_buffer,
     {"cd", ""},
     1,
     0,
     1,
     0},
    {"DelelKeepsBreak",
     "abcd\nef\n",
     R,
     keys::gold(keys::KP2),
     {"a", "ef"},
     &line_buffer,
     {"bcd"},
     0,
     1,
     0,
     1},
    {"UndlOnEobMakesLastLine",
     "ab\ncd\n",
     D + R + keys::gold(keys::KP2) + D,
     keys::gold(keys::PF4),
     {"ab", "c", "d"},
     &line_buffer,
     {"d"},
     2,
     0,
     2,
     0},
    // The anchor follows its character through a join below it and one above it.
    {"AnchorAfterSpanEnd",
     "abc\ndefg\n",
     D + R + R + R + keys::KPPERIOD + keys::UP,
     keys::KPCOMMA,
     {"abcdefg"},
     &char_buffer,
     {"", ""},
     0,
     3,
     0,
     3,
     6,
     0},
    {"AnchorBeforeBackwardSpan",
     "ab\ncd\n",
     R + keys::KPPERIOD + D + keys::LEFT,
     keys::DEL,
     {"abcd"},
     &char_buffer,
     {"", ""},
     0,
     2,
     0,
     2,
     1,
     0},
    {"AnchorInsideSpanMovesToStart",
     "abc\nde\n",
     R + R + keys::KPPERIOD + keys::LEFT,
     keys::PF4,
     {"ade"},
     &line_buffer,
     {"bc", ""},
     0,
     1,
     0,
     1,
     1,
     0},
    {"AnchorOnEobAfterEobCase",
     "ab\ncd\n",
     D + D + keys::KPPERIOD + keys::UP + R,
     keys::PF4,
     {"ab", "c"},
     &line_buffer,
     {"d", ""},
     1,
     1,
     1,
     1,
     0,
     1},
    {"AnchorBelowInsertFollows",
     "ab\ncd\n",
     D + R + keys::KPPERIOD + keys::UP,
     "\r",
     {"a", "b", "cd"},
     &break_buffer,
     {"", ""},
     1,
     0,
     1,
     0,
     1,
     1},
    {"AnchorOnSplitLowerLine",
     "abcdef\n",
     R + R + R + R + keys::KPPERIOD + keys::LEFT + keys::LEFT + keys::LEFT,
     "\r",
     {"a", "bcdef"},
     &break_buffer,
     {"", ""},
     1,
     0,
     1,
     0,
     3,
     0},
    {"AnchorOnSplitLowerLineCursorStaying",
     "abcdef\n",
     R + R + R + R + keys::KPPERIOD + keys::LEFT + keys::LEFT + keys::LEFT,
     keys::gold(keys::KP0),
     {"a", "bcdef"},
     &break_buffer,
     {"", ""},
     0,
     1,
     0,
     1,
     3,
     1},
    {"AnchorAtInsertPointStaysInFront",
     "abcd\n",
     R + R + keys::KPPERIOD,
     "\r",
     {"ab", "cd"},
     &break_buffer,
     {"", ""},
     1,
     0,
     1,
     0,
     2,
     -1},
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

INSTANTIATE_TEST_SUITE_P(Change, AboveWindow, testing::ValuesIn(option_sets));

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
        JoinBytes{"LowerRowForShortHead",
                  "a\nbcdefgh\nz\n",
                  R,
                  {},
                  {"\x9b"
                   "4ha"},
                  {"bcdefgh"}},
        // Long head, short tail: the upper row stays and the tail is written after it.
        JoinBytes{"UpperRowForShortTail",
                  "abcdef\ngh\nz\n",
                  R + R + R + R + R + R,
                  {},
                  {"gh"},
                  {"\x9b"
                   "1L",
                   "abcdef"}},
        // Without insertion and deletion the head stays and the tail is rewritten.
        JoinBytes{"UpperRowWithoutInsDel",
                  "a\nbcdefgh\nz\n",
                  R,
                  {"-o"},
                  {"bcdefgh"},
                  {"\x9b"
                   "4h",
                   "P"}},
        // An empty head keeps the lower row even without insertion and deletion.
        JoinBytes{"LowerRowForEmptyHead",
                  "\nbcdefgh\nz\n",
                  "",
                  {"-o"},
                  {"\x9b"
                   "1M"},
                  {"bcdefgh"}}),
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
        MemoryCase{"JoinFailsKeepsText",
                   "ab\ncd\n",
                   R + R,
                   keys::KPCOMMA,
                   3,
                   {"ab", "cd"},
                   &char_buffer,
                   {},
                   0,
                   2},
        MemoryCase{"BufferLineFailsKeepsText",
                   "ab\ncd\n",
                   R + R,
                   keys::KPCOMMA,
                   1,
                   {"ab", "cd"},
                   &char_buffer,
                   {},
                   0,
                   2},
        MemoryCase{"ShorteningFailsKeepsText",
                   "abcd\n",
                   R,
                   keys::KPCOMMA,
                   2,
                   {"abcd"},
                   &char_buffer,
                   {},
                   0,
                   1},
        // Typing: the line cannot grow.
        MemoryCase{"TypingFails", "abcd\n", R, "X", 1, {"abcd"}, &typed_buffer, {"X"}, 0, 1},
        // PASTE of three Lines whose second copy fails: the second ends the inserted text.
        MemoryCase{"PasteCopyFailsInsertsWhatWasCopied",
                   "ab\ncd\nefg\nxy\n",
                   cut3,
                   keys::gold(keys::KP6),
                   2,
                   {"g", "xab", "cdy"},
                   &paste_buffer,
                   {"ab", "cd", "ef"},
                   2,
                   2},
        // PASTE whose first copy fails inserts nothing.
        MemoryCase{"PasteFirstCopyFailsInsertsNothing",
                   "ab\ncd\nefg\nxy\n",
                   cut3,
                   keys::gold(keys::KP6),
                   1,
                   {"g", "xy"},
                   &paste_buffer,
                   {"ab", "cd", "ef"},
                   1,
                   1},
        // APEND: the continued last Line cannot be made; the buffer keeps what it had.
        MemoryCase{"ApendFailsKeepsBuffer",
                   "ab\ncd\n",
                   keys::KPPERIOD + R + keys::KP6 + keys::KPPERIOD + R,
                   keys::KP9,
                   1,
                   {"b", "cd"},
                   &paste_buffer,
                   {"a"},
                   0,
                   1}),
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
        span_delete(w, &paste_buffer, -19, 1, 0); // up to index 1 of "l1"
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
        int status = exit_status([&] { span_delete(w, &char_buffer, b.lines, b.idx, 0); });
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
