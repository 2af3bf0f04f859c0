// FIND, FNDNX and SUBST driven through the real editor: where the cursor lands, what the
// control row says, what the window shows and what the files hold afterwards.
#include <gtest/gtest.h>

#include "edit_driver.h"
#include "platform/platform.h"
#include "support/harness.h"

using namespace edit_test;

namespace {

std::string rep(const std::string& k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += k;
    return s;
}

std::string find(const std::string& what) { return keys::gold(keys::PF3) + what + "\r"; }
const std::string& fndnx = keys::PF3;
const std::string& bckup = keys::KP5;
const std::string botom = keys::gold(keys::KP4);
std::string goto_line(const std::string& n) { return keys::gold("G") + n + "\r"; }
std::string subst(const std::string& old, const std::string& replacement, const std::string& which) {
    return keys::gold("S") + old + "\r" + replacement + "\r" + which + "\r";
}

// ---- FIND and FNDNX --------------------------------------------------------------------

struct FindCase {
    const char* name;
    std::string content;
    std::string keys;
    int line, row, col; // where the cursor ends (line 0-based)
    const char* message;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
std::string find_name(const testing::TestParamInfo<FindCase>& p) { return p.param.name; }

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, MovesToTheMatchOrReports) {
    const FindCase& c = GetParam();
    TempDir dir;
    dir.write("f.txt", c.content);
    Driven run = drive({"-p22", dir.file("f.txt")}, {c.keys});
    Replay screen(run);
    screen.to(1);
    if (*c.message == '\0') {
        EXPECT_TRUE(no_message(screen.vt, dir.file("f.txt"))) << screen.vt.row(CTLROW);
    } else {
        EXPECT_EQ(screen.vt.row(CTLROW), c.message);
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
        FindCase{"SkipsTheOccurrenceAtTheCursor", "abc abc\n", find("abc"), 0, 0, 4, none},
        FindCase{"FoldsCase", "xx abc Abc aBC\n", find("ABC"), 0, 0, 3, none},
        FindCase{"FndnxFindsTheNextEachTime", "xx abc Abc aBC\n", find("ABC") + fndnx + fndnx, 0,
                 0, 11, none},
        FindCase{"FndnxPastTheLastLeavesTheCursor", "xx abc Abc aBC\n",
                 find("ABC") + fndnx + fndnx + fndnx, 0, 0, 11, not_found},
        FindCase{"DigitsAndPunctuationExactly", "a1,b a1.b\n", find("A1.B"), 0, 0, 5, none},
        FindCase{"OnlyLettersFold", "x`@ ^~ [{\n", find("@") + find("~") + find("{"), 0, 0, 8,
                 none},
        FindCase{"FirstCharacterOnlyFoldsLetters", "x` @\n", find("@"), 0, 0, 3, none},
        FindCase{"BytesFrom128DoNotFold", "x\xe1\xc1 a\n", find("A"), 0, 0, 4, none},
        FindCase{"OnLaterLine", "xx\nyy abc\n", find("abc"), 1, 1, 3, none},
        FindCase{"OnlyOccurrenceAbove", "abc\nxyz\n", keys::DOWN + find("abc"), 1, 1, 0,
                 not_found},
        FindCase{"NoWrapForward", "abc\nabc\n", keys::DOWN + find("abc"), 1, 1, 0, not_found},
        FindCase{"ForwardFromEob", "abc\n", keys::DOWN + find("abc"), 1, 1, 0, not_found},
        FindCase{"BackwardFromEobFindsTheLast", "abc\nabc x\nzz\n", botom + bckup + find("abc"),
                 1, 1, 0, none},
        FindCase{"BackwardFromInsideAnOccurrence", "xx abc\n",
                 rep(keys::RIGHT, 4) + bckup + find("abc"), 0, 0, 3, none},
        FindCase{"BackwardFromLineEnd", "ab abx\n", keys::KP2 + bckup + find("AB"), 0, 0, 3,
                 none},
        FindCase{"BackwardOverShortLines", "abcd\nab\n\nabc\nq\n", botom + bckup + find("abcd"),
                 0, 0, 0, none},
        FindCase{"BackwardLastPossiblePlace", "x\nzzabc\nq\n", botom + bckup + find("abc"), 1, 1,
                 2, none},
        FindCase{"BackwardNoWrap", "x abc\nabc\n", bckup + find("abc"), 0, 0, 0, not_found},
        FindCase{"BackwardInEmptyFile", "", bckup + find("a"), 0, 0, 0, not_found},
        FindCase{"NotAcrossALineBreak", "xab\ncd\n", find("abcd"), 0, 0, 0,
                 not_found},
        FindCase{"MatchAtTheEndOfALine", "x\nabcd\n", find("cd"), 1, 1, 2, none},
        FindCase{"EmptyStringIsNeverFound", "abc\n", find(""), 0, 0, 0, not_found},
        FindCase{"FndnxBeforeAnyFind", "abc abc\n", fndnx, 0, 0, 0, none},
        FindCase{"FndnxAfterACancelledFind", "abc abc\n",
                 find("abc") + keys::gold(keys::PF3) + "ab" + keys::PF4 + fndnx, 0, 0, 4, none},
        FindCase{"FarMatchRepaintsAroundIt", numbered(100), find("line 77"), 76, 10, 0, none},
        FindCase{"SkipFindsTheNextLongerLine", numbered(100), find("line 1"), 9, 9, 0, none},
        FindCase{"BackwardNearMatchMovesUp", numbered(100), botom + bckup + find("LINE 90"), 89,
                 9, 0, none}),
    find_name);

// ---- SUBST -----------------------------------------------------------------------------

struct SubstCase {
    const char* name;
    std::string content;
    std::string before; // keys before SUBST
    std::string old, replacement;
    std::string expect; // the file afterwards
    int first;          // the line on row 0 afterwards
    int count;
};

void PrintTo(const SubstCase& c, std::ostream* os) { *os << c.name; }
std::string subst_name(const testing::TestParamInfo<SubstCase>& p) { return p.param.name; }

class Subst : public testing::TestWithParam<SubstCase> {};

// Checked three ways: the message, every text row showing its line (as a repaint would), and
// the file written by EXIT.
TEST_P(Subst, ReplacesEveryOccurrenceInTheFile) {
    const SubstCase& c = GetParam();
    TempDir dir;
    dir.write("f.txt", c.content);
    Driven run = drive({"-p22", dir.file("f.txt")},
                       {c.before, subst(c.old, c.replacement, "C"), keys::ctrl('Z')});
    Replay screen(run);
    screen.to(2);
    EXPECT_EQ(screen.vt.row(CTLROW), std::to_string(c.count) + " substitutions");
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(c.expect), c.first));
    EXPECT_EQ(dir.read("f.txt"), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Substitute, Subst,
    testing::Values(
        SubstCase{"EveryCase", "aAa\nba\n", "", "a", "x", "xxx\nbx\n", 0, 4},
        SubstCase{"InsertedTextIsNotSearchedAgain", "aaaa\n", "", "aa", "a", "aa\n", 0, 2},
        SubstCase{"GrowingReplacement", "ab\nb\n", "", "b", "bb", "abb\nbb\n", 0, 2},
        SubstCase{"EmptyReplacementRemovesAdjacent", "xxaxx\nx\nyXxy\n", "", "x", "", "a\n\nyy\n",
                  0, 7},
        SubstCase{"NoOccurrence", "abc\n", "", "z", "y", "abc\n", 0, 0},
        SubstCase{"EmptyOriginalString", "abc\n", "", "", "y", "abc\n", 0, 0},
        SubstCase{"One", "xay\n", "", "A", "", "xy\n", 0, 1},
        SubstCase{"AboveTheCursorToo", "ab\nab\nab\n", keys::gold(keys::KP4), "b", "c",
                  "ac\nac\nac\n", 0, 3},
        SubstCase{"TabsInTheTail", "A\tA\tz\n", "", "a", "bbbbbbbbb",
                  "bbbbbbbbb\tbbbbbbbbb\tz\n", 0, 2},
        SubstCase{"TabAbsorbsTheChange", "ab\tcd\n", "", "b", "bbb", "abbb\tcd\n", 0, 1},
        SubstCase{"AboveAndBelowTheWindow", numbered(100), goto_line("50"), "line ", "L",
                  [] {
                      std::string s;
                      for (int i = 1; i <= 100; ++i)
                          s.append("L").append(std::to_string(i)).append("\n");
                      return s;
                  }(),
                  39, 100}),
    subst_name);

