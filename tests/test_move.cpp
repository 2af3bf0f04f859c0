// Cursor movement driven through the real editor with key bytes: the cursor position, the
// screen (every text row showing its line, the select range highlighted exactly) and, where
// the cost is the point, the bytes sent.
#include <gtest/gtest.h>

#include "edit/edit.h"
#include "support/driver.h"
#include "support/harness.h"
#include "support/window.h"

using namespace edit_test;

namespace {

// Expected results come from two tables and several single scenarios, all checked against a
// terminal image rebuilt from the editor's output. Moves turns a MoveCase into a file, a key
// string and a final position, and Jumps does the same for GOTO answers on both sides of the
// scroll limit. Keys are sent as chunks counted from 1, and a Replay shows the screen as it stood
// after a chosen chunk, so one run can be examined at several points. The remaining tests cover a
// long file, an active select range, a shifted view and lines wider than the screen. One test
// bypasses the keys and calls move_cursor on a window built by hand.
struct MoveCase {
    const char* name;
    std::string content;
    std::string keys;
    int line; // expected cursor line, 0-based; the line count for the end-of-buffer line
    int row;  // expected cursor row
    int col;  // expected cursor column
};

// GoogleTest finds this overload by argument type and uses it when it prints a parameter, so a
// failure shows the case name instead of a dump of the struct. It must stay in the same namespace
// as MoveCase to be found.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Moves : public testing::TestWithParam<MoveCase> {};

// All keys of a case go in as a single chunk, so what is checked is the state after the last key;
// positions passed through on the way are not looked at.
TEST_P(Moves, CursorAndScreen) {
    const MoveCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen = e.drive({c.keys}, 1);
    EXPECT_EQ(screen.vt.cursor_row(), c.row);
    EXPECT_EQ(screen.vt.cursor_col(), c.col);
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(c.content), c.line - c.row));
    EXPECT_TRUE(e.quiet()) << e.message();
}

const std::string kd = keys::DOWN, ku = keys::UP, kr = keys::RIGHT, kl = keys::LEFT;
// The word and line keys follow the current direction, while keol goes forward even after kbckup
// (EolIgnoresDirection). ksect covers 16 lines in the current direction: from index 10 it reaches
// 26, and backward from 59 it reaches 43.
const std::string kword = keys::KP1, keol = keys::KP2, kline = keys::KP0, ksect = keys::KP8;
// These two set a direction that stays in force for the keys after them, so a case writes kbckup
// once and then repeats kword.
const std::string kadvnc = keys::KP4, kbckup = keys::KP5;
// With GOLD in front, the same two keypad keys jump to the end and the start of the text instead
// of setting the direction.
const std::string kbotom = keys::gold(keys::KP4), ktop = keys::gold(keys::KP5);
// Either key moves 20 lines in its own direction. From the top, knexts reaches index 20 on row 15,
// so the window then starts at index 5.
const std::string knexts = keys::NEXT, kprevs = keys::PREV;
const std::string five = "a\nb\nc\nd\ne\n";
// Index n holds the text "line n+1", and the end-of-buffer line has index 100. With that line on
// row 20, the window starts at index 80.
const std::string hundred = numbered(100);

