// FIND, FNDNX and SUBST driven through the real editor: where the cursor lands, what the
// control row says, what the window shows and what the files hold afterwards.
#include <gtest/gtest.h>

#include <random>

#include "edit/edit.h"
#include "platform/platform.h"
#include "support/driver.h"
#include "support/harness.h"
#include "support/window.h"

using namespace edit_test;

namespace {

// Most tests type keys into a real editor session, replay the bytes it sent onto a model screen,
// and compare the control row message, the cursor, the text rows and the written file. The key
// strings given to drive() are numbered from 1, and its last argument says after which of them the
// screen is looked at. Nearly every expectation therefore depends on how keys are split into
// strings: a Ctrl-Z string comes last where the file on disk is checked. The parameterized suites
// hold their data in tables, and single tests cover prompts, several windows and failing
// allocations. The final test skips the keyboard and compares search_text with a plain reference
// search on random lines.
std::string find(const std::string& what) { return keys::gold(keys::PF3) + what + "\r"; }
const std::string& fndnx = keys::PF3;
// Typed ahead of find() in the cases that search towards the start of the file.
const std::string& bckup = keys::KP5;
// Answers the three prompts in their order, with a Return after each: the string to replace, its
// replacement, and which files, "C" for the current one or "A" for all. An empty argument gives a
// bare Return, which is how the empty string and the empty replacement are tested.
std::string subst(const std::string& old, const std::string& replacement, const std::string& which) {
    return keys::gold("S") + old + "\r" + replacement + "\r" + which + "\r";
}

// ---- FIND and FNDNX --------------------------------------------------------------------

struct FindCase {
    const char* name;
    std::string content;
    std::string keys;
    int line, row, col; // where the cursor ends (line 0-based)
    // An empty string means that the editor must have said nothing.
    const char* message;
};

// googletest finds this overload by argument type and prints the case's name when a test fails, in
// place of a dump of the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class Find : public testing::TestWithParam<FindCase> {};

// A case is a single key string, so the screen after string 1 is the final one. The text rows are
// compared too: a search that moves the cursor correctly but scrolls wrongly, or damages the text,
// still fails.
TEST_P(Find, MovesToTheMatchOrReports) {
    const FindCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen = e.drive({c.keys}, 1);
    // Silence is checked with quiet() and not by comparing with an empty message.
    if (*c.message == '\0') {
        EXPECT_TRUE(e.quiet()) << e.message();
    } else {
        EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(screen.vt.cursor_row(), c.row);
    EXPECT_EQ(screen.vt.cursor_col(), c.col);
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(c.content), c.line - c.row));
}

const char* const none = "";
const char* const not_found = "Search string not found";

