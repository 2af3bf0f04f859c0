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

std::string find(const std::string& what) { return keys::gold(keys::PF3) + what + "\r"; }
const std::string& fndnx = keys::PF3;
const std::string& bckup = keys::KP5;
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

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, MovesToTheMatchOrReports) {
    const FindCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen = e.drive({c.keys}, 1);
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
    ByName());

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

class Subst : public testing::TestWithParam<SubstCase> {};

// Checked three ways: the message, every text row showing its line (as a repaint would), and
// the file written by EXIT.
TEST_P(Subst, ReplacesEveryOccurrenceInTheFile) {
    const SubstCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen = e.drive({c.before, subst(c.old, c.replacement, "C"), keys::ctrl('Z')}, 2);
    EXPECT_EQ(e.message(), std::to_string(c.count) + " substitutions");
    EXPECT_EQ(screen.text_rows(), window_rows(split_lines(c.expect), c.first));
    EXPECT_EQ(e.dir.read("f.txt"), c.expect);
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
    ByName());

// Only the visible occurrences are drawn, each through the line update: no repaint, nothing
// for the occurrence above the window.
TEST(SubstCost, DrawsOnlyTheVisibleReplacements) {
    std::string content = numbered(100);
    FileEdit e(content);
    Replay& screen = e.drive({goto_line("50"), keys::gold("S") + "line 5\rX\r", "C\r"}, 3);
    std::string bytes = e.run.chunk(3);
    EXPECT_EQ(count_of(bytes, "X"), 10) << show_bytes(bytes);
    EXPECT_EQ(count_of(bytes, "\x9b" "1J"), 0) << show_bytes(bytes);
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

TEST(SubstDialogue, OtherAnswersAskAgain) {
    FileEdit e("ab\n");
    e.drive({keys::gold("S") + "b\rx\rB\r\rc\r", keys::ctrl('Z')}, 1);
    EXPECT_EQ(count_of(e.run.chunk(1), "All files(A) or Current file(C): "), 3);
    EXPECT_EQ(e.message(), "1 substitutions");
    EXPECT_EQ(e.dir.read("f.txt"), "ax\n");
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

class SubstCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(SubstCursor, StaysOnItsCharacterOrTheReplacement) {
    const CursorCase& c = GetParam();
    FileEdit e(c.content);
    Replay& screen =
        e.drive({c.before + subst(c.old, c.replacement, "C"), "Q", keys::ctrl('Z')}, 1);
    EXPECT_EQ(screen.vt.cursor_col(), c.col);
    EXPECT_EQ(e.dir.read("f.txt"), c.expect);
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
    ByName());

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
        FileEdit e(c.content);
        Replay& screen = e.drive({c.before + subst(c.old, c.replacement, "C"),
                                  keys::gold("W") + e.dir.file("out") + "\rS\r"},
                                 1);
        EXPECT_EQ(screen.vt.row(0), c.shown);
        for (int col = 0; col < COLS; ++col)
            EXPECT_EQ(screen.vt.reverse(0, col), col >= c.lo && col < c.hi) << "column " << col;
        EXPECT_EQ(e.dir.read("out"), c.written);
    }
}

// Out of memory at each allocation after the last answer: the text stays whole (every line
// replaced or not), the count reported is the count made, and the screen shows the text.
// The lines grow out of their blocks' size class (a Line of 7 characters fills 24 bytes):
// each replacement needs a new Line.
TEST(SubstMemory, EndsWithTheCountSoFar) {
    bool partial = false;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        FileEdit e("xxxxxxa\nxxxxxxa\nxxxxxxa\n");
        Replay& screen = e.drive({keys::gold("S") + "a\rbb\rC", "\r", keys::ctrl('Z')}, 2,
                                 [k](Session&, int chunk) {
                                     if (chunk == 2)
                                         mem_fail_nth(k);
                                 });
        ASSERT_NE(e.run.status, 3) << show_bytes(e.run.output);
        auto lines = split_lines(e.dir.read("f.txt"));
        ASSERT_EQ(lines.size(), 3u);
        int replaced = 0;
        for (const auto& l : lines) {
            EXPECT_TRUE(l == "xxxxxxa" || l == "xxxxxxbb") << l;
            replaced += l == "xxxxxxbb";
        }
        EXPECT_EQ(screen.text_rows(), window_rows(lines, 0));
        std::string msg = e.message();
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
    auto same = [fold](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return a == b || (fold && lower(a) == lower(b));
    };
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
            lines.push_back(pick(static_cast<int>(rng() % 80)));
            d.insert(lines.back());
        }
        const std::string pattern = pick(1 + static_cast<int>(rng() % (round % 3 == 0 ? 12 : 3)));
        for (int fold : {EXACT_CASE, FOLD_CASE}) {
            const std::size_t from = rng() % (lines[0].size() + 1);
            // The reference: the first match from `from` on line 0, else from the start of a
            // later line.
            int want_line = -1, want_idx = -1;
            for (std::size_t n = 0; n < lines.size() && want_line < 0; n++) {
                want_idx = reference_find(lines[n], pattern, n == 0 ? from : 0, fold != 0);
                if (want_idx >= 0)
                    want_line = static_cast<int>(n);
            }
            Line* line = d.line(0);
            int index = static_cast<int>(from);
            const int delta =
                search_text(d.w, pattern.c_str(), line, index, SEARCH_FORWARD, fold, MATCH_AT_START);
            SCOPED_TRACE(show_bytes(pattern) + " fold " + std::to_string(fold) + " from " +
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
