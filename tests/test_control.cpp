// The main loop and the dispatcher, driven end to end with the key bytes of a VT220: what each
// command does to the files, what the screen shows between keys, and how the closing pass of
// EXIT and QUIT ends the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/driver.h"
#include "support/harness.h"

namespace {

using edit_test::count_of;
using edit_test::marked_lines;
using edit_test::numbered_lines;

// EXIT saves every window it can, so a test that ends its script with this key can check the edit
// by reading the file after run().
const std::string EXIT_KEY = keys::ctrl('Z');
const std::string RET = keys::RET;

// ---- Messages between keys ------------------------------------------------------------

TEST(MainLoop, MessageStaysUntilTheNextKeyWhichIsThenCarriedOut) {
    // Keys are only queued here; run() then plays them all. key() gives the position of the first
    // byte it queued, and screen(rows, cols, n) gives the screen as it stood when byte n was about
    // to be read. Every check between keys in these tests rests on that.
    Editor r;
    r.dir.write("a.txt", "abc\n");
    r.key(keys::KP6); // CUT without a select range
    std::size_t z = r.key("z");
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);

    // Before z is read the message of the failed CUT is still up. Rows count from 0, so row 23 is
    // the last of the 24 rows, the control row.
    auto shown = r.screen(24, 80, z);
    EXPECT_EQ(shown->row(23), "Select not active");
    EXPECT_TRUE(shown->bold(23, 0));
    // By the time EXIT is read, z has both cleared the message and been inserted at the start of
    // the text; the key is not swallowed by the message.
    auto after = r.screen(24, 80, end);
    EXPECT_EQ(after->row(23), "");
    EXPECT_EQ(after->row(0), "zabc");
    EXPECT_EQ(r.dir.read("a.txt"), "zabc\n");
}

// ---- The editing commands as the dispatcher wires them ------------------------------

struct EditCase {
    // Printed by PrintTo when the case fails, so it should say what is being tried, not which
    // bytes are sent.
    const char* what;
    std::string start;
    // Queued in order, one entry at a time. The test body adds EXIT, so a case must leave the
    // editor at the text and not inside a prompt.
    std::vector<std::string> keys;
    std::string result;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.what;
}

class EditCommands : public testing::TestWithParam<EditCase> {};

// Compares only the saved file, so a cursor move becomes visible only through a character typed
// after it.
TEST_P(EditCommands, GiveTheText) {
    const EditCase& c = GetParam();
    Editor r;
    r.dir.write("t.txt", c.start);
    for (const std::string& k : c.keys)
        r.key(k);
    r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("t.txt")}), 0);
    EXPECT_EQ(r.dir.read("t.txt"), c.result);
}

using namespace keys;
// Four different letters on two lines: the result shows where each character and each line break
// ended up.
const std::string AB_CD = "ab\ncd\n";

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, EditCommands,
    testing::Values(
        EditCase{"typed characters and Return", AB_CD, {"x", RET, "y"}, "x\nyab\ncd\n"},
        EditCase{"DELCH at the start of the first line", AB_CD, {DEL, "x"}, "xab\ncd\n"},
        EditCase{"DELCH at the start of a line joins it", AB_CD, {DOWN, DEL, "x"}, "abxcd\n"},
        EditCase{"DELCH in a line", AB_CD, {RIGHT, RIGHT, DEL}, "a\ncd\n"},
        EditCase{"DELC at the end of a line joins", AB_CD, {KP2, KPCOMMA}, "abcd\n"},
        EditCase{
            "DELC on the end-of-buffer line", AB_CD, {DOWN, DOWN, KPCOMMA, "x"}, "ab\ncd\nx\n"},
        EditCase{"DELC and UNDC", AB_CD, {KPCOMMA, gold(KPCOMMA), "x"}, "xab\ncd\n"},
        EditCase{"DELLN at the start deletes the line above", AB_CD, {DOWN, ctrl('U')}, "cd\n"},
        EditCase{"DELLN in a line", AB_CD, {DOWN, RIGHT, ctrl('U')}, "ab\nd\n"},
        EditCase{"DELEL at the end of a line", AB_CD, {KP2, gold(KP2), "x"}, "abx\ncd\n"},
        EditCase{"DELEL in a line", AB_CD, {RIGHT, gold(KP2)}, "a\ncd\n"},
        EditCase{"DELL", AB_CD, {PF4}, "cd\n"},
        EditCase{"DELL on the end-of-buffer line", AB_CD, {DOWN, DOWN, PF4, "x"}, "ab\ncd\nx\n"},
        EditCase{"DELL and UNDL", AB_CD, {PF4, gold(PF4), "x"}, "xab\ncd\n"},
        EditCase{"DELW and UNDW", "ab cd\n", {KPMINUS, gold(KPMINUS), "x"}, "xab cd\n"},
        EditCase{"DELW", "ab cd\n", {KPMINUS}, "cd\n"},
        EditCase{"WORD", "ab cd\n", {KP1, "x"}, "ab xcd\n"},
        EditCase{"EOL moves forward also backward", AB_CD, {KP5, KP2, "x"}, "abx\ncd\n"},
        EditCase{"LINE forward", AB_CD, {KP0, "x"}, "ab\nxcd\n"},
        EditCase{"LINE backward from the middle of a line",
                 AB_CD,
                 {DOWN, RIGHT, KP5, KP0, "x"},
                 "xab\ncd\n"},
        EditCase{"LINE after ADVNC", AB_CD, {KP5, KP4, KP0, "x"}, "ab\nxcd\n"},
        EditCase{"RIGHT at the end of a line", AB_CD, {KP2, RIGHT, "x"}, "ab\nxcd\n"},
        EditCase{"LEFT at the start of a line", AB_CD, {DOWN, LEFT, "x"}, "abx\ncd\n"},
        EditCase{"LEFT at the start of the first line", AB_CD, {LEFT, "x"}, "xab\ncd\n"},
        EditCase{"UP and DOWN keep the column",
                 "abc\ndef\n",
                 {RIGHT, RIGHT, DOWN, "x", UP, "y"},
                 "abcy\ndexf\n"},
        EditCase{"OPENL", AB_CD, {gold(KP0), "x"}, "x\nab\ncd\n"},
        EditCase{
            "SELCT and CUT and PASTE", AB_CD, {KPPERIOD, RIGHT, KP6, DOWN, gold(KP6)}, "b\nacd\n"},
        EditCase{"CUT with Remove and PASTE with Insert Here",
                 AB_CD,
                 {SELECT, RIGHT, REMOVE, KP2, INSERT},
                 "ba\ncd\n"},
        EditCase{"APEND adds to the paste buffer",
                 AB_CD,
                 {KPPERIOD, RIGHT, KP6, KPPERIOD, RIGHT, KP9, DOWN, gold(KP6)},
                 "\nabcd\n"},
        EditCase{"RPLCE without a select range pastes",
                 AB_CD,
                 {KPPERIOD, RIGHT, KP6, KP2, gold(KP9)},
                 "ba\ncd\n"},
        EditCase{"RPLCE replaces the select range",
                 AB_CD,
                 {KPPERIOD, RIGHT, KP6, DOWN, KPPERIOD, RIGHT, gold(KP9)},
                 "b\nad\n"},
        EditCase{"RESET without a select range", AB_CD, {gold(KPPERIOD), "x"}, "xab\ncd\n"},
        EditCase{"RESET ends the select range",
                 AB_CD,
                 {KPPERIOD, RIGHT, gold(KPPERIOD), KP6, "x"},
                 "axb\ncd\n"},
        EditCase{"CHGCS", AB_CD, {KPPERIOD, RIGHT, RIGHT, gold(KP1)}, "AB\ncd\n"},
        EditCase{"SECT forward and backward",
                 numbered_lines(40),
                 {KP8, "#", KP8, KP5, KP8, "%"},
                 numbered_lines(16) + "%#17\n" +
                     numbered_lines(40).substr(numbered_lines(17).size())},
        EditCase{"FIND and FNDNX", "ab ab ab ab\n", {FIND, "AB", RET, PF3, "x"}, "ab ab xab ab\n"},
        EditCase{"GOLD PF3 is FIND", "ab\nab\n", {gold(PF3), "ab", RET, "x"}, "ab\nxab\n"},
        EditCase{"FIND backward",
                 "ab\nab\nab\n",
                 {DOWN, DOWN, KP5, FIND, "ab", RET, "x"},
                 "ab\nxab\nab\n"},
        EditCase{"FIND not found keeps the cursor",
                 "ab\ncd\n",
                 {DOWN, FIND, "ab", RET, "x"},
                 "ab\nxcd\n"},
        EditCase{"FIND cancelled drops the search string",
                 "ab\nab\nab\n",
                 {FIND, "ab", RET, FIND, PF4, PF3, "x"},
                 "ab\nxab\nab\n"},
        EditCase{"SUBST", "aAa\nba\n", {gold("S"), "a", RET, "x", RET, "C", RET}, "xxx\nbx\n"},
        EditCase{"ENTER does nothing", AB_CD, {KPENTER, "x"}, "xab\ncd\n"}),
    ByName());