// These texts fit in the window, so line and row agree in every case. Tabs stop at multiples of 8:
// in "a\tb" the tab covers columns 1 to 7, and moving up at column 3 lands on "b" at column 8. In
// "ab \t cd" the second word starts at column 9 for the same reason. Backward, a word move stops
// on the blank before the word: from index 5 of "abc def" it goes to 3, then 0, then the end of
// the line above. GOTO answers below 1 or without a number give the first line, and "  +4x" reads
// as 4, index 3.
INSTANTIATE_TEST_SUITE_P(
    Edges, Moves,
    testing::Values(
        MoveCase{.name = "DownOntoEob", .content = "ab\ncd\n", .keys = kd + kd, .line = 2,
                 .row = 2, .col = 0},
        MoveCase{.name = "DownOnEobStays", .content = "ab\ncd\n", .keys = kd + kd + kd, .line = 2,
                 .row = 2, .col = 0},
        MoveCase{.name = "UpOnFirstLineKeepsColumn", .content = "abcdef\n",
                 .keys = rep(kr, 3) + ku, .line = 0, .row = 0, .col = 3},
        MoveCase{.name = "DownIntoEmptyLine", .content = "0123456789abcdef\n\n0123456789abcdef\n",
                 .keys = rep(kr, 12) + kd, .line = 1, .row = 1, .col = 0},
        MoveCase{.name = "DownAfterEmptyLineForgetsColumn",
                 .content = "0123456789abcdef\n\n0123456789abcdef\n",
                 .keys = rep(kr, 12) + kd + kd, .line = 2, .row = 2, .col = 0},
        MoveCase{.name = "DownOntoLeadingTab", .content = "abcdef\n\tx\n", .keys = rep(kr, 3) + kd,
                 .line = 1, .row = 1, .col = 8},
        MoveCase{.name = "UpFromInsideTabTakesTheCharacterAfter", .content = "a\tb\nabcdef\n",
                 .keys = kd + rep(kr, 3) + ku, .line = 0, .row = 0, .col = 8},
        MoveCase{.name = "RightAtEndOfLastLine", .content = "ab\n", .keys = keol + kr, .line = 1,
                 .row = 1, .col = 0},
        MoveCase{.name = "RightAndEolOnEob", .content = "ab\n", .keys = kd + kr + keol, .line = 1,
                 .row = 1, .col = 0},
        MoveCase{.name = "RightAtEndGoesToNextLine", .content = "ab\ncd\n", .keys = keol + kr,
                 .line = 1, .row = 1, .col = 0},
        MoveCase{.name = "LeftAtStartOfFirstLine", .content = "ab\n", .keys = kl, .line = 0,
                 .row = 0, .col = 0},
        MoveCase{.name = "LeftOnEob", .content = "ab\ncde\n", .keys = kd + kd + kl, .line = 1,
                 .row = 1, .col = 3},
        MoveCase{.name = "LeftInEmptyFile", .content = "", .keys = kl + kr + keol, .line = 0,
                 .row = 0, .col = 0},
        MoveCase{.name = "LeftAtStartGoesToEndOfLineAbove", .content = "abc\nde\n",
                 .keys = kd + kl, .line = 0, .row = 0, .col = 3},
        MoveCase{.name = "EolAtEndGoesToEndOfNext", .content = "ab\ncdef\n", .keys = keol + keol,
                 .line = 1, .row = 1, .col = 4},
        MoveCase{.name = "EolIgnoresDirection", .content = "ab\ncdef\n",
                 .keys = kbckup + keol + keol, .line = 1, .row = 1, .col = 4},
        MoveCase{.name = "WordForwardToNextWord", .content = "abc def\nxy\n", .keys = kword,
                 .line = 0, .row = 0, .col = 4},
        MoveCase{.name = "WordForwardToLineEnd", .content = "abc def\nxy\n", .keys = kword + kword,
                 .line = 0, .row = 0, .col = 7},
        MoveCase{.name = "WordForwardToNextLine", .content = "abc def\nxy\n",
                 .keys = kword + kword + kword, .line = 1, .row = 1, .col = 0},
        MoveCase{.name = "WordForwardOverBlanksAndTabs", .content = "ab \t cd\n", .keys = kword,
                 .line = 0, .row = 0, .col = 9},
        MoveCase{.name = "WordForwardOnEob", .content = "ab\n", .keys = kd + kword, .line = 1,
                 .row = 1, .col = 0},
        MoveCase{.name = "WordBackwardToBlankBeforeWord", .content = "xy\nabc def\n",
                 .keys = kd + rep(kr, 5) + kbckup + kword, .line = 1, .row = 1, .col = 3},
        MoveCase{.name = "WordBackwardToLineStart", .content = "xy\nabc def\n",
                 .keys = kd + rep(kr, 5) + kbckup + kword + kword, .line = 1, .row = 1, .col = 0},
        MoveCase{.name = "WordBackwardToEndOfLineAbove", .content = "xy\nabc def\n",
                 .keys = kd + rep(kr, 5) + kbckup + kword + kword + kword, .line = 0, .row = 0,
                 .col = 2},
        MoveCase{.name = "WordBackwardFromLineEnd", .content = "abc def\n",
                 .keys = keol + kbckup + kword, .line = 0, .row = 0, .col = 3},
        MoveCase{.name = "WordBackwardAtStartOfText", .content = "abc\n", .keys = kbckup + kword,
                 .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "WordBackwardFromEob", .content = "abc\n", .keys = kd + kbckup + kword,
                 .line = 0, .row = 0, .col = 3},
        MoveCase{.name = "AdvanceAfterBackup", .content = "abc def\n",
                 .keys = kbckup + kadvnc + kword, .line = 0, .row = 0, .col = 4},
        MoveCase{.name = "LineForward", .content = "ab\ncd\n", .keys = kr + kline, .line = 1,
                 .row = 1, .col = 0},
        MoveCase{.name = "LineBackwardFromMiddle", .content = "ab\ncd\n",
                 .keys = kd + kr + kbckup + kline, .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "LineBackwardOnFirstLine", .content = "abc\n",
                 .keys = kr + kr + kbckup + kline, .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "SectStopsOnEob", .content = "a\nb\nc\n", .keys = ksect, .line = 3,
                 .row = 3, .col = 0},
        MoveCase{.name = "GotoThree", .content = five, .keys = kd + kd + kd + goto_line("3"),
                 .line = 2, .row = 2, .col = 0},
        MoveCase{.name = "GotoOne", .content = five, .keys = kd + kd + kd + goto_line("1"),
                 .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "GotoZero", .content = five, .keys = kd + kd + kd + goto_line("0"),
                 .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "GotoNegative", .content = five, .keys = kd + kd + kd + goto_line("-4"),
                 .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "GotoPastTheEnd", .content = five, .keys = kd + goto_line("99"),
                 .line = 5, .row = 5, .col = 0},
        MoveCase{.name = "GotoHuge", .content = five, .keys = kd + goto_line("99999999999999"),
                 .line = 5, .row = 5, .col = 0},
        MoveCase{.name = "GotoHugeNegative", .content = five,
                 .keys = kd + kd + goto_line("-99999999999999"), .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "GotoNotANumber", .content = five,
                 .keys = kd + kd + kd + goto_line("abc"), .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "GotoBlanksAndSign", .content = five, .keys = goto_line("  +4x"),
                 .line = 3, .row = 3, .col = 0},
        MoveCase{.name = "GotoFromEob", .content = five, .keys = kbotom + goto_line("2"),
                 .line = 1, .row = 1, .col = 0},
        MoveCase{.name = "GotoCancelled", .content = five,
                 .keys = kd + kd + keys::gold("G") + "4" + keys::PF4, .line = 2, .row = 2,
                 .col = 0}),
    ByName());