INSTANTIATE_TEST_SUITE_P(
    Search, Find,
    testing::Values(
        FindCase{.name = "SkipsTheOccurrenceAtTheCursor", .content = "abc abc\n",
                 .keys = find("abc"), .line = 0, .row = 0, .col = 4, .message = none},
        FindCase{.name = "FoldsCase", .content = "xx abc Abc aBC\n", .keys = find("ABC"),
                 .line = 0, .row = 0, .col = 3, .message = none},
        FindCase{.name = "FndnxFindsTheNextEachTime", .content = "xx abc Abc aBC\n",
                 .keys = find("ABC") + fndnx + fndnx, .line = 0, .row = 0, .col = 11,
                 .message = none},
        FindCase{.name = "FndnxPastTheLastLeavesTheCursor", .content = "xx abc Abc aBC\n",
                 .keys = find("ABC") + fndnx + fndnx + fndnx, .line = 0, .row = 0, .col = 11,
                 .message = not_found},
        FindCase{.name = "DigitsAndPunctuationExactly", .content = "a1,b a1.b\n",
                 .keys = find("A1.B"), .line = 0, .row = 0, .col = 5, .message = none},
        FindCase{.name = "OnlyLettersFold", .content = "x`@ ^~ [{\n",
                 .keys = find("@") + find("~") + find("{"), .line = 0, .row = 0, .col = 8,
                 .message = none},
        FindCase{.name = "FirstCharacterOnlyFoldsLetters", .content = "x` @\n", .keys = find("@"),
                 .line = 0, .row = 0, .col = 3, .message = none},
        FindCase{.name = "BytesFrom128DoNotFold", .content = "x\xe1\xc1 a\n", .keys = find("A"),
                 .line = 0, .row = 0, .col = 4, .message = none},
        FindCase{.name = "OnLaterLine", .content = "xx\nyy abc\n", .keys = find("abc"), .line = 1,
                 .row = 1, .col = 3, .message = none},
        FindCase{.name = "OnlyOccurrenceAbove", .content = "abc\nxyz\n",
                 .keys = keys::DOWN + find("abc"), .line = 1, .row = 1, .col = 0,
                 .message = not_found},
        FindCase{.name = "NoWrapForward", .content = "abc\nabc\n",
                 .keys = keys::DOWN + find("abc"), .line = 1, .row = 1, .col = 0,
                 .message = not_found},
        FindCase{.name = "ForwardFromEob", .content = "abc\n", .keys = keys::DOWN + find("abc"),
                 .line = 1, .row = 1, .col = 0, .message = not_found},
        FindCase{.name = "BackwardFromEobFindsTheLast", .content = "abc\nabc x\nzz\n",
                 .keys = botom + bckup + find("abc"), .line = 1, .row = 1, .col = 0,
                 .message = none},
        FindCase{.name = "BackwardFromInsideAnOccurrence", .content = "xx abc\n",
                 .keys = rep(keys::RIGHT, 4) + bckup + find("abc"), .line = 0, .row = 0, .col = 3,
                 .message = none},
        FindCase{.name = "BackwardFromLineEnd", .content = "ab abx\n",
                 .keys = keys::KP2 + bckup + find("AB"), .line = 0, .row = 0, .col = 3,
                 .message = none},
        FindCase{.name = "BackwardOverShortLines", .content = "abcd\nab\n\nabc\nq\n",
                 .keys = botom + bckup + find("abcd"), .line = 0, .row = 0, .col = 0,
                 .message = none},
        FindCase{.name = "BackwardLastPossiblePlace", .content = "x\nzzabc\nq\n",
                 .keys = botom + bckup + find("abc"), .line = 1, .row = 1, .col = 2,
                 .message = none},
        FindCase{.name = "BackwardNoWrap", .content = "x abc\nabc\n", .keys = bckup + find("abc"),
                 .line = 0, .row = 0, .col = 0, .message = not_found},
        FindCase{.name = "BackwardInEmptyFile", .content = "", .keys = bckup + find("a"),
                 .line = 0, .row = 0, .col = 0, .message = not_found},
        FindCase{.name = "NotAcrossALineBreak", .content = "xab\ncd\n", .keys = find("abcd"),
                 .line = 0, .row = 0, .col = 0, .message = not_found},
        FindCase{.name = "MatchAtTheEndOfALine", .content = "x\nabcd\n", .keys = find("cd"),
                 .line = 1, .row = 1, .col = 2, .message = none},
        FindCase{.name = "EmptyStringIsNeverFound", .content = "abc\n", .keys = find(""),
                 .line = 0, .row = 0, .col = 0, .message = not_found},
        FindCase{.name = "FndnxBeforeAnyFind", .content = "abc abc\n", .keys = fndnx, .line = 0,
                 .row = 0, .col = 0, .message = none},
        FindCase{.name = "FndnxAfterACancelledFind", .content = "abc abc\n",
                 .keys = find("abc") + keys::gold(keys::PF3) + "ab" + keys::PF4 + fndnx, .line = 0,
                 .row = 0, .col = 4, .message = none},
        FindCase{.name = "FarMatchRepaintsAroundIt", .content = numbered(100),
                 .keys = find("line 77"), .line = 76, .row = 10, .col = 0, .message = none},
        FindCase{.name = "SkipFindsTheNextLongerLine", .content = numbered(100),
                 .keys = find("line 1"), .line = 9, .row = 9, .col = 0, .message = none},
        FindCase{.name = "BackwardNearMatchMovesUp", .content = numbered(100),
                 .keys = botom + bckup + find("LINE 90"), .line = 89, .row = 9, .col = 0,
                 .message = none}),
    ByName());

