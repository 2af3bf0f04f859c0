// Line rendering: display columns, the drawing of runs cut at both edges, and the select
// range in reverse video, checked by the bytes sent and on an emulated screen.
#include "support/window.h"

namespace {

// ---- Names and columns -----------------------------------------------------------------

TEST(CharName, ControlCharactersAndDel) {
    // Names in angle brackets cover a few controls, while others take the caret form, so 1 gives
    // "^A" and 28 gives "^\".
    const struct {
        int m;
        const char* name;
    } cases[] = {{0, "<NUL>"}, {1, "^A"},    {7, "<BEL>"}, {8, "<BS>"},   {9, "<HT>"},
                 {10, "<LF>"}, {13, "<CR>"}, {14, "^N"},   {27, "<ESC>"}, {28, "^\\"},
                 {29, "^]"},   {30, "^^"},   {31, "^_"},   {127, "<DEL>"}};
    for (const auto& c : cases)
        EXPECT_STREQ(char_name(c.m), c.name) << c.m;
    // A null result means the character has no name and is shown as itself.
    EXPECT_EQ(char_name('A'), nullptr);
    // The lookup does not fold the high bit. 0x9b has no name here, although the column and
    // drawing tests below treat it as ESC, so a caller has to fold it first.
    EXPECT_EQ(char_name(0x9b), nullptr);
}

// Designated initializers must follow the declaration order, so limit and count sit between start
// and expect and a case may leave out either one. expect has no default and has to be given.
struct ColCase {
    const char* what;
    std::string text;
    int start;      // the column the text starts at
    int limit = 80; // the column counting stops past
    int count = -1; // characters to count (-1: all)
    int expect;     // the column reached
};

// Tabs run to the next multiple of 8: in "a\tb" the a ends at 1, the tab at 8 and the b at 9. A
// result past the limit is reported as limit + 1: ESC from column 78 would end at 83 but gives 81.
// A start already beyond the limit comes back unchanged, as 90 does.
TEST(IndexToCol, WidthsTabsNamesAndSaturation) {
    const std::string c80(80, 'x'), c81(81, 'x'), c85(85, 'x');
    const ColCase cases[] = {
        {.what = "a tab b", .text = "a\tb", .start = 0, .expect = 9},
        {.what = "tab from 8", .text = "\t", .start = 8, .expect = 16},
        {.what = "tab from 15", .text = "\t", .start = 15, .expect = 16},
        {.what = "ESC name", .text = "\x1b", .start = 0, .expect = 5},
        {.what = "0x9B as ESC", .text = "\x9b", .start = 0, .expect = 5},
        {.what = "DEL", .text = "\x7f", .start = 0, .expect = 5},
        {.what = "0xFF as DEL", .text = "\xff", .start = 0, .expect = 5},
        {.what = "0xC1 as A", .text = "\xc1", .start = 0, .expect = 1},
        {.what = "0x89 as tab", .text = "a\x89", .start = 0, .expect = 8},
        {.what = "0x80 as NUL name", .text = "\x80", .start = 0, .expect = 5},
        {.what = "caret name", .text = "\x01", .start = 0, .expect = 2},
        {.what = "count limits", .text = "abcdef", .start = 0, .count = 3, .expect = 3},
        {.what = "count zero", .text = "abc", .start = 4, .count = 0, .expect = 4},
        {.what = "count beyond text", .text = "abc", .start = 0, .count = 10, .expect = 3},
        {.what = "exactly the limit", .text = c80, .start = 0, .expect = 80},
        {.what = "one past the limit", .text = c81, .start = 0, .expect = 81},
        {.what = "far past the limit", .text = c85, .start = 0, .count = 84, .expect = 81},
        {.what = "name crossing the limit", .text = "\x1b", .start = 78, .expect = 81},
        {.what = "start beyond the limit", .text = "abc", .start = 90, .expect = 90},
        {.what = "start at the limit", .text = "a", .start = 80, .expect = 81},
        {.what = "shifted limit", .text = "abc", .start = 0, .limit = 90, .expect = 3},
    };
    for (const ColCase& c : cases)
        EXPECT_EQ(index_to_col(c.start, c.limit, c.text.c_str(), c.count), c.expect) << c.what;
}

// The NUL stops the count even when the caller asks for more characters: a count of 4 would take
// in the c, yet the result stays at 2.
TEST(IndexToCol, NulEndsTheText) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(index_to_col(0, 80, text, -1), 2);
    // A count larger than the text is harmless for the result, since the NUL is met first.
    EXPECT_EQ(index_to_col(0, 80, text, 4), 2);
}