// A window of 21 text rows (margins on rows 5 and 15) on a 100-kline file.
INSTANTIATE_TEST_SUITE_P(
    Scrolling, Moves,
    testing::Values(
        MoveCase{.name = "DownToLowerMargin", .content = hundred, .keys = rep(kd, 15), .line = 15,
                 .row = 15, .col = 0},
        MoveCase{.name = "DownPastLowerMarginScrollsOneRow", .content = hundred,
                 .keys = rep(kd, 16), .line = 16, .row = 15, .col = 0},
        MoveCase{.name = "GotoRepaintsAtHalfHeight", .content = hundred, .keys = goto_line("50"),
                 .line = 49, .row = 10, .col = 0},
        MoveCase{.name = "UpToUpperMargin", .content = hundred,
                 .keys = goto_line("50") + rep(ku, 5), .line = 44, .row = 5, .col = 0},
        MoveCase{.name = "UpPastUpperMarginScrollsOneRow", .content = hundred,
                 .keys = goto_line("50") + rep(ku, 6), .line = 43, .row = 5, .col = 0},
        MoveCase{.name = "UpNearTheTopMovesTheCursor", .content = hundred, .keys = rep(kd, 5) + ku,
                 .line = 4, .row = 4, .col = 0},
        MoveCase{.name = "SectScrollsJustEnough", .content = hundred, .keys = rep(kd, 10) + ksect,
                 .line = 26, .row = 15, .col = 0},
        MoveCase{.name = "SectBackward", .content = hundred,
                 .keys = goto_line("60") + kbckup + ksect, .line = 43, .row = 5, .col = 0},
        MoveCase{.name = "BotomRepaintsWithEobOnLastRow", .content = hundred, .keys = kbotom,
                 .line = 100, .row = 20, .col = 0},
        MoveCase{.name = "TopFromEob", .content = hundred, .keys = kbotom + ktop, .line = 0,
                 .row = 0, .col = 0},
        MoveCase{.name = "NextScreen", .content = hundred, .keys = knexts, .line = 20, .row = 15,
                 .col = 0},
        MoveCase{.name = "NextThenPreviousScreen", .content = hundred, .keys = knexts + kprevs,
                 .line = 0, .row = 0, .col = 0},
        MoveCase{.name = "NextScreenNearTheEnd", .content = hundred,
                 .keys = goto_line("95") + knexts, .line = 100, .row = 20, .col = 0},
        MoveCase{.name = "DownAtTheEndDoesNotScrollPastEob", .content = hundred,
                 .keys = goto_line("95") + rep(kd, 10), .line = 100, .row = 20, .col = 0},
        MoveCase{.name = "UpJumpLargerThanWindowRepaints", .content = hundred,
                 .keys = goto_line("90") + goto_line("30"), .line = 29, .row = 10, .col = 0},
        // GOTO finds its line from the nearest of the first line, the cursor and the end.
        MoveCase{.name = "GotoNearTheEndFromTheTop", .content = hundred, .keys = goto_line("97"),
                 .line = 96, .row = 16, .col = 0},
        MoveCase{.name = "GotoNearTheStartFromTheEnd", .content = hundred,
                 .keys = kbotom + goto_line("3"), .line = 2, .row = 2, .col = 0},
        MoveCase{.name = "GotoNearTheCursor", .content = hundred,
                 .keys = goto_line("60") + goto_line("55"), .line = 54, .row = 5, .col = 0},
        MoveCase{.name = "GotoTheLastLineFromNearIt", .content = hundred,
                 .keys = goto_line("98") + goto_line("100"), .line = 99, .row = 19, .col = 0}),
    ByName());