// Each script ends in a select command that does not fit the current state: a second SELCT, or CUT
// and APEND with no range. The command must report that and leave the text alone.
TEST(Dispatcher, SelectMessages) {
    struct Case {
        std::vector<std::string> keys;
        std::string message;
    };
    const Case cases[] = {
        {{KPPERIOD, RIGHT, KPPERIOD}, "Select already active"},
        {{KP6}, "Select not active"},
        {{REMOVE}, "Select not active"},
        {{KP9}, "Select not active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Editor r;
        r.dir.write("a.txt", AB_CD);
        for (const std::string& k : c.keys)
            r.key(k);
        // The position of EXIT is the moment just after the last command of the case, while its
        // message is still on the screen.
        std::size_t next = r.key(EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        EXPECT_EQ(r.screen(24, 80, next)->row(23), c.message);
        EXPECT_EQ(r.dir.read("a.txt"), AB_CD);
    }
}

// A search that fails still leaves its string in force: PF3 looks for zz again and reports the
// same failure, instead of doing nothing as it does when there is no string.
TEST(Dispatcher, SearchStringNotFoundIsShown) {
    Editor r;
    r.dir.write("a.txt", AB_CD);
    r.key(FIND + "zz" + RET);
    std::size_t again = r.key(PF3);
    std::size_t next = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    // The screen before PF3 shows the outcome of FIND, the one before EXIT the outcome of PF3.
    EXPECT_EQ(r.screen(24, 80, again)->row(23), "Search string not found");
    EXPECT_EQ(r.screen(24, 80, next)->row(23), "Search string not found");
}

// Tries PF3 in both states without a search string: before any FIND, and after a FIND cancelled
// with PF4. Neither may send a byte, so no message is expected and no redraw either.
TEST(Dispatcher, FndnxWithoutSearchStringSendsNothing) {
    Editor r;
    r.dir.write("a.txt", AB_CD);
    std::size_t first = r.key(PF3);
    std::size_t find = r.key(FIND + PF4);
    std::size_t second = r.key(PF3);
    std::size_t next = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({"-p24", "-w80", r.file("a.txt")}), 0);
    // The range runs from the second byte of PF3 to the start of the next key, so it holds what
    // the command itself sends. show_bytes keeps control bytes readable if the comparison fails.
    EXPECT_EQ(show_bytes(r.sent(first + 1, find)), "");
    EXPECT_EQ(show_bytes(r.sent(second + 1, next)), "");
    EXPECT_EQ(r.screen(24, 80, next)->row(23), "");
}

// The answer is read as a signed decimal number, of which only the low eight bits count. If they
// are zero, nothing is inserted.
TEST(Dispatcher, SpcinInsertsTheLowEightBitsOfTheCode) {
    struct Case {
        std::string answer;
        std::string result;
    };
    // 321 is 256 + 65 and -191 is -256 + 65, so both give A like 65 itself. 256 leaves zero, as do
    // text without digits and an empty answer. Leading blanks and a plus sign are accepted.
    const Case cases[] = {
        {"65", "Ax\n"}, {"321", "Ax\n"}, {"  +97", "ax\n"}, {"-191", "Ax\n"},
        {"0", "x\n"},   {"256", "x\n"},  {"abc", "x\n"},    {"", "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Editor r;
        r.dir.write("a.txt", "x\n");
        r.key(gold(KP3) + c.answer + RET + EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        EXPECT_EQ(r.dir.read("a.txt"), c.result);
    }
    // PF4 at the prompt drops the digits already typed: with 65 entered, no A may appear.
    Editor cancelled;
    cancelled.dir.write("a.txt", "x\n");
    cancelled.key(gold(KP3) + "65" + PF4 + EXIT_KEY);
    ASSERT_EQ(cancelled.run({cancelled.file("a.txt")}), 0);
    EXPECT_EQ(cancelled.dir.read("a.txt"), "x\n");
}

// ---- Long moves ----------------------------------------------------------------------

TEST(Dispatcher, GotoReachesTheLineOrStopsAtAnEnd) {
    struct Case {
        std::string answer;
        int line; // 1-based line that gets the '#'; 6 = a new last line on the end-of-buffer line
    };
    const Case cases[] = {
        {"1", 1},
        {"0", 1},
        {"-5", 1},
        {"x", 1},
        {"-99999999999999999999", 1},
        {"2", 2},
        {"4", 4},
        {" 5 lines", 5},
        {"6", 6},
        {"7", 6},
        {"2147483647", 6},
        {"99999999999999999999", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Editor r;
        r.dir.write("a.txt", numbered_lines(5));
        r.key(DOWN + DOWN + gold("G") + c.answer + RET + "#" + EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        EXPECT_EQ(r.dir.read("a.txt"), marked_lines(5, c.line));
    }
}

TEST(Dispatcher, GotoCancelledStays) {
    Editor r;
    r.dir.write("a.txt", numbered_lines(5));
    r.key(DOWN + gold("G") + "4" + PF4 + "#" + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "1\n#2\n3\n4\n5\n");
}

TEST(Dispatcher, NextsAndPrevsMoveByMaxr) {
    struct Case {
        std::string rows;
        std::vector<std::string> keys;
        // Line that gets the #, counted from 1; 61 stands for the end-of-buffer line of the
        // 60-line text.
        int line;
    };
    // One window on 24 rows has 23 text rows (maxr 22); on 14 rows 13 (maxr 12).
    const Case cases[] = {
        {"-p24", {NEXT}, 23},
        {"-p24", {NEXT, NEXT}, 45},
        {"-p24", {NEXT, NEXT, PREV}, 23},
        {"-p24", {NEXT, NEXT, NEXT}, 61}, // past the end: the end-of-buffer line
        {"-p24", {PREV}, 1},
        {"-p14", {NEXT, NEXT}, 25},
        {"-p14", {NEXT, NEXT, NEXT, PREV}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows + " " + std::to_string(c.keys.size()));
        Editor r;
        r.dir.write("a.txt", numbered_lines(60));
        for (const std::string& k : c.keys)
            r.key(k);
        // The mark is typed at the start of the line, since the moves begin in column 0 and the
        // lines are searched for it by marked_lines.
        r.key("#" + EXIT_KEY);
        ASSERT_EQ(r.run({c.rows, r.file("a.txt")}), 0);
        EXPECT_EQ(r.dir.read("a.txt"), marked_lines(60, c.line));
    }
}

// BOTTOM goes to the end-of-buffer line, where typing # makes a new last line; TOP then has to
// come back over all 40000 lines to put % before the first.
TEST(Dispatcher, BottomAndTopReachTheEndsOfALongFile) {
    Editor r;
    const std::string text = numbered_lines(40000);
    r.dir.write("a.txt", text);
    r.key(gold(KP4) + "#" + gold(KP5) + "%" + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    const std::string got = r.dir.read("a.txt");
    EXPECT_EQ(got.substr(0, 3), "%1\n");
    // The expected tail is 9 characters long: a line break, the five digits of 40000, a line
    // break, # and a line break.
    EXPECT_EQ(got.substr(got.size() - 9), "\n40000\n#\n");
    EXPECT_TRUE(got == "%" + text + "#\n"); // (not printed: 40000 lines)
}

// One window on 24 rows has its text on rows 0 to 22. After BOTTOM the last of these holds the
// end-of-buffer line and the cursor, and the final text line is right above it.
TEST(Dispatcher, BottomShowsTheEndOfBufferLineOnTheLastTextRow) {
    Editor r;
    r.dir.write("a.txt", numbered_lines(40000));
    r.key(gold(KP4));
    std::size_t next = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    auto v = r.screen(24, 80, next);
    EXPECT_EQ(v->row(22), "[EOB]");
    EXPECT_EQ(v->row(21), "40000");
    EXPECT_EQ(v->cursor_row(), 22);
}

// ---- Window commands -------------------------------------------------------------------

TEST(Dispatcher, ShiftShowsTheTextFromTheColumn) {
    // Each position returned below is the start of a command, so the screen taken there shows the
    // effect of the command before it.
    Editor r;
    r.dir.write("a.txt", "0123456789abcdefghij\n");
    std::size_t shifted = r.key(gold("V") + "10" + RET);
    // The position is stored over the first one on purpose: the shift by 10 is visible only when
    // the second command is about to be read.
    shifted = r.key(gold("V") + "99999999999" + RET);
    std::size_t huge = r.key(gold("V") + "-99999999999" + RET);
    std::size_t back = r.key(gold("V") + "0" + RET);
    std::size_t end = r.key("x" + EXIT_KEY);
    ASSERT_EQ(r.run({"-p24", "-w80", r.file("a.txt")}), 0);
    EXPECT_EQ(r.screen(24, 80, shifted)->row(0), "abcdefghij");
    // 99999999999 does not fit in 32 bits. It must act as a shift far past the end of the line,
    // which leaves the row empty, and not wrap to a small column.
    EXPECT_EQ(r.screen(24, 80, huge)->row(0), "");
    // This is before x is typed. After the huge negative shift and the shift to 0 the line is
    // shown from its first character again.
    EXPECT_EQ(r.screen(24, 80, end)->row(0), "0123456789abcdefghij");
    (void)back;
    EXPECT_EQ(r.dir.read("a.txt"), "x0123456789abcdefghij\n");
}

// Takes the screen as it was before Ctrl-R, writes rubbish over it behind the editor's back, and
// then feeds only what Ctrl-R sent. The screen can match again only if that output repaints the
// damaged rows of both windows.
TEST(Dispatcher, RefreshRepaintsEveryWindow) {
    Editor r;
    r.dir.write("a.txt", "alpha\n");
    r.dir.write("b.txt", "beta\n");
    std::size_t refresh = r.key(ctrl('R'));
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({"-p24", "-w80", r.file("a.txt"), r.file("b.txt")}), 0);
    VtScreen v(24, 80);
    v.feed(r.output_before(refresh));
    std::vector<std::string> good = v.rows();
    // Damage the text rows only: the status lines are written by a new layout, not by RFRSH.
    v.feed("\x1b[3;1Hjunk\x1b[14;2Hmore");
    // The junk stands on row 2, in the upper window, and on row 13, in the lower one (escape
    // sequences count rows from 1), so a refresh of the current window alone would not be enough.
    v.feed(r.sent(refresh, end));
    EXPECT_EQ(v.rows(), good);
    // The file named last is the current one and has the upper window.
    EXPECT_EQ(good[0], "beta");
    EXPECT_EQ(good[12], "alpha");
}

// With two windows the ring closes after two steps: from b.txt to a.txt, where 1 is typed, and
// back to b.txt, where 2 is typed.
TEST(Dispatcher, NextwMakesTheNextWindowCurrent) {
    Editor r;
    r.dir.write("a.txt", "alpha\n");
    r.dir.write("b.txt", "beta\n");
    std::size_t typed = r.key(gold("N") + "1");
    typed = r.key(gold("N") + "2");
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt"), r.file("b.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "1alpha\n");
    EXPECT_EQ(r.dir.read("b.txt"), "2beta\n");
    auto v = r.screen(24, 80, end);
    EXPECT_EQ(v->row(0), "2beta"); // both were on the screen: no new layout
    EXPECT_EQ(v->row(12), "1alpha");
    (void)typed;
}

// The new window becomes current as well, since the z typed right after the file name goes into
// b.txt. Its status line is on row 11, with the older window below it.
TEST(Dispatcher, OpenwOpensAWindowAtTheTop) {
    Editor r;
    r.dir.write("a.txt", "alpha\n");
    r.dir.write("b.txt", "beta\n");
    r.key(gold("O") + r.file("b.txt") + RET + "z");
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    auto v = r.screen(24, 80, end);
    EXPECT_EQ(v->row(0), "zbeta");
    EXPECT_EQ(v->row(11), r.file("b.txt"));
    EXPECT_EQ(v->row(12), "alpha");
    EXPECT_EQ(r.dir.read("b.txt"), "zbeta\n");
    EXPECT_EQ(r.dir.read("a.txt"), "alpha\n");
}

TEST(Dispatcher, OpenwCancelledOpensNothing) {
    Editor r;
    r.dir.write("a.txt", "alpha\n");
    // Ctrl-U at the prompt cancels the whole command, not only the name typed so far; the EXIT
    // that follows is read as a command again.
    std::size_t end = r.key(gold("O") + "b.txt" + ctrl('U') + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    EXPECT_EQ(r.screen(24, 80, end)->row(0), "alpha");
    EXPECT_EQ(r.screen(24, 80, end)->row(1), "[EOB]");
    EXPECT_FALSE(r.dir.exists("b.txt"));
}

// The file goes in above the cursor line and the cursor stays with its own line: it was on 2,
// which moves from row 1 to row 3, and x is typed there.
TEST(Dispatcher, IncldReadsAFileBeforeTheCursorLine) {
    Editor r;
    r.dir.write("a.txt", "1\n2\n3\n");
    r.dir.write("inc.txt", "I1\nI2\n");
    r.key(DOWN + gold("I") + r.file("inc.txt") + RET + "x");
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    auto v = r.screen(24, 80, end);
    EXPECT_EQ(v->row(0), "1");
    EXPECT_EQ(v->row(1), "I1");
    EXPECT_EQ(v->row(3), "x2");
    EXPECT_EQ(r.dir.read("a.txt"), "1\nI1\nI2\nx2\n3\n");
}

TEST(Dispatcher, IncldOfAMissingFileSaysSoWithTheNameCut) {
    Editor r;
    r.dir.write("a.txt", "1\n");
    // 53 characters: 13 for the folder part and 40 times n. The message keeps the first 32, that
    // is the folder part and 19 of the n.
    const std::string name = "/nonexistent/" + std::string(40, 'n');
    r.key(gold("I") + name + RET);
    std::size_t next = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({"-w132", r.file("a.txt")}), 0);
    EXPECT_EQ(r.screen(24, 132, next)->row(23), "Error opening " + name.substr(0, 32));
    EXPECT_EQ(r.dir.read("a.txt"), "1\n");
}

// The included lines come between a select anchor above the cursor and the cursor line;
// the range must still start at the anchor's character.
TEST(Dispatcher, IncldKeepsTheSelectRangeOnItsText) {
    Editor r;
    r.dir.write("a.txt", "1\n2\n3\n");
    r.dir.write("inc.txt", "I1\nI2\n");
    r.key(KPPERIOD + DOWN + gold("I") + r.file("inc.txt") + RET + KP6 + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "2\n3\n");
}

// ---- Ending the run ----------------------------------------------------------------------

TEST(MainLoop, ExitWritesEveryWindowInRingOrderAndEnds) {
    Editor r;
    r.dir.write("a.txt", "A\n");
    r.dir.write("b.txt", "B\n");
    r.dir.write("c.txt", "C\n");
    // The keys after EXIT must never be read; input_exhausted() at the end checks that they are
    // still waiting.
    r.key("z" + EXIT_KEY + "more keys");
    ASSERT_EQ(r.run({r.file("a.txt"), r.file("b.txt"), r.file("c.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "A\n");
    EXPECT_EQ(r.dir.read("b.txt"), "B\n");
    EXPECT_EQ(r.dir.read("c.txt"), "zC\n");
    // Only c.txt was changed, yet each file gets its backup: EXIT writes unchanged windows too.
    for (const char* bu : {"a.Bu", "b.Bu", "c.Bu"})
        EXPECT_TRUE(r.dir.exists(bu)) << bu;
    // c is current: the pass starts after it, at a, and ends with c.
    std::size_t a = r.s.output.find(r.file("a.txt") + "  1 lines");
    std::size_t b = r.s.output.find(r.file("b.txt") + "  1 lines");
    std::size_t c = r.s.output.find(r.file("c.txt") + "  1 lines");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The last message stays: the terminal reset follows it directly.
    std::size_t reset = r.s.output.rfind("\x1b>");
    ASSERT_NE(reset, std::string::npos);
    // Plays the output up to the last terminal reset into a fresh screen, which gives what the
    // user is left looking at.
    VtScreen v(24, 80);
    v.feed(r.s.output.substr(0, reset));
    EXPECT_EQ(v.row(23), r.file("c.txt") + "  1 lines");
    // False means that some of "more keys" was left over, so the run ended at EXIT itself and not
    // because the input ran out.
    EXPECT_FALSE(r.s.input_exhausted());
}

TEST(MainLoop, ExitRetriesAnUnwritableFileOnceAndKeepsItAlone) {
    struct Case {
        bool unwritable_current;
        // How often the error message must appear in the whole output, counting the repeat after
        // the layout.
        int errors;
    };
    // Not current: tried in the pass and once more after the current window closed.
    // Current: the pass ends with it. Either way the last report is shown once more after
    // the layout, whose status line shares the control row, so that it stays in sight.
    for (const Case& c : {Case{false, 3}, Case{true, 2}}) {
        SCOPED_TRACE(c.unwritable_current ? "current" : "not current");
        Editor r;
        r.dir.write("b.txt", "B\n");
        r.dir.write("c.txt", "C\n");
        // The folder "missing" does not exist, so the file can neither be read at the start nor
        // created when it is saved.
        const std::string lost = r.file("missing/x.txt");
        // The ring follows the order of the arguments and the last one is current. Here the lost
        // file is not current; the other case puts it last.
        std::vector<std::string> args = {lost, r.file("b.txt"), r.file("c.txt")};
        if (c.unwritable_current)
            args = {r.file("b.txt"), r.file("c.txt"), lost};
        r.key("y" + RET); // "Error opening ... - proceed? "
        if (!c.unwritable_current)
            r.key(gold("N") + gold("N")); // from c past x to b; x stays unvisited
        r.key("k" + EXIT_KEY);
        // The first key read after EXIT has failed to close the last window, so its position shows
        // the screen that EXIT left behind.
        std::size_t alone = r.key("w");
        // The remaining window can never be written, so the run has to end through QUIT.
        r.key(gold("Q") + "y" + RET);
        ASSERT_EQ(r.run(args), 0);
        // Not current: with b.txt current the pass takes c, the lost file, then b; that gives one
        // error, the second try another and the repeat after the layout the third. Current: one
        // failed try and one repeat.
        EXPECT_EQ(count_of(r.s.output, "Error opening output file " + lost), c.errors);
        // The k went into whichever window was current, so b.txt has it only when the lost file
        // was not current.
        EXPECT_EQ(r.dir.read("b.txt"), c.unwritable_current ? "B\n" : "kB\n");
        EXPECT_EQ(r.dir.read("c.txt"), "C\n");
        EXPECT_TRUE(r.dir.exists("b.Bu"));
        EXPECT_TRUE(r.dir.exists("c.Bu"));
        // All 24 rows are compared, so that no remains of the closed windows or their status lines
        // can go unnoticed.
        std::vector<std::string> want(24, "");
        want[0] = c.unwritable_current ? "k" : "[EOB]";
        want[1] = c.unwritable_current ? "[EOB]" : "";
        want[23] = "Error opening output file " + lost;
        EXPECT_EQ(r.screen(24, 80, alone)->rows(), want);
        // Typing goes into it: it is current.
        auto typed = r.screen(24, 80, alone + 1);
        // One byte later the w has been carried out. The k before it shows that the unsaved text
        // outlived the failed EXIT.
        EXPECT_EQ(typed->row(0), c.unwritable_current ? "kw" : "w");
        EXPECT_EQ(typed->row(1), "[EOB]");
    }
}

// An answer that is neither yes nor no, here x, must bring the question back and not count as
// either. The second answer ends the run with the file untouched, and "more" stays unread.
TEST(MainLoop, QuitAskedAgainUntilAnswered) {
    Editor r;
    r.dir.write("a.txt", "A\n");
    r.key("z" + gold("Q") + "x" + RET);
    std::size_t again = r.key("y" + RET);
    r.key("more");
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    EXPECT_EQ(r.screen(24, 80, again)->row(23), "Really quit?"); // trailing blank trimmed
    EXPECT_EQ(r.dir.read("a.txt"), "A\n");
    EXPECT_FALSE(r.dir.exists("a.Bu"));
    EXPECT_FALSE(r.s.input_exhausted());
}

// Both windows hold a typed z when QUIT comes, so a window that was saved by mistake would show in
// its file or by its backup. Also covers F6 as the key for QUIT and a capital Y as the answer.
TEST(MainLoop, QuitClosesEveryWindowWithoutWriting) {
    Editor r;
    r.dir.write("a.txt", "A\n");
    r.dir.write("b.txt", "B\n");
    r.key("z" + gold("N") + "z" + F6 + "Y" + RET);
    ASSERT_EQ(r.run({r.file("a.txt"), r.file("b.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "A\n");
    EXPECT_EQ(r.dir.read("b.txt"), "B\n");
    EXPECT_FALSE(r.dir.exists("a.Bu"));
    EXPECT_FALSE(r.dir.exists("b.Bu"));
}

TEST(MainLoop, ClosingTheOnlyWindowEndsTheRun) {
    struct Case {
        std::string keys;
        std::string result;
        // Whether the file was written: a save leaves a.Bu behind, closing without a save does
        // not.
        bool backup;
    };
    const Case cases[] = {
        {gold("C"), "zA\n", true},             // EXITW
        {gold("A") + "y" + RET, "A\n", false}, // QUITW
        {gold("E"), "zA\n", true},             // EXIT through GOLD E
        {F10, "zA\n", true},                   // EXIT through F10
        {ctrl('D'), "zA\n", true},             // EXIT through Ctrl-D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show_bytes(c.keys));
        Editor r;
        r.dir.write("a.txt", "A\n");
        // The z makes a save visible in the file, and "left over" shows through input_exhausted()
        // that nothing is read once the last window has gone.
        r.key("z" + c.keys + "left over");
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        EXPECT_EQ(r.dir.read("a.txt"), c.result);
        EXPECT_EQ(r.dir.exists("a.Bu"), c.backup);
        EXPECT_FALSE(r.s.input_exhausted());
    }
}

TEST(MainLoop, ClosingOneOfTwoWindowsLaysTheOtherOut) {
    struct Case {
        std::string keys;
        std::string b;
        bool saved; // the line count of the save stays on the control row after the layout
    };
    for (const Case& c :
         {Case{gold("C"), "zB\n", true}, Case{gold("A") + "y" + RET, "B\n", false}}) {
        SCOPED_TRACE(show_bytes(c.keys));
        Editor r;
        r.dir.write("a.txt", "A\n");
        r.dir.write("b.txt", "B\n");
        r.key("z" + c.keys);
        // Position of the first key after the window closed, so the screen there is the new
        // layout. The q must go into a.txt, which is now current.
        std::size_t laid_out = r.key("q" + EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt"), r.file("b.txt")}), 0);
        EXPECT_EQ(r.dir.read("b.txt"), c.b);
        EXPECT_EQ(r.dir.read("a.txt"), "qA\n");
        auto v = r.screen(24, 80, laid_out);
        EXPECT_EQ(v->row(0), "A");
        EXPECT_EQ(v->row(1), "[EOB]");
        // The remaining window's status line falls on the control row. After EXITW the message of
        // the save is shown over it; after QUITW there is no message and the file name is seen.
        EXPECT_EQ(v->row(23), c.saved ? r.file("b.txt") + "  1 lines" : r.file("a.txt"));
    }
}

// After the answer n the window is still there and still current: the z is typed into it and EXIT
// saves it.
TEST(MainLoop, QuitwAnsweredNoKeepsTheWindow) {
    Editor r;
    r.dir.write("a.txt", "A\n");
    r.key(gold("A") + "n" + RET + "z" + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    EXPECT_EQ(r.dir.read("a.txt"), "zA\n");
}

TEST(MainLoop, ExitwOfAnUnwritableFileKeepsItsWindow) {
    Editor r;
    const std::string lost = r.file("missing/x.txt");
    // The y answers the question asked at the start because the file cannot be opened. Then k is
    // typed and EXITW tries to save.
    r.key("y" + RET + "k" + gold("C"));
    std::size_t end = r.key("w" + gold("Q") + "y" + RET);
    ASSERT_EQ(r.run({lost}), 0);
    // Reported, and shown again after the layout so that its status line does not hide it.
    EXPECT_EQ(count_of(r.s.output, "Error opening output file " + lost), 2);
    EXPECT_EQ(r.screen(24, 80, end)->row(23), "Error opening output file " + lost);
    // The window was laid out again with its text: w is added after the k typed before the failed
    // save.
    EXPECT_EQ(r.screen(24, 80, end + 1)->row(0), "kw");
}

// A byte from 0x80 up that begins no key sequence is a character, whatever command has its
// code: EXIT (0xA9), DELC (0x8D), a byte above every command (0xBA) and 0xFF are all inserted.
TEST(Dispatcher, HighBytesAreTextNeverCommands) {
    Editor r;
    r.dir.write("a.txt", "A\n");
    // Any of these bytes taken as a command would change the result: EXIT would end the run before
    // the rest was read, and DELC would remove a character.
    r.key("\xa9\x8d\x8d\xba\xff" + EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    // The literal is split because a hex escape takes every hex digit that follows; joined, A
    // would become part of \xff.
    EXPECT_EQ(r.dir.read("a.txt"), "\xa9\x8d\x8d\xba\xff" "A\n");
    // All input was read up to the final EXIT, so the 0xA9 at the front did not end the run early.
    EXPECT_TRUE(r.s.input_exhausted());
}

// Guards against output that depends on anything but the keys and the files, such as uninitialised
// memory or the time.
TEST(MainLoop, TheSameScriptTwiceGivesTheSameBytes) {
    std::string first;
    for (int round = 0; round < 2; round++) {
        Editor r;
        r.dir.write("a.txt", "abc\ndef\n");
        r.key(DOWN + "x" + FIND + "b" + RET + PF4 + gold("G") + "2" + RET + EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        // The folder's name differs between the runs.
        std::string out = r.s.output;
        // Replaces every occurrence, searching from the start each time. The loop ends because the
        // inserted DIR cannot contain the folder's path.
        for (std::size_t p; (p = out.find(r.dir.path())) != std::string::npos;)
            out.replace(p, r.dir.path().size(), "DIR");
        if (round == 0)
            first = out;
        else
            EXPECT_EQ(show_bytes(out), show_bytes(first));
    }
}

// ---- HELP and WHERE ---------------------------------------------------------------------

// Every cell of the screen: its character and attributes, and the cursor.
std::vector<std::string> whole_screen(const VtScreen& v) {
    // Returns one string for each row and a last one for the cursor, so two screens can be
    // compared with EXPECT_EQ and a difference is printed as readable text.
    std::vector<std::string> out;
    for (int r = 0; r < v.nrows(); r++) {
        // The text comes first, then a bar, then one letter for each cell: X bold and reverse, b
        // bold, r reverse, and a dot for neither. Rows with equal text still differ if, say, a
        // select range is highlighted on only one of them.
        std::string row = v.row(r) + "|";
        for (const VtScreen::Cell& c : v.cells(r))
            row += c.bold ? (c.reverse ? 'X' : 'b') : (c.reverse ? 'r' : '.');
        out.push_back(row);
    }
    std::string cursor = "cursor ";
    cursor.append(std::to_string(v.cursor_row())).append(",").append(std::to_string(v.cursor_col()));
    out.push_back(cursor);
    return out;
}

// HELP fills the text area with the keypad card; the key after it is not carried out and
// the screen comes back exactly as it was: both windows, their status lines, a select range,
// a cursor away from the middle row, the rows under the last window.
TEST(Help, ShowsTheCardUntilAKeyAndThenTheScreenAsItWas) {
    Editor r;
    r.dir.write("a.txt", numbered_lines(40, "a"));
    r.dir.write("b.txt", numbered_lines(3, "b"));
    // Moves down three lines, starts a select range there and extends it by a line and a
    // character, so that the screen to be restored has a highlight and a cursor that is not in its
    // starting place.
    r.key(keys::DOWN + keys::DOWN + keys::DOWN + keys::KPPERIOD + keys::DOWN + keys::RIGHT);
    std::size_t help = r.key(keys::PF2);
    std::size_t any = r.key("z");
    std::size_t after = r.key(keys::DOWN);
    std::size_t end = r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("b.txt"), r.file("a.txt")}), 0);
    // The z is about to be read, so the card is still up.
    auto card = r.screen(24, 80, any);
    EXPECT_EQ(card->row(0), "+---------+---------+---------+---------+   GOLD letters:");
    EXPECT_EQ(card->row(1).substr(0, 41), "|   PF1   |   PF2   |   PF3   |   PF4   |");
    EXPECT_EQ(card->row(2).substr(0, 41), "|   GOLD  |   HELP  |  FNDNX  |   DELL  |");
    std::string list;
    // Collects what stands to the right of the keypad, from column 44 on. The minimum is needed
    // because row() drops trailing blanks and substr throws if it starts past the end of a shorter
    // row.
    for (int row = 0; row < 21; row++)
        list += card->row(row).substr(std::min<std::size_t>(card->row(row).size(), 44)) + "\n";
    for (const char* entry : {"GOLD L WHERE", "GOLD R REDO", "GOLD U UNDO", "Ctrl-Z EXIT"})
        EXPECT_NE(list.find(entry), std::string::npos) << entry << " in\n" << list;
    EXPECT_EQ(card->row(22), "Press any key to go back to the text.");
    EXPECT_EQ(card->row(23), r.screen(24, 80, help)->row(23)) << "the control row is left alone";
    // The screen after z closed the card must equal the one before PF2 in text, attributes and
    // cursor.
    EXPECT_EQ(whole_screen(*r.screen(24, 80, after)), whole_screen(*r.screen(24, 80, help)));
    EXPECT_EQ(r.dir.read("a.txt"), numbered_lines(40, "a")) << "the key after HELP is not typed";
    (void)end;
}

// The card shows what the keys do now: a key defined with DEFIN shows its recording.
TEST(Help, TheCardShowsAKeyAsDefined) {
    Editor r;
    r.dir.write("a.txt", "abc\n");
    std::size_t before = r.key(keys::PF2);
    r.key("z");
    // The recording stands between the two presses of PF3: the text ab and GOLD U. The card then
    // labels the key "ab UNDO".
    r.key(keys::ctrl('K') + keys::PF3 + "ab" + keys::gold("U") + keys::PF3);
    std::size_t defined = r.key(keys::PF2);
    std::size_t any = r.key("z");
    r.key(EXIT_KEY);
    ASSERT_EQ(r.run({r.file("a.txt")}), 0);
    // PF2 is several bytes long; adding its size gives the position of the first z, when the card
    // is up and PF3 still has its built-in meaning.
    EXPECT_NE(r.screen(24, 80, before + keys::PF2.size())->row(2).find("|  FNDNX  |"),
              std::string::npos);
    EXPECT_NE(r.screen(24, 80, any)->row(2).find("| ab UNDO |"), std::string::npos)
        << r.screen(24, 80, any)->row(2);
    (void)defined;
}

// A run on b.txt and a.txt in `dir` on a terminal of size `start` that goes through `sizes`
// just before key byte `at` is read: the whole screen, as an
// emulator that follows the sizes shows it, each time a key byte is about to be read.
std::vector<std::vector<std::string>> screens_of(const TempDir& dir, const std::string& keys,
                                                 std::size_t at, std::vector<ConsoleSize> sizes,
                                                 ConsoleSize start = {24, 80}) {
    Session s;
    s.keys(keys);
    // Must be in place before run(), so that the editor finds the same size as the emulator was
    // made with.
    size_set_sources([start] { return start; }, [] { return ConsoleSize{}; });
    VtScreen vt(start.rows, start.cols);
    // Number of output bytes the emulator has already had, so that each call feeds it only what is
    // new.
    std::size_t fed = 0;
    bool resized = false;
    std::vector<std::vector<std::string>> shown;
    // Called each time a key byte is about to be read. It refers to locals of this function, which
    // is sound because run() returns before they go out of scope.
    s.on_read = [&] {
        vt.feed(std::string_view(s.output).substr(fed));
        fed = s.output.size();
        // The number of bytes read so far is also the index of the byte about to be read.
        const auto n = static_cast<std::size_t>(s.bytes_read());
        // The flag is needed because the call comes again for the same byte after the change of
        // size; without it the change would be made over and over and the byte never read.
        if (n == at && !sizes.empty() && !resized) {
            resized = true;
            // The emulator goes through every size in turn, while the editor is told only of the
            // last one, as happens when two changes come before it can look.
            for (ConsoleSize size : sizes)
                vt.resize(size.rows, size.cols);
            // Copied into the new size source, which is still called after this callback has
            // returned; a reference to it would dangle.
            const ConsoleSize last = sizes.back();
            size_set_sources([last] { return last; }, [] { return ConsoleSize{}; });
            resize_note(); // the editor draws for the last size and asks for byte `at` again
            return;
        }
        // Keeps shown[n] the screen before byte n, with one entry for each byte even if the call
        // is repeated. At the change of size nothing is stored in the first call, so the entry is
        // the screen drawn for the new size.
        if (shown.size() == n)
            shown.push_back(whole_screen(vt));
    };
    // The file named last, a.txt, is current. No size option is given, so the sizes come from the
    // sources set above.
    EXPECT_EQ(s.run({dir.file("b.txt"), dir.file("a.txt")}), 0);
    return shown;
}

// A change of size while the card waits draws the card again at the new size, as HELP shows
// it there; the next key still only closes it, and the screen is then the one the same change
// of size shows without HELP.
TEST(Help, AChangeOfSizeDrawsTheCardAgainAtTheNewSize) {
    struct Case {
        const char* what;
        // Sizes passed through before the key is read; only the last one is what the editor draws
        // for.
        std::vector<ConsoleSize> sizes;
    };
    const Case cases[] = {
        {"wider and taller, the GOLD letters beside", {{30, 100}}},
        {"too small for the whole card", {{12, 40}}},
        {"two changes before the key", {{12, 40}, {40, 132}}},
    };
    TempDir dir;
    dir.write("a.txt", numbered_lines(40, "a"));
    dir.write("b.txt", numbered_lines(3, "b"));
    const std::string before =
        keys::DOWN + keys::DOWN + keys::DOWN + keys::KPPERIOD + keys::DOWN + keys::RIGHT;
    const std::size_t any = before.size() + keys::PF2.size(); // the key that closes the card
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The change of size comes while the card waits for z.
        auto with_help =
            screens_of(dir, before + keys::PF2 + "z" + keys::DOWN + EXIT_KEY, any, c.sizes);
        // No change here: the run starts at the final size, so HELP draws its card there directly
        // and gives the screen to compare with.
        auto fresh = screens_of(dir, before + keys::PF2 + "z" + EXIT_KEY, 0, {}, c.sizes.back());
        // The same change of size at the same point of the text, but with no card up; this gives
        // the screens expected once the card has closed.
        auto without = screens_of(dir, before + keys::DOWN + EXIT_KEY, before.size(), c.sizes);
        // A run that ended early would give fewer screens. These checks stop the case before the
        // comparisons index past the end.
        ASSERT_GT(with_help.size(), any + 2);
        ASSERT_GT(fresh.size(), any);
        ASSERT_GT(without.size(), before.size() + 1);
        EXPECT_EQ(with_help[any], fresh[any]) << "the card as HELP shows it at the new size";
        // z is a single byte, so DOWN starts at any + 1 in the run with HELP and at before.size()
        // in the run without it.
        EXPECT_EQ(with_help[any + 1], without[before.size()]) << "closed: the text at the new size";
        EXPECT_EQ(with_help[any + 2], without[before.size() + 1]) << "and the next key as without HELP";
    }
    EXPECT_EQ(dir.read("a.txt"), numbered_lines(40, "a")) << "the key after HELP is not typed";
}

// WHERE (GOLD L): the cursor's line, the lines of the text and the display column.
TEST(Where, SaysTheLineTheLineCountAndTheColumn) {
    struct Case {
        const char* what;
        std::string keys;
        std::string message;
    };
    // The tab case passes x and the tab, which runs to the next stop of eight, so the cursor is in
    // column 9. The control character takes two columns, and with the x after it the end of that
    // line is column 4. On the end-of-buffer line the number is one more than the count, hence 6
    // of 5.
    const Case cases[] = {
        {"the first line", "", "Line 1 of 5, column 1"},
        {"after a tab in a middle line", keys::DOWN + keys::DOWN + keys::RIGHT + keys::RIGHT,
         "Line 3 of 5, column 9"},
        {"the last line, at its end", keys::gold(keys::KP4) + keys::UP + keys::KP2,
         "Line 5 of 5, column 4"},
        {"the end-of-buffer line", keys::gold(keys::KP4), "Line 6 of 5, column 1"},
        {"after a control character", keys::DOWN + keys::KP2, "Line 2 of 5, column 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor r;
        // Five lines, chosen so that the second holds a control character and the third a tab. The
        // escape \x01 ends at the x, which is not a hex digit.
        r.dir.write("a.txt", "one\n\x01x\nx\ty\nfour\nend\n");
        r.key(c.keys);
        std::size_t shown = r.key(keys::gold("L"));
        // The message is still up when this key is about to be read, and must be gone when the
        // EXIT after it is.
        std::size_t next = r.key("Q");
        std::size_t end = r.key(EXIT_KEY);
        ASSERT_EQ(r.run({r.file("a.txt")}), 0);
        (void)shown;
        EXPECT_EQ(r.screen(24, 80, next)->row(23), c.message);
        EXPECT_NE(r.screen(24, 80, end)->row(23), c.message) << "cleared at the next key";
    }
}

} // namespace