// ---- SUBST -----------------------------------------------------------------------------

struct SubstCase {
    const char* name;
    std::string content;
    // Sent as a string of its own, even when empty, so that SUBST is string 2 in every case.
    std::string before; // keys before SUBST
    std::string old, replacement;
    std::string expect; // the file afterwards
    int first;          // the line on row 0 afterwards
    // Occurrences replaced, not lines changed: "xxaxx", "x" and "yXxy" hold 4 + 1 + 2 = 7.
    int count;
};

void PrintTo(const SubstCase& c, std::ostream* os) { *os << c.name; }

class Subst : public testing::TestWithParam<SubstCase> {};

// Checked three ways: the message, every text row showing its line (as a repaint would), and
// the file written by EXIT.
TEST_P(Subst, ReplacesEveryOccurrenceInTheFile) {
    // String 1 places the cursor, string 2 runs SUBST and string 3 exits. The screen is taken
    // after string 2, while the window is still up, but the file is read when the whole run is
    // over.
    const SubstCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen = e.drive({c.before, subst(c.old, c.replacement, "C"), keys::ctrl('Z')}, 2);
    // The wording has no singular, so one replacement is reported as "1 substitutions".
    EXPECT_EQ(e.message(), std::to_string(c.count) + " substitutions");
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(c.expect), c.first));
    // Catches a replacement that is drawn on the screen but is wrong in the stored line, below the
    // window for instance, where no row shows it.
    EXPECT_EQ(e.dir.read("f.txt"), c.expect);
}

// InsertedTextIsNotSearchedAgain takes "aa" at 0 and at 2 of "aaaa" and leaves "aa" with a count
// of 2; searching the inserted text again would shrink it further. The tab cases test the
// redrawing of what follows. In TabAbsorbsTheChange "ab" grows to "abbb", still short of the tab
// stop at column 8, so "cd" stays where it was. In TabsInTheTail nine b's run past that stop, and
// the rest of the line has to move.
INSTANTIATE_TEST_SUITE_P(
    Substitute, Subst,
    testing::Values(
        SubstCase{.name = "EveryCase", .content = "aAa\nba\n", .before = "", .old = "a",
                  .replacement = "x", .expect = "xxx\nbx\n", .first = 0, .count = 4},
        SubstCase{.name = "InsertedTextIsNotSearchedAgain", .content = "aaaa\n", .before = "",
                  .old = "aa", .replacement = "a", .expect = "aa\n", .first = 0, .count = 2},
        SubstCase{.name = "GrowingReplacement", .content = "ab\nb\n", .before = "", .old = "b",
                  .replacement = "bb", .expect = "abb\nbb\n", .first = 0, .count = 2},
        SubstCase{.name = "EmptyReplacementRemovesAdjacent", .content = "xxaxx\nx\nyXxy\n",
                  .before = "", .old = "x", .replacement = "", .expect = "a\n\nyy\n", .first = 0,
                  .count = 7},
        SubstCase{.name = "NoOccurrence", .content = "abc\n", .before = "", .old = "z",
                  .replacement = "y", .expect = "abc\n", .first = 0, .count = 0},
        SubstCase{.name = "EmptyOriginalString", .content = "abc\n", .before = "", .old = "",
                  .replacement = "y", .expect = "abc\n", .first = 0, .count = 0},
        SubstCase{.name = "One", .content = "xay\n", .before = "", .old = "A", .replacement = "",
                  .expect = "xy\n", .first = 0, .count = 1},
        SubstCase{.name = "AboveTheCursorToo", .content = "ab\nab\nab\n",
                  .before = keys::gold(keys::KP4), .old = "b", .replacement = "c",
                  .expect = "ac\nac\nac\n", .first = 0, .count = 3},
        SubstCase{.name = "TabsInTheTail", .content = "A\tA\tz\n", .before = "", .old = "a",
                  .replacement = "bbbbbbbbb", .expect = "bbbbbbbbb\tbbbbbbbbb\tz\n", .first = 0,
                  .count = 2},
        SubstCase{.name = "TabAbsorbsTheChange", .content = "ab\tcd\n", .before = "", .old = "b",
                  .replacement = "bbb", .expect = "abbb\tcd\n", .first = 0, .count = 1},
        SubstCase{.name = "AboveAndBelowTheWindow", .content = numbered(100),
                  .before = goto_line("50"), .old = "line ", .replacement = "L",
                  .expect =
                      [] {
                          std::string s;
                          for (int i = 1; i <= 100; ++i)
                              s.append("L").append(std::to_string(i)).append("\n");
                          return s;
                      }(),
                  .first = 39, .count = 100}),
    ByName());