// Jumps to both ends and to a far line of a 100000-line file, then checks the window that results.
// The four strings are four chunks of one run, so each jump starts where the previous one ended.
TEST(LongFile, BotomTopAndGotoReachAnyLine) {
    TempDir dir;
    std::string content = numbered(100000);
    dir.write("big.txt", content);
    auto lines = split_lines(content);
    Driven run = drive({"-p22", "-w80", dir.file("big.txt")},
                       {keys::gold(keys::KP4), keys::gold(keys::KP5), goto_line("70000"),
                        keys::gold(keys::KP4) + keys::UP});
    Replay screen(run);

    // The end-of-buffer line has index 100000 and sits on the last row, so the window starts MAXR
    // lines before it.
    screen.to(1); // BOTOM
    EXPECT_EQ(screen.vt.cursor_row(), MAXR);
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 100000 - MAXR));
    screen.to(2); // TOP
    EXPECT_EQ(screen.vt.cursor_row(), 0);
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 0));
    screen.to(3); // GOTO 70000
    EXPECT_EQ(screen.vt.cursor_row(), 10);
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 69999 - 10));
    // Going up one row from the bottom row stays clear of the upper margin, so the window does not
    // scroll and [EOB] remains visible.
    screen.to(4); // BOTOM, UP: the last line
    EXPECT_EQ(screen.vt.cursor_row(), MAXR - 1);
    EXPECT_EQ(screen.vt.row(MAXR - 1), "line 100000");
    EXPECT_EQ(screen.vt.row(MAXR), "[EOB]");
}