// Only the visible occurrences are drawn, each through the line update: no repaint, nothing
// for the occurrence above the window.
TEST(SubstCost, DrawsOnlyTheVisibleReplacements) {
    TempDir dir;
    std::string content = numbered(100);
    dir.write("f.txt", content);
    Driven run = drive({"-p22", dir.file("f.txt")},
                       {goto_line("50"), keys::gold("S") + "line 5\rX\r", "C\r"});
    std::string bytes = run.chunk(3);
    EXPECT_EQ(count_of(bytes, "X"), 10) << show_bytes(bytes);
    EXPECT_EQ(count_of(bytes, "\x9b" "1J"), 0) << show_bytes(bytes);
    EXPECT_EQ(count_of(bytes, "line"), 0) << show_bytes(bytes);
    Replay screen(run);
    screen.to(3);
    EXPECT_EQ(screen.vt.row(CTLROW), "11 substitutions");
    auto lines = split_lines(content);
    lines[4] = "X";
    for (int i = 49; i <= 58; ++i)
        lines[i] = "X" + std::to_string(i - 49);
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 39));
    EXPECT_EQ(screen.vt.cursor_row(), 10);
    EXPECT_EQ(screen.vt.cursor_col(), 0);
}

TEST(SubstDialogue, OtherAnswersAskAgain) {
    TempDir dir;
    dir.write("f.txt", "ab\n");
    Driven run = drive({"-p22", dir.file("f.txt")},
                       {keys::gold("S") + "b\rx\rB\r\rc\r", keys::ctrl('Z')});
    EXPECT_EQ(count_of(run.chunk(1), "All files(A) or Current file(C): "), 3);
    Replay screen(run);
    screen.to(1);
    EXPECT_EQ(screen.vt.row(CTLROW), "1 substitutions");
    EXPECT_EQ(dir.read("f.txt"), "ax\n");
}