// Only the visible occurrences are drawn, each through the line update: no repaint, nothing
// for the occurrence above the window.
TEST(SubstCost, DrawsOnlyTheVisibleReplacements) {
    std::string content = numbered(100);
    FileEdit e(content);
    Replay& screen = e.drive({goto_line("50"), keys::gold("S") + "line 5\rX\r", "C\r"}, 3);
    std::string bytes = e.run.chunk(3);
    EXPECT_EQ(count_of(bytes, "X"), 10) << show_bytes(bytes);
    // The literal is split because '1' is a hex digit and would otherwise be read as part of the
    // \x9b escape.
    EXPECT_EQ(count_of(bytes, "\x9b" "1J"), 0) << show_bytes(bytes);
    // The untouched start of a neighbouring line must not be sent again either. The message does
    // not contain "line", so any hit comes from redrawn text.
    EXPECT_EQ(count_of(bytes, "line"), 0) << show_bytes(bytes);
    EXPECT_EQ(e.message(), "11 substitutions");
    auto lines = split_lines(content);
    lines[4] = "X";
    for (int i = 49; i <= 58; ++i)
        lines[i] = "X" + std::to_string(i - 49);
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 39));
    EXPECT_EQ(screen.vt.cursor_row(), 10);
    EXPECT_EQ(screen.vt.cursor_col(), 0);
}

// After the string "b" and the replacement "x" the answers are "B", an empty one and "c". The
// first two are refused, so the question appears three times, and the lower case letter is
// accepted.
TEST(SubstDialogue, OtherAnswersAskAgain) {
    FileEdit e("ab\n");
    e.drive({keys::gold("S") + "b\rx\rB\r\rc\r", keys::ctrl('Z')}, 1);
    EXPECT_EQ(count_of(e.run.chunk(1), "All files(A) or Current file(C): "), 3);
    EXPECT_EQ(e.message(), "1 substitutions");
    EXPECT_EQ(e.dir.read("f.txt"), "ax\n");
}