// The cost of leaving a margin by one row: one line deletion or insertion at the top of the
// window, the one line that comes into view, and the cursor put back.
TEST(ScrollCost, OneRowPastAMarginSendsOneLineAndNoRepaint) {
    TempDir dir;
    dir.write("f.txt", numbered(100));
    // The first chunk brings the cursor exactly to the lower margin, row 15, without scrolling.
    // The sixteenth DOWN has a chunk of its own, so its output can be compared byte for byte.
    Driven down = drive({"-p22", "-w80", dir.file("f.txt")}, {rep(keys::DOWN, 15), keys::DOWN});
    EXPECT_EQ(show_bytes(down.chunk(2)), "<CSI>H<CSI>1M<CSI>20Bline 22<CSI>16;1H");

    Driven up = drive({"-p22", "-w80", dir.file("f.txt")}, {goto_line("50") + rep(keys::UP, 5), keys::UP});
    EXPECT_EQ(show_bytes(up.chunk(2)), "<CSI>H<CSI>1Lline 39<CSI>6;1H");
}

// A jump past a margin by k rows scrolls the k rows in while k is at most the window's
// height (maxr, 20 here) and repaints around the cursor beyond it: the rows at k = maxr and
// k = maxr + 1 on both sides pin the rule.
struct Jump {
    const char* name;
    // May be empty, in which case the jump starts from the first line.
    std::string before; // keys before the jump
    std::string line;   // the GOTO answer of the jump
    const char* scroll; // the one scroll sent ("<CSI>20M": 20 rows up); null: a repaint
    int first; // the line on row 0 afterwards, 0-based
    int row;   // the cursor row afterwards
};

// Serves the same purpose as the overload for MoveCase: failures name the jump.
void PrintTo(const Jump& j, std::ostream* os) { *os << j.name; }

class Jumps : public testing::TestWithParam<Jump> {};

// Checks a jump twice: by the bytes it sent, which tell a scroll from a repaint, and by the final
// screen, which would show rows that were scrolled but not filled in.
TEST_P(Jumps, ScrollUpToTheWindowHeightAndRepaintBeyond) {
    const Jump& j = GetParam();
    TempDir dir;
    const std::string content = numbered(100);
    dir.write("f.txt", content);
    // The starting keys are passed as a chunk even when empty, so the jump is chunk 2 in every
    // case.
    Driven run = drive({"-p22", "-w80", dir.file("f.txt")}, {j.before, goto_line(j.line)});
    const std::string sent = show_bytes(run.chunk(2));
    // The erase sequence <CSI>1J is taken as the sign of a repaint. Comparing two conditions
    // covers both directions: it must appear when scroll is null and must be absent otherwise.
    EXPECT_EQ(sent.find("<CSI>1J") != std::string::npos, j.scroll == nullptr) << sent;
    if (j.scroll) {
        // Exactly one match is required, so the 20 rows must move in a single scroll; twenty
        // scrolls of one row would give the same screen but fail here.
        EXPECT_EQ(count_of(sent, j.scroll), 1) << sent;
    }
    Replay screen(run);
    screen.to(2);
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(content), j.first));
    EXPECT_EQ(screen.vt.cursor_row(), j.row);
}

// Down from the top: line 36 stands 35 rows down, 20 past the lower margin (row 15). Up from
// line 50 on row 10: line 25 stands 25 rows up, 20 past the upper margin (row 5).
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Jumps,
    testing::Values(
        Jump{.name = "DownByTheWindowHeightScrolls", .before = "", .line = "36",
             .scroll = "<CSI>20M", .first = 20, .row = 15},
        Jump{.name = "DownByOneMoreRepaints", .before = "", .line = "37", .scroll = nullptr,
             .first = 26, .row = 10},
        Jump{.name = "UpByTheWindowHeightScrolls", .before = goto_line("50"), .line = "25",
             .scroll = "<CSI>20L", .first = 19, .row = 5},
        Jump{.name = "UpByOneMoreRepaints", .before = goto_line("50"), .line = "24",
             .scroll = nullptr, .first = 13, .row = 10}),
    ByName());