TEST(SubstDialogue, CancelAtAnyPromptChangesNothing) {
    const std::vector<std::string> cancels = {
        keys::gold("S") + keys::PF4,
        keys::gold("S") + "b\r" + keys::PF4,
        keys::gold("S") + "b\rx\r" + keys::PF4,
        keys::gold("S") + "b\rx\rq\r" + keys::ctrl('U'),
    };
    for (const auto& k : cancels) {
        SCOPED_TRACE(show_bytes(k));
        TempDir dir;
        dir.write("f.txt", "ab\n");
        Driven run = drive({"-p22", dir.file("f.txt")}, {k, keys::ctrl('Z')});
        Replay screen(run);
        screen.to(1);
        EXPECT_TRUE(no_message(screen.vt, dir.file("f.txt"))) << screen.vt.row(CTLROW);
        EXPECT_EQ(screen.vt.row(0), "ab");
        EXPECT_EQ(dir.read("f.txt"), "ab\n");
    }
}

// Four windows on 22 rows: d (current, rows 0-5), a (rows 7-12), b (rows 14-19) are on the
// screen; c gets no screen area. All files are changed, c too.
TEST(SubstDialogue, AllFilesCoversWindowsOffTheScreen) {
    TempDir dir;
    std::vector<std::string> args = {"-p22"};
    for (const char* n : {"a", "b", "c", "d"}) {
        dir.write(n, std::string(n) + " k\nkk\n");
        args.push_back(dir.file(n));
    }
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
    for (const char* n : {"a", "b", "c", "d"})
        EXPECT_EQ(dir.read(n), std::string(n) + " QQ\nQQQQ\n") << n;
}

