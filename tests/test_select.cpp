// The select range driven through the real editor: RESET, CHGCS and WRITE, checked on the
// files, the highlighting and the control row.
#include <gtest/gtest.h>

#include "edit/edit.h"
#include "support/driver.h"
#include "support/harness.h"
#include "support/window.h"

using namespace edit_test;

namespace {

const std::string& selct = keys::KPPERIOD;
// RESET is SELCT's own keypad key behind GOLD, so a key string that loses the GOLD would start a
// range instead of ending one.
const std::string reset = keys::gold(keys::KPPERIOD);
const std::string chgcs = keys::gold(keys::KP1);

// The count takes in the whole screen, row MAXR included, so an expected 0 also rules out reverse
// video outside the text rows.
int reversed_cells(const VtScreen& vt) {
    int n = 0;
    for (int r = 0; r <= MAXR; ++r)
        for (int c = 0; c < COLS; ++c)
            n += vt.reverse(r, c);
    return n;
}

// ---- CHGCS -----------------------------------------------------------------------------

struct CaseCase {
    const char* name;
    std::string content;
    std::string keys; // sets up the range
    // The whole file after EXIT, and before that the text rows on the screen.
    std::string expect;
};

// gtest finds this overload through the argument's namespace and prints a failing case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

class ChangeCase : public testing::TestWithParam<CaseCase> {};

// After CHGCS the text shows changed, nothing is highlighted, and a new SELCT is accepted
// (the range has ended); the file written by EXIT holds the change.
TEST_P(ChangeCase, SwapsTheLettersInTheRangeAndEndsIt) {
    const CaseCase& c = GetParam();
    FileEdit e(c.content);
    // Chunks count from 1, and the returned screen stands as it was after the chunk named last.
    // Here CHGCS is finished, while the SELCT of chunk 2 and the EXIT of chunk 3 are still to be
    // replayed.
    Replay& screen = e.drive({c.keys + chgcs, selct, keys::ctrl('Z')}, 1);
    EXPECT_EQ(reversed_cells(screen.vt), 0);
    auto lines = split_lines(c.expect);
    int crow = screen.vt.cursor_row();
    EXPECT_EQ(screen.text_rows(), window_rows(lines, 0)) << "cursor row " << crow;
    screen.to(2);
    // A range still active would make this SELCT answer "Select already active", so no message
    // means that CHGCS ended it.
    EXPECT_TRUE(e.quiet()) << e.message();
    EXPECT_EQ(e.dir.read("f.txt"), c.expect);
}

// The range stops before the character at its later end, whichever end the anchor is. In
// AnchorAbove it runs from row 0 column 1 to row 2 column 1: "bc", "DEF" and "g" change, the "h"
// under the cursor does not. AllBoundaryLetters sets the ASCII neighbours of A, Z, a and z beside
// them, which catches a letter test that is off by one. Bytes above 127 keep their value.
INSTANTIATE_TEST_SUITE_P(
    Select, ChangeCase,
    testing::Values(
        CaseCase{"MixedWordDigitsPunctuationHighBytes", "xaBc1-Z\xe9\xc9x! tail\n",
                 keys::RIGHT + selct + rep(keys::RIGHT, 10), "xAbC1-z\xe9\xc9X! tail\n"},
        CaseCase{"AllBoundaryLetters", "@AZ[`az{\n", selct + keys::KP2, "@az[`AZ{\n"},
        CaseCase{"EmptyRange", "aBc\n", keys::RIGHT + selct, "aBc\n"},
        CaseCase{"CursorLeftOfAnchor", "Hello World\n", rep(keys::RIGHT, 5) + selct + rep(keys::LEFT, 4),
                 "HELLO World\n"},
        CaseCase{"AnchorAbove", "abc\nDEF\nghi\n", keys::RIGHT + selct + keys::DOWN + keys::DOWN,
                 "aBC\ndef\nGhi\n"},
        CaseCase{"AnchorBelow", "abc\nDEF\nghi\n",
                 keys::DOWN + keys::DOWN + keys::RIGHT + selct + keys::UP + keys::UP,
                 "aBC\ndef\nGhi\n"},
        CaseCase{"OntoTheEobLine", "abc\nDeF\n", keys::RIGHT + selct + botom, "aBC\ndEf\n"},
        CaseCase{"FromTheEobLine", "abc\nDeF\n", botom + selct + keys::UP, "abc\ndEf\n"},
        CaseCase{"EmptyLinesInside", "aB\n\nCd\n", selct + keys::DOWN + keys::DOWN + keys::KP2,
                 "Ab\n\ncD\n"}),
    ByName());

TEST(Reset, EndsTheRangeAndRedrawsItPlain) {
    FileEdit e("abcdef\nghi\n");
    // After chunk 1: RESET without a range does nothing.
    Replay& screen =
        e.drive({reset, keys::RIGHT + selct + keys::DOWN + keys::RIGHT, reset, selct}, 1);
    EXPECT_TRUE(e.quiet()) << e.message();
    EXPECT_EQ(reversed_cells(screen.vt), 0);
    screen.to(2);
    EXPECT_EQ(reversed_cells(screen.vt), 7); // b..f and g, h
    screen.to(3);
    EXPECT_EQ(reversed_cells(screen.vt), 0);
    // RESET takes the highlighting away but leaves the cursor where the range had been extended
    // to.
    EXPECT_EQ(screen.vt.cursor_row(), 1);
    EXPECT_EQ(screen.vt.cursor_col(), 2);
    screen.to(4);
    EXPECT_TRUE(e.quiet()) << e.message();
}

// ---- WRITE -----------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::string content;
    std::string before;  // keys before WRITE
    // Each answer brings its own RET, so a case can answer the question more than once.
    std::string answers; // after the file name
    bool written;
    std::string file; // the file written
    // Compared, like the file, when written is true; otherwise both are placeholders.
    int lines;        // the count reported
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class Write : public testing::TestWithParam<WriteCase> {};

TEST_P(Write, WritesTheChosenTextAndReports) {
    const WriteCase& c = GetParam();
    FileEdit e(c.content);
    std::string out = e.dir.file("out");
    // An empty `before` still counts as chunk 1, so the WRITE dialogue is chunk 2 in each case and
    // its report is read after that chunk.
    e.drive({c.before, keys::gold("W") + out + "\r" + c.answers}, 2);
    if (c.written) {
        EXPECT_EQ(e.message(), out + "  " + std::to_string(c.lines) + " lines");
        EXPECT_EQ(e.dir.read("out"), c.file);
    } else {
        EXPECT_FALSE(e.dir.exists("out"));
    }
    EXPECT_EQ(e.dir.read("f.txt"), c.content) << "the edited file is not touched";
}

const std::string two = "abcdef\nghijk\n";

// A last line without a newline gets one and is counted: columns 2 to 4 of "hello world" are
// written as "llo" and a newline, 1 line. An empty range or buffer still creates the file, with no
// bytes and 0 lines. The two-line cases select the same text from either end and must write the
// same bytes. A range that reaches the end-of-buffer line adds nothing for it.
INSTANTIATE_TEST_SUITE_P(
    Select, Write,
    testing::Values(
        WriteCase{"CurrentBuffer", "a\nb\nc\n", "", "C\r", true, "a\nb\nc\n", 3},
        WriteCase{"CurrentBufferLowerCase", "a\n\nc", "", "c\r", true, "a\n\nc\n", 3},
        WriteCase{"EmptyCurrentBuffer", "", "", "C\r", true, "", 0},
        WriteCase{"EmptyPasteBuffer", "a\n", "", "P\r", true, "", 0},
        WriteCase{"PasteBufferAfterCut", "abcdef\n",
                  keys::RIGHT + selct + keys::RIGHT + keys::RIGHT + keys::KP6,
                  "p\r", true, "bc\n", 1},
        WriteCase{"SelectToTheRight", "hello world\n", rep(keys::RIGHT, 2) + selct + rep(keys::RIGHT, 3),
                  "S\r", true, "llo\n", 1},
        WriteCase{"SelectToTheLeft", "hello world\n", rep(keys::RIGHT, 5) + selct + rep(keys::LEFT, 3),
                  "s\r", true, "llo\n", 1},
        WriteCase{"SelectEmpty", "hello\n", keys::RIGHT + selct, "S\r", true, "", 0},
        WriteCase{"SelectTwoLinesAnchorAbove", two,
                  rep(keys::RIGHT, 3) + selct + keys::DOWN + keys::LEFT, "S\r", true, "def\ngh\n", 2},
        WriteCase{"SelectTwoLinesAnchorBelow", two,
                  keys::DOWN + rep(keys::RIGHT, 2) + selct + keys::UP + keys::RIGHT, "S\r", true,
                  "def\ngh\n", 2},
        WriteCase{"SelectThreeLines", "ab\ncd\nef\n", keys::RIGHT + selct + keys::DOWN + keys::DOWN,
                  "S\r", true, "b\ncd\ne\n", 3},
        WriteCase{"SelectOntoTheEobLine", "abc\nDeF\n", keys::RIGHT + selct + botom, "S\r", true,
                  "bc\nDeF\n", 2},
        WriteCase{"SelectUpFromTheEobLine", "abc\nDeF\n", botom + selct + keys::UP + keys::UP, "S\r",
                  true, "abc\nDeF\n", 2},
        WriteCase{"SelectNotActive", "abc\n", "", "S\r", false, "", 0},
        WriteCase{"OtherAnswerThenCancel", "abc\n", "", "X\r" + keys::PF4, false, "", 0},
        WriteCase{"EmptyAnswerThenC", "abc\n", "", "\rC\r", true, "abc\n", 1}),

    ByName());

TEST(WriteDialogue, AsksAgainOnOtherAnswersAndCancelsQuietly) {
    FileEdit e("abc\n");
    e.drive({keys::gold("W") + e.dir.file("out") + "\rX\r" + keys::PF4}, 1);
    // Once after the file name and once more after the X, which is neither accepted nor reported
    // as an error.
    EXPECT_EQ(
        count_of(e.run.chunk(1), "Current buffer(C), Paste buffer(P), or Select range(S): "), 2);
    EXPECT_TRUE(e.quiet()) << e.message();
    EXPECT_FALSE(e.dir.exists("out"));

    // Cancelling at the file name must end WRITE there, before the question is put.
    Driven cancel = drive({"-p22", "-w80", e.path()}, {keys::gold("W") + keys::PF4});
    EXPECT_EQ(count_of(cancel.chunk(1), "Current buffer(C)"), 0);
}

TEST(WriteDialogue, SelectNotActiveIsReported) {
    FileEdit e("abc\n");
    e.drive({keys::gold("W") + e.dir.file("out") + "\rS\r"}, 1);
    EXPECT_EQ(e.message(), "Select not active");
    EXPECT_FALSE(e.dir.exists("out"));
}

TEST(WriteDialogue, TheSelectRangeStaysActive) {
    FileEdit e("abcdef\n");
    Replay& screen = e.drive({keys::RIGHT + selct + rep(keys::RIGHT, 3),
                              keys::gold("W") + e.dir.file("out") + "\rS\r", keys::RIGHT, selct},
                             2);
    // WRITE has finished by now, and the three cells b, c and d are still reversed.
    EXPECT_EQ(reversed_cells(screen.vt), 3);
    screen.to(3);
    // The range still follows the cursor: one more RIGHT adds one cell.
    EXPECT_EQ(reversed_cells(screen.vt), 4);
    screen.to(4);
    EXPECT_EQ(e.message(), "Select already active");
    EXPECT_EQ(e.dir.read("out"), "bcd\n");
}

TEST(WriteDialogue, AnUnwritableFileIsReported) {
    FileEdit e("abc\n");
    // The directories do not exist, so the file cannot be created.
    std::string bad = e.dir.file("no/such/x");
    e.drive({keys::gold("W") + bad + "\rC\r"}, 1);
    EXPECT_EQ(e.message(), "Error opening output file " + bad);
}

} // namespace

namespace {

TEST(ChangeCaseChecks, AnAnchorBeyondItsLineIsInternalError52) {
    HandWindow lone;
    lone.insert("ab");
    lone.insert("cdef");
    Window* w = lone.w;
    // Drops what building the window sent, so that the later take() holds the error's bytes alone.
    lone.take();
    w->cline = w->eob.next->next;
    w->cidx = 1;
    w->selidx = 3; // beyond "ab"
    // The anchor is one line above the cursor line, that is on "ab", whose columns end at 2.
    w->seloff = -1;
    int status = exit_status([&] { change_case(w); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lone.take(), internal_error_bytes(52));
    // The range would have taken in the "c" before the cursor, so an unchanged line shows that the
    // anchor is checked before this line is altered.
    EXPECT_STREQ(line_text(w->cline), "cdef") << "nothing changed";
}

} // namespace