TEST(ScrollCost, MovesInsideTheMarginsOnlyPlaceTheCursor) {
    TempDir dir;
    // Both lines have a character at column 4, so the DOWN below needs no change of column.
    dir.write("f.txt", "abc def\nxyz uvw\n");
    Driven run = drive({"-p22", "-w80", dir.file("f.txt")}, {keys::KP1, keys::DOWN, keys::LEFT});
    // The word key goes from column 0 to the "d" of "def" at column 4: one relative move, with no
    // text sent again.
    EXPECT_EQ(show_bytes(run.chunk(1)), "<CSI>4C");
    EXPECT_EQ(show_bytes(run.chunk(2)), "<CSI>1B");
    // One column to the left costs a single backspace byte.
    EXPECT_EQ(show_bytes(run.chunk(3)), "<BS>");
}

// While a select range is active, after every move each visible cell is in reverse video
// exactly when its character lies between the anchor and the cursor. The screen itself tells
// which line every row shows ("line N" or "[EOB]") and where the cursor is.
TEST(SelectHighlight, FollowsEveryMove) {
    TempDir dir;
    const std::string content = numbered(100);
    dir.write("f.txt", content);
    const auto lines = split_lines(content);
    const int anchor_line = 39, anchor_idx = 2;
    const std::string& D = keys::DOWN;
    const std::string& U = keys::UP;
    // The moves build on one another: each starts where the last one stopped, and a direction set
    // by KP5 or KP4 carries over to later entries. They take the cursor to both sides of the
    // anchor, through scrolls and repaints, and near the end also along the anchor's own line, so
    // the range grows, shrinks and changes sides.
    std::vector<std::string> moves = {
        D, keys::RIGHT, keys::KP1, U, U, U, keys::LEFT, keys::KP2, keys::KP8,
        keys::KP5 + keys::KP8, keys::KP8, keys::KP4 + keys::KP1, keys::NEXT, keys::PREV,
        keys::PREV, goto_line("45"), keys::gold(keys::KP4), keys::gold(keys::KP5),
        goto_line("60"), rep(D, 6), rep(U, 12), goto_line("40") + keys::RIGHT + keys::RIGHT,
        keys::LEFT, keys::RIGHT + keys::RIGHT, goto_line("38") + keys::KP2, keys::KP0};
    // The first chunk walks to the anchor and starts the range with KPPERIOD. It is checked like
    // the others: cursor and anchor coincide, so no cell may be in reverse video.
    std::vector<std::string> chunks = {goto_line("40") + keys::RIGHT + keys::RIGHT + keys::KPPERIOD};
    chunks.insert(chunks.end(), moves.begin(), moves.end());
    Driven run = drive({"-p22", "-w80", dir.file("f.txt")}, chunks);
    Replay screen(run);

    // Steps count from 1 to match the replay, while the vector counts from 0, hence step - 1 in
    // the trace.
    for (int step = 1; step <= static_cast<int>(chunks.size()); ++step) {
        screen.to(step);
        SCOPED_TRACE("after chunk " + std::to_string(step) + ": " + show_bytes(chunks[step - 1]));
        int crow = screen.vt.cursor_row();
        std::string here = screen.vt.row(crow);
        int cur = here == "[EOB]" ? 100 : std::stoi(here.substr(5)) - 1;
        // The lines hold no tabs and are shorter than the screen is wide, so the screen column
        // equals the character index.
        int cidx = cur == 100 ? 0 : screen.vt.cursor_col();
        // The text has to be right before the highlight is examined, because the loop below works
        // out which line a row shows from the cursor row alone.
        ASSERT_EQ(screen.text_rows(), window_rows(lines, cur - crow));
        auto before = [](int l1, int i1, int l2, int i2) { return l1 < l2 || (l1 == l2 && i1 < i2); };
        // False when the two positions are equal; start and end below are then the same and the
        // range is empty.
        bool anchor_first = before(anchor_line, anchor_idx, cur, cidx);
        int sl = anchor_first ? anchor_line : cur, si = anchor_first ? anchor_idx : cidx;
        int el = anchor_first ? cur : anchor_line, ei = anchor_first ? cidx : anchor_idx;
        for (int r = 0; r <= MAXR; ++r) {
            int n = cur - crow + r;
            for (int c = 0; c < COLS; ++c) {
                // The test n < 100 must come first, since it keeps lines[n] from being read for
                // the end-of-buffer row. The length test demands that blank cells after the text
                // stay normal even when the range continues on the next line.
                bool in = n < 100 && c < static_cast<int>(lines[n].size()) &&
                          !before(n, c, sl, si) && before(n, c, el, ei);
                // An ASSERT ends the test at the first wrong cell; an EXPECT would report every
                // wrong cell of every step.
                ASSERT_EQ(screen.vt.reverse(r, c), in) << "row " << r << " column " << c;
            }
        }
    }
}