// The result is the smallest number of characters whose end reaches the target column. From column
// 0, "ab\tc" ends at 1, 2, 8 and 9, so target 2 gives 2, targets 3 to 8 give 3, and 100 stops at
// the 4 characters there are. A target at or before the start gives 0.
TEST(ColToIndex, CountsToTheCharacterCoveringTheTarget) {
    const struct {
        int start, target, expect;
    } cases[] = {{0, 5, 3}, {0, 9, 4},   {0, 0, 0}, {0, 2, 2}, {0, 3, 3},
                 {0, 8, 3}, {0, 100, 4}, {3, 2, 0}, {3, 3, 0}, {1, 8, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(col_to_index(c.start, c.target, "ab\tc"), c.expect)
            << "start " << c.start << " target " << c.target;
    // A name is counted whole.
    EXPECT_EQ(col_to_index(0, 2,
                           "a\x1b"
                           "b"),
              2);
}

// ---- Drawing one line ------------------------------------------------------------------

struct ShownCase {
    const char* what;
    std::string text;
    int shift;
    // Trailing blanks are not part of the row, so a tab that ends the line shows up in bytes but
    // not here.
    std::string row;   // what the window row shows
    std::string bytes; // what was sent after the cursor was placed
};

// Draw `text` as the only line on row 0 of an 80-column window with the given shift.
std::pair<std::string, std::string> show(const std::string& text, int shift) {
    HandWindow d(0, 4, 80, shift);
    d.add(text);
    d.cursor(0, 0, 0);
    d.select();
    term_goto_col(d.w, 0, 0);
    // Throw away the bytes of the setup and the cursor move, so that the next take holds the
    // drawing alone.
    d.take();
    const int end = render_line(d.w, 0, 0, line_text(d.line(0)), 0, -1, 0);
    // Drawing and counting must agree on the column reached, including the limit + 1 reported for
    // a line that is cut.
    EXPECT_EQ(end, index_to_col(0, d.w->limit, line_text(d.line(0)), -1));
    std::string bytes = d.take();
    return {d.screen.row(0), bytes};
}

TEST(RenderLine, ColumnsShiftAndCuts) {
    const std::string c77(77, 'x'), c78(78, 'x'), c79(79, 'x'), c80(80, 'x'), c81(81, 'x');
    // The diamond takes the last column only when something lies beyond it: 80 characters fit, 81
    // show 79 and the diamond. A cut may fall inside a name or tab. With shift 10, <BEL> covers
    // columns 8 to 12 and leaves "EL>", and a tab from 8 to 16 leaves six blanks.
    const ShownCase cases[] = {
        {"tab expands", "a\tb", 0, "a       b", "a       b"},
        {"names shown", "\x01\x7f\x1b\x9b\xc1", 0, "^A<DEL><ESC><ESC>A", "^A<DEL><ESC><ESC>A"},
        {"80 characters whole", c80, 0, c80, c80},
        {"81 characters cut", c81, 0, c79 + "◆", c79 + "\x0e`\x0f"},
        {"ESC cut by the right edge",
         c77 + "\x1b"
               "y",
         0, c77 + "<E◆", c77 + "<E\x0e`\x0f"},
        {"ending in the last column", c78 + "\x01", 0, c78 + "^A", c78 + "^A"},
        {"tab ending in the last column", c79 + "\t", 0, c79, c79 + " "},
        {"tab crossing the right edge", c79 + "\tz", 0, c79 + "◆", c79 + "\x0e`\x0f"},
        {"12 characters, shift 10", "abcdefghijkl", 10, "kl", "kl"},
        {"tab cut by the left edge", "abcdefgh\tX", 10, "      X", "      X"},
        {"BEL cut by the left edge", "abcdefgh\x07X", 10, "EL>X", "EL>X"},
        {"nothing right of the shift", "abc", 10, "", ""},
    };
    for (const ShownCase& c : cases) {
        auto [row, bytes] = show(c.text, c.shift);
        EXPECT_EQ(row, c.row) << c.what;
        // The row alone would not reveal needless or differently ordered output, so the bytes are
        // compared too.
        EXPECT_EQ(show_bytes(bytes), show_bytes(c.bytes)) << c.what;
    }
}

TEST(RenderRun, CountLimitsTheRunAndLeftColumnsAreCounted) {
    HandWindow d(0, 4, 80, 10);
    d.add("");
    d.select();
    term_goto_col(d.w, 0, 5);
    d.take();
    // Columns 5 to 9 are skipped, 10 and 11 shown at window columns 0 and 1.
    EXPECT_EQ(render_run("abcdefgh", 7, 5, d.w->limit, d.w->shift, 0), 12);
    // The letters a to e fall on columns 5 to 9, left of the shift, and the count of 7 stops the
    // run before h.
    EXPECT_EQ(show_bytes(d.take()), "fg");
    // curc counts window columns, so the run's end at 12 less the shift of 10 gives 2.
    EXPECT_EQ(curc, 2);
    // A run starting beyond the limit draws nothing.
    EXPECT_EQ(render_run("abc", -1, 91, d.w->limit, d.w->shift, 0), 91);
    EXPECT_EQ(d.take(), "");
}

TEST(RenderRun, CutRunRecordsTheColumnBeyondTheEdge) {
    HandWindow d(0, 4, 80, 0);
    d.add("");
    d.select();
    d.take();
    EXPECT_EQ(render_run(std::string(90, 'x').c_str(), -1, 0, 80, 0, 0), 81);
    // The next move must be absolute, whatever the terminal did at the edge.
    EXPECT_EQ(curc, 81);
    term_goto(0, 3);
    // The diamond is sent in place of the 80th x, between SO and SI. The move's CUP counts from 1,
    // so row 0, column 3 becomes 1;4.
    EXPECT_EQ(show_bytes(d.take()), std::string(79, 'x') + "<SO>`<SI><CSI>1;4H");
}

// A part of a longer line drawn up to the edge keeps the diamond in the last column.
TEST(RenderLine, PieceEndingAtTheEdgeOfALongerLineKeepsTheDiamond) {
    // The end index is exclusive. Index 79 is the j in the last column, so an end of 80 reaches it
    // and the diamond replaces it because k follows. An end of 79 stops at i and leaves the last
    // column alone.
    const struct {
        const char* what;
        int cidx, selidx, end;
        std::string bytes;
    } cases[] = {
        {"no select", 70, -1, 80, "abcdefghi<SO>`<SI>"},
        {"ending in the reversed piece", 75, 80, 80, "abcde<CSI>7mfghi<SO>`<SI>"},
        {"reversed piece up to the edge, more after", 75, 90, 80, "abcde<CSI>7mfghi<SO>`<SI>"},
        {"ending before the edge", 70, -1, 79, "abcdefghi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d(0, 2, 80, 0, 4, 80);
        d.add(std::string(70, '-') + "abcdefghijklmnopqrstuvwxyz");
        d.add("next");
        d.cursor(0, c.cidx, 0);
        d.w->selidx = c.selidx;
        d.select();
        // Paint the whole window first: the piece drawn below covers just columns 70 onward, and
        // the closing check looks at the screen as a whole.
        d.paint();
        term_goto_col(d.w, 0, 70);
        d.take();
        const char* text = line_text(d.line(0));
        // The column, the text pointer and the character index must name the same place. All are
        // 70 here because the dashes before it are one column wide each.
        render_line(d.w, 0, 70, text + 70, 70, c.end, 0);
        EXPECT_EQ(show_bytes(d.take()), c.bytes);
        expect_screen_rule(d);
    }
}

// The widest screen the options admit: the run holds all 399 columns and the one beyond.
TEST(RenderLine, WidestWindow) {
    const struct {
        const char* what;
        std::string text;
        std::string row;
    } cases[] = {
        {"exactly 399 columns", std::string(399, 'w'), std::string(399, 'w')},
        {"cut", std::string(500, 'w'), std::string(398, 'w') + "◆"},
        {"tabs cut", std::string(60, '\t') + "x", std::string(398, ' ') + "◆"},
        {"names cut", std::string(100, '\x1b'),
         [] {
             std::string r;
             // 79 names of five columns fill 395, "<ES" takes the next three, and the diamond
             // stands in column 398, the last.
             for (int i = 0; i < 79; i++)
                 r += "<ESC>";
             return r + "<ES◆";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d(0, 1, 399, 0, 3, 399);
        d.add(c.text);
        d.cursor(0, 0, 0);
        d.select();
        d.paint();
        EXPECT_EQ(d.screen.row(0), c.row);
        // The row below must be untouched, which shows that the full or cut line did not spill
        // over.
        EXPECT_EQ(d.screen.row(1), "[EOB]");
    }
}

// ---- The select range ------------------------------------------------------------------

// A window of 8 rows whose lines are all "abcdefghijklmnop".
struct Selecting : HandWindow {
    // Each line is 16 one-column characters, so character indexes and columns are the same number
    // in the tests that use this window.
    Selecting() : HandWindow(1, 7, 80, 0, 10, 80) {
        for (int i = 0; i < 8; i++)
            add("abcdefghijklmnop");
    }
};

TEST(RenderLine, SelectRangePiecesAgainstTheRecords) {
    const struct {
        const char* what;
        // seloff is the anchor's line relative to the cursor line, positive below, and selidx is
        // the character index on the anchor's line.
        int cidx, seloff, selidx;
    } cases[] = {
        {"anchor on the cursor line before it", 7, 0, 3},
        {"anchor on the cursor line after it", 3, 0, 7},
        {"anchor two lines below", 7, 2, 4},
        {"anchor two lines above", 7, -2, 4},
        {"anchor beyond the window's bottom", 7, 9, 4},
        {"anchor above the window's top", 2, -9, 4},
        {"anchor at the cursor", 5, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Selecting d;
        d.cursor(5, c.cidx, 5);
        d.w->seloff = c.seloff;
        d.w->selidx = c.selidx;
        d.select();
        d.paint();
        expect_screen_rule(d);
    }
}

TEST(RenderLine, AnchorTwoLinesBelowReversesThreeRows) {
    Selecting d;
    d.cursor(5, 7, 5);
    d.w->seloff = 2;
    d.w->selidx = 4;
    d.select();
    d.paint();
    // Screen rows count from the top of the screen, so the window's top has to be added to its own
    // row numbers.
    const int top = d.w->top;
    for (int c = 0; c < 16; c++) {
        // The range is half-open: it takes in the cursor's character at 7, the whole next row, and
        // characters 0 to 3 of the last row, but not the anchor's character at 4.
        EXPECT_EQ(d.screen.reverse(top + 5, c), c >= 7) << c;
        EXPECT_TRUE(d.screen.reverse(top + 6, c)) << c;
        EXPECT_EQ(d.screen.reverse(top + 7, c), c < 4) << c;
        EXPECT_FALSE(d.screen.reverse(top + 4, c)) << c;
    }
}

TEST(RenderLine, RedrawFromCharacterThreeSplitsAtCursorAndAnchor) {
    Selecting d;
    d.cursor(5, 4, 5);
    d.w->selidx = 10;
    d.select();
    term_goto_col(d.w, 5, 3);
    d.take();
    const char* text = line_text(d.line(5));
    // Drawing starts before the cursor at 4 and runs past the anchor at 10, giving three pieces:
    // "d" plain, "efghij" reversed and "klmnop" plain.
    EXPECT_EQ(render_line(d.w, 5, 3, text + 3, 3, -1, 0), 16);
    EXPECT_EQ(show_bytes(d.take()), "d<CSI>7mefghij<CSI>mklmnop");
}

TEST(RenderLine, InsertModeKeepsTheReverseVideo) {
    Selecting d;
    d.cursor(5, 6, 5);
    d.w->selidx = 0;
    d.select();
    term_goto_col(d.w, 5, 4);
    d.take();
    const char* text = line_text(d.line(5));
    EXPECT_EQ(render_line(d.w, 5, 4, text + 4, 4, 8, ATTR_INSERT), 8);
    // Indexes 4 and 5 lie in the range 0 to 6 and are reversed, 6 and 7 are not. Insert mode is
    // set once ahead of the pieces, and the attribute reset between them does not call for setting
    // it again.
    EXPECT_EQ(show_bytes(d.take()), "<CSI>4h<CSI>7mef<CSI>mgh");
}

TEST(RenderLine, EndBeforeStartOrBeyondTheTextStaysInTheText) {
    Selecting d;
    d.cursor(5, 0, 5);
    d.select();
    term_goto_col(d.w, 5, 0);
    d.take();
    // An end before the start draws nothing and returns the start column.
    EXPECT_EQ(render_line(d.w, 5, 3, "defg", 3, 2, 0), 3);
    // An end of 50 stops at the NUL: four characters from column 3 end at 7.
    EXPECT_EQ(render_line(d.w, 5, 3, "defg", 3, 50, 0), 7);
    EXPECT_EQ(show_bytes(d.take()), "defg");
}

// A select piece that ends exactly in the last column leaves the terminal's cursor in its
// pending-wrap state; the diamond of the cut that follows must still land in that column.
TEST(RenderLine, DiamondAfterAPieceFillingTheRowStaysOnTheRow) {
    HandWindow d(0, 4, 80, 0, 6, 80);
    d.add(std::string(100, 'a'));
    d.add("next");
    // The range from 80 to 90 lies wholly beyond the edge, but its start splits the line at index
    // 80, so the plain piece before it fills columns 0 to 79 exactly.
    d.cursor(0, 80, 0);
    d.w->selidx = 90;
    d.select();
    d.paint();
    expect_screen_rule(d);
    EXPECT_EQ(d.screen.row(0), std::string(79, 'a') + "◆");
    // Had the terminal wrapped before the diamond was drawn, it would have overwritten the start
    // of this row.
    EXPECT_EQ(d.screen.row(1), "next");
}

} // namespace