// The Ctrl-Z that follows is the other half of the check: the session has to be back in the text
// for it to exit, and the file must then read as before.
TEST(SubstDialogue, CancelAtAnyPromptChangesNothing) {
    // One cancel at each of the three prompts, then one after a refused answer, when the last
    // question has been put again. The last entry cancels with Ctrl-U where the others use PF4.
    const std::vector<std::string> cancels = {
        keys::gold("S") + keys::PF4,
        keys::gold("S") + "b\r" + keys::PF4,
        keys::gold("S") + "b\rx\r" + keys::PF4,
        keys::gold("S") + "b\rx\rq\r" + keys::ctrl('U'),
    };
    for (const auto& k : cancels) {
        SCOPED_TRACE(show_bytes(k));
        FileEdit e("ab\n");
        Replay& screen = e.drive({k, keys::ctrl('Z')}, 1);
        EXPECT_TRUE(e.quiet()) << e.message();
        EXPECT_EQ(screen.vt.row(0), "ab");
        EXPECT_EQ(e.dir.read("f.txt"), "ab\n");
    }
}

// Four windows on 22 rows: d (current, rows 0-5), a (rows 7-12), b (rows 14-19) are on the
// screen; c gets no screen area. All files are changed, c too.
TEST(SubstDialogue, AllFilesCoversWindowsOffTheScreen) {
    // Each file holds one k in its first line and two in its second, so four files give the 12 in
    // the message. The upper case K in the search string shows that case is folded here too.
    TempDir dir;
    std::vector<std::string> args = {"-p22"};
    for (const char* n : {"a", "b", "c", "d"}) {
        dir.write(n, std::string(n) + " k\nkk\n");
        args.push_back(dir.file(n));
    }
    // There are no keys before SUBST, so the screen to look at is the one after string 1.
    Driven run = drive(args, {subst("K", "QQ", "a"), keys::ctrl('Z')});
    Replay screen(run);
    screen.to(1);
    EXPECT_EQ(screen.vt.row(CTLROW), "12 substitutions");
    const int tops[] = {0, 7, 14};
    const char* names[] = {"d", "a", "b"};
    for (int i = 0; i < 3; ++i) {
        std::string n = names[i];
        EXPECT_EQ(screen.text_rows(tops[i], 5), window_rows({n + " QQ", "QQQQ"}, 0, 5)) << n;
    }
    // For c this is the only evidence apart from the count, since no row shows its text.
    for (const char* n : {"a", "b", "c", "d"})
        EXPECT_EQ(dir.read(n), std::string(n) + " QQ\nQQQQ\n") << n;
}

// All files: every window on the screen becomes the output window in ring order, from the
// one after the current window round to the current one, also when it holds no occurrence.
TEST(SubstDialogue, AllFilesSelectsEveryWindowOnTheScreenInRingOrder) {
    // No file contains "zz", so nothing is redrawn on account of a replacement, and the order of
    // the region sequences shows the order in which the windows were visited.
    TempDir dir;
    std::vector<std::string> args = {"-p22"};
    for (const char* n : {"a", "b", "c", "d"}) {
        dir.write(n, std::string(n) + "\n");
        args.push_back(dir.file(n));
    }
    // The final answer is sent separately, so that chunk 2 starts there and the region changes
    // made for the earlier prompts are left out.
    Driven run = drive(args, {keys::gold("S") + "zz\rQ\r", "a\r", keys::ctrl('Z')});
    const std::string bytes = run.chunk(2);
    // The answer's end puts output back on d (rows 0-5); then a (rows 7-12), b (rows 14-19),
    // c has no screen area, and d again; then the message on the control row.
    std::size_t at = bytes.find("\x9b" "1;6r");
    ASSERT_NE(at, std::string::npos) << show_bytes(bytes);
    // The sequence sets the scrolling region with rows counted from 1 and both ends included:
    // "8;13" is rows 7 to 12 and "15;20" is rows 14 to 19.
    for (const char* region : {"\x9b" "8;13r", "\x9b" "15;20r", "\x9b" "1;6r"}) {
        // Searching from just past the previous hit is what checks the order. It also makes the
        // last "1;6r" a second one, not the one found before the loop.
        at = bytes.find(region, at + 1);
        ASSERT_NE(at, std::string::npos) << show_bytes(region) << " in " << show_bytes(bytes);
    }
    // Searched from the last region on, so a message sent before the return to d does not count.
    EXPECT_NE(bytes.find("0 substitutions", at), std::string::npos) << show_bytes(bytes);
    Replay screen(run);
    screen.to(2);
    EXPECT_EQ(screen.vt.row(CTLROW), "0 substitutions");
    EXPECT_EQ(screen.vt.cursor_row(), 0);
    EXPECT_EQ(screen.vt.cursor_col(), 0);
}