// The cursor is on character 5 when the shift becomes 2, so it must appear at column 5 - 2 = 3,
// still on the "f". On the second line, the end of "xyz" is at display column 3, shown at 3 - 2 =
// 1.
TEST(Shift, ShowsTheTextFromTheShiftAndKeepsTheCursorOnItsCharacter) {
    FileEdit e("abcdefgh\nxyz\n");
    Replay& screen = e.drive({rep(keys::RIGHT, 5) + keys::gold("V") + "2\r", keys::DOWN}, 1);
    EXPECT_EQ(screen.vt.row(0), "cdefgh");
    EXPECT_EQ(screen.vt.row(1), "z");
    EXPECT_EQ(screen.vt.cursor_row(), 0);
    EXPECT_EQ(screen.vt.cursor_col(), 3);
    screen.to(2); // DOWN aims at display column 5, beyond "xyz": its end, shown at column 1
    EXPECT_EQ(screen.vt.cursor_row(), 1);
    EXPECT_EQ(screen.vt.cursor_col(), 1);
}

} // namespace

namespace {

// The highest valid index is the line's length, the position after its last character. The target
// line "de" has length 2, so 3 is the smallest index that must be refused.
TEST(MoveCursorChecks, AnIndexBeyondTheLineIsInternalError53) {
    HandWindow lone;
    lone.insert("abc");
    lone.insert("de");
    Window* w = lone.w;
    // The first text line follows the eob node in the list, so this puts the cursor on "abc" and
    // makes "de" its successor.
    w->cline = w->eob.next;
    // Discards what was output while the window was being set up, so that the comparison below
    // sees nothing but the error message.
    lone.take();
    // The call is expected to end the program with status 3; exit_status hands that status back so
    // that the test can go on to inspect the output and the window.
    int status = exit_status([&] { move_cursor(w, w->cline->next, 1, 3, MoveTo::index); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lone.take(), internal_error_bytes(53));
    // The index has to be checked before the window is changed; a check made after the cursor line
    // was set would fail here.
    EXPECT_EQ(w->cline, w->eob.next) << "nothing moved";
}

// The cursor column is kept saturated at the right edge + 1, so a vertical move from far
// right lands on the character at that column, not at the old index.
TEST(MoveCursorChecks, ColumnSaturatesAtTheRightEdge) {
    // Both lines are wider than the screen, and their different letters show which one received
    // the typed character.
    std::string a(100, 'a'), b(100, 'b');
    FileEdit e(a + "\n" + b + "\n");
    Replay& screen = e.drive({keys::KP2, keys::DOWN, "X", keys::ctrl('Z')}, 1);
    // KP2 puts the cursor at index 100, beyond the visible part, so the terminal cursor stays on
    // the last column.
    EXPECT_EQ(screen.vt.cursor_col(), COLS - 1);
    screen.to(2);
    EXPECT_EQ(screen.vt.cursor_row(), 1);
    EXPECT_EQ(screen.vt.cursor_col(), COLS - 1);
    // The screen cannot tell the positions beyond the edge apart, so the file is read to find
    // where the X went: after 81 characters, with 19 left behind it. Had DOWN kept the old index
    // 100, the X would stand at the end of the line.
    EXPECT_EQ(e.dir.read("f.txt"),
              a + "\n" + std::string(81, 'b') + "X" + std::string(19, 'b') + "\n");
}

} // namespace