// All files: every window on the screen becomes the output window in ring order, from the
// one after the current window round to the current one, also when it holds no occurrence.
TEST(SubstDialogue, AllFilesSelectsEveryWindowOnTheScreenInRingOrder) {
    TempDir dir;
    std::vector<std::string> args = {"-p22"};
    for (const char* n : {"a", "b", "c", "d"}) {
        dir.write(n, std::string(n) + "\n");
        args.push_back(dir.file(n));
    }
    Driven run = drive(args, {keys::gold("S") + "zz\rQ\r", "a\r", keys::ctrl('Z')});
    const std::string bytes = run.chunk(2);
    // The answer's end puts output back on d (rows 0-5); then a (rows 7-12), b (rows 14-19),
    // c has no screen area, and d again; then the message on the control row.
    std::size_t at = bytes.find("\x9b" "1;6r");
    ASSERT_NE(at, std::string::npos) << show_bytes(bytes);
    for (const char* region : {"\x9b" "8;13r", "\x9b" "15;20r", "\x9b" "1;6r"}) {
        at = bytes.find(region, at + 1);
        ASSERT_NE(at, std::string::npos) << show_bytes(region) << " in " << show_bytes(bytes);
    }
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
    int col;            // cursor column after SUBST
    std::string expect; // after typing Q
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }
std::string cursor_name(const testing::TestParamInfo<CursorCase>& p) { return p.param.name; }

class SubstCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(SubstCursor, StaysOnItsCharacterOrTheReplacement) {
    const CursorCase& c = GetParam();
    TempDir dir;
    dir.write("f.txt", c.content);
    Driven run = drive({"-p22", dir.file("f.txt")},
                       {c.before + subst(c.old, c.replacement, "C"), "Q", keys::ctrl('Z')});
    Replay screen(run);
    screen.to(1);
    EXPECT_EQ(screen.vt.cursor_col(), c.col);
    EXPECT_EQ(dir.read("f.txt"), c.expect);
}

const std::string r3 = rep(keys::RIGHT, 3);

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
    cursor_name);

// The select range after a substitution covers the same characters, and the screen shows it
// exactly (the anchor is moved with its character, or brought back within its line).
TEST(SubstSelect, RangeFollowsItsCharacters) {
    struct Case {
        const char* name;
        std::string content, before, old, replacement, shown;
        int lo, hi; // reversed columns on row 0
        std::string written; // the select range written with WRITE S
    };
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
        TempDir dir;
        dir.write("f.txt", c.content);
        Driven run = drive({"-p22", dir.file("f.txt")},
                           {c.before + subst(c.old, c.replacement, "C"),
                            keys::gold("W") + dir.file("out") + "\rS\r"});
        Replay screen(run);
        screen.to(1);
        EXPECT_EQ(screen.vt.row(0), c.shown);
        for (int col = 0; col < COLS; ++col)
            EXPECT_EQ(screen.vt.reverse(0, col), col >= c.lo && col < c.hi) << "column " << col;
        EXPECT_EQ(dir.read("out"), c.written);
    }
}

// Out of memory at each allocation after the last answer: the text stays whole (every line
// replaced or not), the count reported is the count made, and the screen shows the text.
TEST(SubstMemory, EndsWithTheCountSoFar) {
    bool partial = false;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        TempDir dir;
        dir.write("f.txt", "a\na\na\n");
        Driven run = drive({"-p22", dir.file("f.txt")},
                           {keys::gold("S") + "a\rbb\rC", "\r", keys::ctrl('Z')},
                           [k](Session&, int chunk) {
                               if (chunk == 2)
                                   mem_fail_nth(k);
                           });
        ASSERT_NE(run.status, 3) << show_bytes(run.output);
        auto lines = split_lines(dir.read("f.txt"));
        ASSERT_EQ(lines.size(), 3u);
        int replaced = 0;
        for (const auto& l : lines) {
            EXPECT_TRUE(l == "a" || l == "bb") << l;
            replaced += l == "bb";
        }
        Replay screen(run);
        screen.to(2);
        EXPECT_EQ(screen.text_rows(), window_rows(lines, 0));
        std::string msg = screen.vt.row(CTLROW);
        if (msg.find("substitutions") != std::string::npos) {
            EXPECT_EQ(msg, std::to_string(replaced) + " substitutions");
        }
        if (replaced > 0 && replaced < 3)
            partial = true;
    }
    EXPECT_TRUE(partial) << "no allocation failed in the middle of the substitution";
}

} // namespace