// Where the cursor is after a substitution on its line: typing Q shows it in the file.
struct CursorCase {
    const char* name;
    std::string content, before, old, replacement;
    // A screen column, not an index into the line. In TabBefore the X has index 2 in "\t XY", but
    // the tab reaches to column 8 and the space takes it, so the X is at 9.
    int col;            // cursor column after SUBST
    std::string expect; // after typing Q
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class SubstCursor : public testing::TestWithParam<CursorCase> {};

// The column shows where the editor put the cursor on the screen, and the typed Q shows where it
// is in the text. The two could disagree, so both are checked. The screen is taken after string 1,
// before the Q moves the cursor.
TEST_P(SubstCursor, StaysOnItsCharacterOrTheReplacement) {
    const CursorCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen =
        e.drive({c.before + subst(c.old, c.replacement, "C"), "Q", keys::ctrl('Z')}, 1);
    EXPECT_EQ(screen.vt.cursor_col(), c.col);
    EXPECT_EQ(e.dir.read("f.txt"), c.expect);
}

// From the start of a line this reaches the X of "aa XY" and the d of "abcdef".
const std::string r3 = rep(keys::RIGHT, 3);

// LongerBefore: both a's are left of the cursor and grow by 2, so 3 + 4 = 7. ShorterBefore: "aa"
// disappears, 3 - 2 = 1. InsideGoesToTheStart: column 3 is inside "cde", which starts at 2, so the
// cursor goes to 2 and Q lands before the X. An occurrence that starts at the cursor or to its
// right does not move it.
INSTANTIATE_TEST_SUITE_P(
    Substitute, SubstCursor,
    testing::Values(
        CursorCase{"LongerBefore", "aa XY\n", r3, "a", "bbb", 7, "bbbbbb QXY\n"},
        CursorCase{"ShorterBefore", "aa XY\n", r3, "aa", "", 1, " QXY\n"},
        CursorCase{"TabBefore", "a XY\n", rep(keys::RIGHT, 2), "a", "\t", 9, "\t QXY\n"},
        CursorCase{"InsideGoesToTheStart", "abcdef\n", r3, "CDE", "X", 2, "abQXf\n"},
        CursorCase{"InsideShrinkingToNothing", "abcdef\n", r3, "bcde", "", 1, "aQf\n"},
        CursorCase{"AtTheStartStays", "abcdef\n", rep(keys::RIGHT, 2), "cde", "XYZW", 2,
                   "abQXYZWf\n"},
        CursorCase{"AfterAtLineEnd", "abab\n", keys::KP2, "b", "", 2, "aaQ\n"},
        CursorCase{"OtherLineUntouched", "ab\nxy ab\n", keys::DOWN + r3, "b", "bbbb", 3,
                   "abbbb\nxy Qabbbb\n"}),
    ByName());

// The select range after a substitution covers the same characters, and the screen shows it
// exactly (the anchor is moved with its character, or brought back within its line).
TEST(SubstSelect, RangeFollowsItsCharacters) {
    struct Case {
        const char* name;
        std::string content, before, old, replacement, shown;
        // The range runs from lo up to but not including hi.
        int lo, hi; // reversed columns on row 0
        std::string written; // the select range written with WRITE S
    };
    // CursorAfterShrink: the cursor was at the line's end, 9, and "aaaa" to "x" takes away 3, so
    // the range ends at 6. AnchorAfterGrowth: the anchor at 5 moves by 5 to 10.
    // AnchorBeyondTheNewEnd: the anchor at 7 comes back to 3, the new length; the space before it
    // stays in the range, though the row's text is compared without it. AnchorInsideTheOccurrence:
    // the anchor at 1 is inside "abc" and goes to that occurrence's start, 0.
    const std::vector<Case> cases = {
        {"CursorAfterShrink", "aaaa bbbb\n", keys::KPPERIOD + keys::KP2, "aaaa", "x", "x bbbb",
         0, 6, "x bbbb\n"},
        {"AnchorAfterGrowth", "ab cd\n", keys::KP2 + keys::KPPERIOD + keys::gold(keys::KP5), "b",
         "bbbbbb", "abbbbbb cd", 0, 10, "abbbbbb cd\n"},
        {"AnchorBeyondTheNewEnd", "ab aaaa\n", keys::KP2 + keys::KPPERIOD + keys::gold(keys::KP5),
         "aaaa", "", "ab", 0, 3, "ab \n"},
        {"AnchorInsideTheOccurrence", "abcdef\n",
         keys::RIGHT + keys::KPPERIOD + keys::RIGHT + keys::RIGHT + keys::RIGHT + keys::RIGHT +
             keys::RIGHT,
         "abc", "Z", "Zdef", 0, 4, "Zdef\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileEdit e(c.content);
        Replay& screen = e.drive({c.before + subst(c.old, c.replacement, "C"),
                                  keys::gold("W") + e.dir.file("out") + "\rS\r"},
                                 1);
        EXPECT_EQ(screen.vt.row(0), c.shown);
        // Every column is compared, so a highlighted cell left over past the new end fails as well
        // as a missing one.
        for (int col = 0; col < COLS; ++col)
            EXPECT_EQ(screen.vt.reverse(0, col), col >= c.lo && col < c.hi) << "column " << col;
        // WRITE S takes its text from the anchor and the cursor, so it checks the stored range
        // apart from what is drawn.
        EXPECT_EQ(e.dir.read("out"), c.written);
    }
}

// Out of memory at each allocation after the last answer: the text stays whole (every line
// replaced or not), the count reported is the count made, and the screen shows the text.
// The lines grow out of their blocks' size class (a Line of 7 characters fills 24 bytes):
// each replacement needs a new Line.
TEST(SubstMemory, EndsWithTheCountSoFar) {
    // Set once some run stops after one or two of the three lines. Without it the test could pass
    // when the failures hit only before the first replacement or after the last.
    bool partial = false;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        FileEdit e("xxxxxxa\nxxxxxxa\nxxxxxxa\n");
        // String 1 stops just short of the Return that completes the last answer. The failure is
        // armed for chunk 2, so allocations made by the prompts are not among those counted.
        Replay& screen = e.drive({keys::gold("S") + "a\rbb\rC", "\r", keys::ctrl('Z')}, 2,
                                 [k](Session&, int chunk) {
                                     if (chunk == 2)
                                         mem_fail_nth(k);
                                 });
        // Status 3 is how the editor ends on an internal error. Running out of memory must not
        // lead there, and going on to read the file would then say little.
        ASSERT_NE(e.run.status, 3) << show_bytes(e.run.output);
        auto lines = split_lines(e.dir.read("f.txt"));
        ASSERT_EQ(lines.size(), 3u);
        int replaced = 0;
        for (const auto& l : lines) {
            // A line is either as it was or fully replaced; anything else would be a line caught
            // half changed.
            EXPECT_TRUE(l == "xxxxxxa" || l == "xxxxxxbb") << l;
            replaced += l == "xxxxxxbb";
        }
        EXPECT_EQ(screen.text_rows(), window_rows(lines, 0));
        std::string msg = e.message();
        // The failure may lead to some other message, so the count is compared only when one is
        // shown.
        if (msg.find("substitutions") != std::string::npos) {
            EXPECT_EQ(msg, std::to_string(replaced) + " substitutions");
        }
        if (replaced > 0 && replaced < 3)
            partial = true;
    }
    EXPECT_TRUE(partial) << "no allocation failed in the middle of the substitution";
}

// ---- The forward scan ------------------------------------------------------------------

// Where a pattern first starts at or after `from` in `text`: each character the same, or
// with `fold` the same letter in either case.
int reference_find(const std::string& text, const std::string& pattern, std::size_t from,
                   bool fold) {
    // Folding applies only if asked for, and to both characters, so the case of the pattern does
    // not matter.
    auto same = [fold](char a, char b) {
        // Only A to Z are changed. '@' and '`' remain different, and so do 0xc1 and 0xe1, although
        // both pairs are 32 apart.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return a == b || (fold && lower(a) == lower(b));
    };
    // Written as a sum because the sizes are unsigned: with a pattern longer than the text,
    // text.size() - pattern.size() would wrap to a huge number. Here "abc" in "ab" gives 3 <= 2,
    // the loop does not run and the result is -1.
    for (std::size_t i = from; i + pattern.size() <= text.size(); i++) {
        std::size_t k = 0;
        while (k < pattern.size() && same(text[i + k], pattern[k]))
            k++;
        if (k == pattern.size())
            return static_cast<int>(i);
    }
    return -1;
}

// Lines and patterns of letters in both cases and the characters a letter's case bit turns
// them into ('@' and '`', '[' and '{', bytes from 0x80 up): every match the search finds, in
// either case mode and from every start, is the first one a plain comparison finds.
TEST(ForwardScan, FindsTheFirstMatchLikeAPlainComparison) {
    const std::string alphabet = "aAbBzZ@`[{ \x80\xe1\xc1";
    // The fixed seed gives the same lines and patterns on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    auto pick = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 300; round++) {
        HandWindow d;
        std::vector<std::string> lines;
        for (int i = 0; i < 6; i++) {
            // Lengths run from 0 to 79, so empty lines occur and the search has to step over them.
            lines.push_back(pick(static_cast<int>(rng() % 80)));
            d.insert(lines.back());
        }
        // Every third round draws 1 to 12 characters, the others 1 to 3. Short patterns are found
        // often, long ones mostly not, so both results are exercised. The length is never 0, for
        // which the reference would report a match at once.
        const std::string pattern = pick(1 + static_cast<int>(rng() % (round % 3 == 0 ? 12 : 3)));
        for (Letters letters : {Letters::exact, Letters::folded}) {
            const bool fold = letters == Letters::folded;
            const std::size_t from = rng() % (lines[0].size() + 1);
            // The reference: the first match from `from` on line 0, else from the start of a
            // later line.
            int want_line = -1, want_idx = -1;
            for (std::size_t n = 0; n < lines.size() && want_line < 0; n++) {
                want_idx = reference_find(lines[n], pattern, n == 0 ? from : 0, fold);
                if (want_idx >= 0)
                    want_line = static_cast<int>(n);
            }
            // The starting place goes in through these two variables and the match comes back in
            // them; line is null when there is none.
            Line* line = d.line(0);
            int index = static_cast<int>(from);
            // With AtStart::matches an occurrence right at the start counts, as it does in the
            // reference. FIND from the keyboard passes over that one.
            const int delta = search_text(d.w, pattern.c_str(), line, index, Direction::forward,
                                          letters, AtStart::matches);
            SCOPED_TRACE(show_bytes(pattern) + (fold ? " folded" : " exact") + " from " +
                         std::to_string(from));
            if (want_line < 0) {
                EXPECT_EQ(line, nullptr);
            } else {
                ASSERT_EQ(line, d.line(want_line)) << "found on line " << delta;
                EXPECT_EQ(delta, want_line);
                EXPECT_EQ(index, want_idx) << show_bytes(lines[static_cast<std::size_t>(want_line)]);
            }
        }
    }
}

} // namespace
