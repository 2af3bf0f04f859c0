// The terminal layer's bytes: cursor addressing, attribute switching, the set-up and reset
// strings, selecting and clearing a window, in 8-bit and 7-bit form. Byte tables where the
// choice of bytes is the behaviour; a libvterm screen where the effect on a terminal is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "terminal/terminal.h"

namespace {

// Captures output and turns the program's end into an exception.
class Terminal : public CleanEditorTest {
  protected:
    // Chooses the form and makes `win` the addressed window with the cache at (r, c).
    void use(Window& win, int seven, int r, int c) {
        // Set-up comes first because it clears cwin, the cached cursor and the attributes; the
        // assignments below would be lost if it ran after them. A test that needs attributes in
        // force sets curattr after calling use(). The window is borrowed through cwin, so it has
        // to outlive the calls under test.
        term_setup(seven);
        take();
        win.flags |= Window::onscreen;
        cwin = &win;
        // Rows and columns in the cache are relative to the window, not to the screen.
        curr = r;
        curc = c;
    }
};

// The expected bytes are written in 8-bit notation; the 7-bit form differs only in CSI and NEL.
std::string expect_in(const std::string& notation8, int seven) {
    // Both marks are five characters long and neither replacement contains a mark, so each loop
    // ends once the last one is replaced. Sequences that start with a plain ESC, and controls such
    // as CR or SO, are the same in both forms and pass through.
    std::string s = notation8;
    if (seven) {
        for (std::size_t p; (p = s.find("<CSI>")) != std::string::npos;)
            s.replace(p, 5, "<ESC>[");
        for (std::size_t p; (p = s.find("<NEL>")) != std::string::npos;)
            s.replace(p, 5, "<ESC>E");
    }
    return s;
}

// A test name from a case description and the form, e.g. "one_left_is_BS_7bit".
std::string case_name(const char* what, int seven) {
    // The suffix keeps the names apart when the same case is instantiated in both forms; gtest
    // refuses duplicate names.
    return test_name(what) + (seven ? "_7bit" : "_8bit");
}

// maxr is the index of the last row, so the window has maxr + 1 rows: make_window(12, 10, 80)
// covers screen rows 12 to 22, counted from 0.
Window make_window(int top, int maxr, int numc) {
    Window w;
    w.top = top;
    w.maxr = maxr;
    w.numc = numc;
    w.limit = numc;
    w.flags = Window::onscreen;
    return w;
}

// ---- Cursor addressing -----------------------------------------------------------------

struct GotoCase {
    const char* what;
    // The row can be negative: after a window is selected the cursor is at the top of the screen,
    // which is row -top as the window counts.
    int curr, curc;     // the cached cursor before
    int top = 0;        // the window's first screen row
    int numc = 80;      // its width
    // newc may lie beyond the width; it is then clamped to numc - 1.
    int newr, newc;     // where the cursor goes
    const char* expect; // 8-bit notation
};

// The target column is clamped first, then compared with the cache: column 500 becomes 79, which
// from column 10 is 69 to the right. CUP adds the window's top and counts from 1, so row 7, column
// 4 of a window at 12 is 20;5. A cached column of numc - 1 or more may hide a pending wrap, on
// which terminals disagree about relative moves, so CR, BS, CUB and CUD give way to CUP there. NEL
// and the bare home remain in use.
const GotoCase goto_cases[] = {
    {.what = "already there", .curr = 5, .curc = 10, .newr = 5, .newc = 10, .expect = ""},
    {.what = "one left is BS", .curr = 5, .curc = 10, .newr = 5, .newc = 9, .expect = "<BS>"},
    {.what = "column 0 is CR", .curr = 5, .curc = 10, .newr = 5, .newc = 0, .expect = "<CR>"},
    {.what = "CR before BS", .curr = 5, .curc = 1, .newr = 5, .newc = 0, .expect = "<CR>"},
    {.what = "right is CUF", .curr = 5, .curc = 10, .newr = 5, .newc = 14, .expect = "<CSI>4C"},
    {.what = "left is CUB", .curr = 5, .curc = 10, .newr = 5, .newc = 3, .expect = "<CSI>7D"},
    {.what = "next row start is NEL", .curr = 5, .curc = 10, .newr = 6, .newc = 0,
     .expect = "<NEL>"},
    {.what = "same column down is CUD", .curr = 5, .curc = 10, .newr = 8, .newc = 10,
     .expect = "<CSI>3B"},
    {.what = "same column up is CUU", .curr = 5, .curc = 10, .newr = 2, .newc = 10,
     .expect = "<CSI>3A"},
    {.what = "elsewhere is CUP", .curr = 5, .curc = 10, .newr = 7, .newc = 4,
     .expect = "<CSI>8;5H"},
    {.what = "CUP counts from the window top", .curr = 5, .curc = 10, .top = 12, .newr = 7,
     .newc = 4, .expect = "<CSI>20;5H"},
    {.what = "home of a top window is bare", .curr = 5, .curc = 10, .newr = 0, .newc = 0,
     .expect = "<CSI>H"},
    {.what = "home of a lower window is CUP", .curr = 5, .curc = 10, .top = 12, .newr = 0,
     .newc = 0, .expect = "<CSI>13;1H"},
    {.what = "one short of the edge is not the edge", .curr = 5, .curc = 78, .newr = 5, .newc = 79,
     .expect = "<CSI>1C"},
    {.what = "edge: same row left is CUP, not CUB", .curr = 5, .curc = 79, .newr = 5, .newc = 3,
     .expect = "<CSI>6;4H"},
    {.what = "edge: same row column 0 is CUP, not CR", .curr = 5, .curc = 79, .newr = 5, .newc = 0,
     .expect = "<CSI>6;1H"},
    {.what = "edge: one left is CUP, not BS", .curr = 5, .curc = 79, .newr = 5, .newc = 78,
     .expect = "<CSI>6;79H"},
    {.what = "edge: same column down is CUP, not CUD", .curr = 5, .curc = 79, .newr = 8,
     .newc = 79, .expect = "<CSI>9;80H"},
    {.what = "edge: next row start may use NEL", .curr = 5, .curc = 79, .newr = 6, .newc = 0,
     .expect = "<NEL>"},
    {.what = "past the edge counts as the edge", .curr = 5, .curc = 81, .top = 12, .newr = 5,
     .newc = 70, .expect = "<CSI>18;71H"},
    {.what = "edge: home stays bare", .curr = 5, .curc = 79, .newr = 0, .newc = 0,
     .expect = "<CSI>H"},
    {.what = "column 500 is clamped to 79", .curr = 5, .curc = 10, .newr = 5, .newc = 500,
     .expect = "<CSI>69C"},
    {.what = "clamped column already there", .curr = 5, .curc = 79, .newr = 5, .newc = 500,
     .expect = ""},
    {.what = "after select: row -top, CUD to row 0", .curr = -12, .curc = 0, .top = 12, .newr = 0,
     .newc = 0, .expect = "<CSI>12B"},
    {.what = "after select: row -1, NEL to row 0", .curr = -1, .curc = 0, .top = 1, .newr = 0,
     .newc = 0, .expect = "<NEL>"},
    {.what = "after select: elsewhere is CUP", .curr = -12, .curc = 0, .top = 12, .newr = 3,
     .newc = 5, .expect = "<CSI>16;6H"},
    {.what = "narrow window", .curr = 2, .curc = 5, .top = 3, .numc = 40, .newr = 2, .newc = 45,
     .expect = "<CSI>34C"},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Goto : public Terminal, public testing::WithParamInterface<std::tuple<GotoCase, int>> {};

TEST_P(Goto, SendsTheShortestMoveAndKeepsTheCache) {
    const auto& [c, seven] = GetParam();
    Window w = make_window(c.top, 10, c.numc);
    use(w, seven, c.curr, c.curc);
    int used = term_goto(c.newr, c.newc);
    EXPECT_EQ(show_bytes(take()), expect_in(c.expect, seven)) << c.what;
    // The clamped column is both returned and cached, so a caller learns where the cursor really
    // went.
    int col = std::min(c.newc, c.numc - 1);
    EXPECT_EQ(used, col);
    EXPECT_EQ(curr, c.newr);
    EXPECT_EQ(curc, col);
}

INSTANTIATE_TEST_SUITE_P(Table, Goto,
                         testing::Combine(testing::ValuesIn(goto_cases), testing::Values(0, 1)),
                         [](const auto& p) {
                             return case_name(std::get<0>(p.param).what,
                                              std::get<1>(p.param));
                         });

// Every move between a grid of positions, starting from every kind of cache state, lands
// the emulator's cursor where the cache says it is.
TEST_F(Terminal, GotoMovesTheEmulatorCursorWhereTheCacheSays) {
    for (int seven = 0; seven <= 1; seven++) {
        const int top = 4, maxr = 5, numc = 20;
        Window w = make_window(top, maxr, numc);
        const int rows[] = {0, 1, 3, 5};
        const int cols[] = {0, 1, 7, 18, 19, 30};
        for (int fr : rows)
            for (int fc : cols)
                for (int tr : rows)
                    for (int tc : cols) {
                        // A fresh emulator for each pair keeps a wrong move from spoiling the
                        // pairs after it. Its 12 rows leave two below the window, which ends at
                        // row 9, so a cursor that runs out of the window is seen and not stopped
                        // by the screen's edge.
                        VtScreen vt(12, numc);
                        term_setup(seven);
                        term_select(&w); // cache at -top, 0 then the cursor (0, 0)
                        term_goto(fr, fc);
                        // Columns 19 and 30 both end in the last column. The character written
                        // there leaves the emulator waiting to wrap, and the cache is told column
                        // 20, one past the edge.
                        if (fc >= numc - 1)
                            term_write(0, "x", numc); // leave a pending wrap
                        int col = term_goto(tr, tc);
                        vt.feed(take());
                        SCOPED_TRACE(testing::Message() << seven << ": (" << fr << "," << fc
                                                        << ") -> (" << tr << "," << tc << ")");
                        // The emulator counts from the top of the screen and the target from the
                        // top of the window, hence the added top. The column is compared with the
                        // one term_goto returned, since column 30 is clamped to 19.
                        ASSERT_EQ(vt.cursor_row(), top + tr);
                        ASSERT_EQ(vt.cursor_col(), col);
                    }
    }
}

struct BadTarget {
    int newr, newc;
    // The text sent before the error; its 22 and 80 are the maxr and numc of the window built in
    // the test.
    const char* debug;
};

class GotoOutside : public Terminal, public testing::WithParamInterface<BadTarget> {};

TEST_P(GotoOutside, WritesTheDebugLineAndStopsWithError36) {
    Window w = make_window(0, 22, 80);
    use(w, 0, 5, 10);
    // A target outside the window ends the program instead of returning. exit_status catches that
    // end and hands back the status, 3 for an internal error.
    EXPECT_EQ(exit_status([&] { term_goto(GetParam().newr, GetParam().newc); }), 3)
        << "term_goto returned or ended otherwise";
    EXPECT_EQ(take(), std::string(GetParam().debug) + internal_error_bytes(36));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, GotoOutside,
    testing::Values(
        BadTarget{23, 0, "\r\n newr: 23 cwin->maxr: 22 newc: 0 cwin->numc: 80 \r\n"},
        BadTarget{-1, 4, "\r\n newr: -1 cwin->maxr: 22 newc: 4 cwin->numc: 80 \r\n"},
        BadTarget{3, -1, "\r\n newr: 3 cwin->maxr: 22 newc: -1 cwin->numc: 80 \r\n"},
        // the column is shown as it was asked for, before any clamping
        BadTarget{40, 500, "\r\n newr: 40 cwin->maxr: 22 newc: 500 cwin->numc: 80 \r\n"}),
    [](const testing::TestParamInfo<BadTarget>& p) {
        // gtest allows no minus sign in a test name, so -1 is spelled minus1.
        auto at = [](int v) { return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v); };
        return "row" + at(p.param.newr) + "_column" + at(p.param.newc);
    });

// The shift is taken off before the clamping at both ends: 15 - 10 is column 5, 3 - 10 is below 0
// and becomes 0, and 200 - 10 is past the edge and becomes 79. The moves build on each other from
// the cached column 40: 35 to the left, CR, then 79 to the right.
TEST_F(Terminal, GotoColSubtractsTheShiftAndStopsAtColumnZero) {
    Window w = make_window(0, 22, 80);
    w.shift = 10;
    use(w, 0, 5, 40);
    EXPECT_EQ(term_goto_col(&w, 5, 15), 5);
    EXPECT_EQ(term_goto_col(&w, 5, 3), 0); // text left of the shown part
    EXPECT_EQ(term_goto_col(&w, 5, 200), 79);
    EXPECT_EQ(show_bytes(take()), "<CSI>35D<CR><CSI>79C");
}

// ---- Editing primitives ----------------------------------------------------------------

TEST_F(Terminal, EditingPrimitivesAlwaysWriteTheirCountAndLeaveTheCache) {
    struct {
        // A lambda that captures nothing converts to a plain function pointer, so differing calls
        // fit in one table.
        void (*op)();
        const char* expect;
    } cases[] = {
        {[] { term_insert_lines(1); }, "<CSI>1L"}, {[] { term_delete_lines(1); }, "<CSI>1M"},
        {[] { term_insert_lines(7); }, "<CSI>7L"}, {[] { term_delete_lines(12); }, "<CSI>12M"},
        {[] { term_erase_eol(); }, "<CSI>K"},      {[] { term_delete_chars(1); }, "<CSI>1P"},
        {[] { term_delete_chars(3); }, "<CSI>3P"},
    };
    // Each of them erases cells, which some terminals fill with the attributes in force:
    // bold and reverse go off first (insert mode is no attribute of a cell and stays).
    struct {
        int before;
        const char* first;
        int after;
    } attrs[] = {
        {0, "", 0},
        {ATTR_INSERT, "", ATTR_INSERT},
        {ATTR_BOLD, "<CSI>m", 0},
        {ATTR_REVERSE | ATTR_INSERT, "<CSI>m", ATTR_INSERT},
        {ATTR_BOLD | ATTR_REVERSE, "<CSI>m", 0},
    };
    for (int seven = 0; seven <= 1; seven++)
        for (const auto& a : attrs)
            for (const auto& c : cases) {
                Window w = make_window(0, 22, 80);
                use(w, seven, 4, 9);
                // Set after use(), whose set-up clears the attributes.
                curattr = a.before;
                c.op();
                EXPECT_EQ(show_bytes(take()), expect_in(std::string(a.first) + c.expect, seven))
                    << c.expect << " with attributes " << a.before;
                EXPECT_EQ(cwin, &w);
                // The cached position must hold after the operation, because the next term_goto
                // works out a relative move from it.
                EXPECT_EQ(curr, 4);
                EXPECT_EQ(curc, 9);
                // Recording the attributes as off matters as much as sending SGR 0: with a stale
                // value the next write in bold would send nothing and come out plain.
                EXPECT_EQ(curattr, a.after);
            }
}

// The diamond fills the last column, where the terminal then holds a pending wrap: the cache
// must send the next move as an absolute one.
TEST_F(Terminal, TruncationMarkLeavesTheCursorBeyondTheEdge) {
    for (int seven = 0; seven <= 1; seven++) {
        Window w = make_window(0, 22, 80);
        use(w, seven, 4, 79);
        term_write_mark();
        EXPECT_EQ(show_bytes(take()), "<SO>`<SI>");
        EXPECT_GT(curc, 79);
        // The cache now says 80, so column 79 does not count as "already there" and is addressed
        // with CUP, which also ends the pending wrap.
        term_goto(4, 79);
        EXPECT_EQ(show_bytes(take()), expect_in("<CSI>5;80H", seven));
    }
}

TEST_F(Terminal, TruncationMarkShowsTheDiamondOfTheSpecialGraphicsSet) {
    VtScreen vt(5, 20);
    Window w = make_window(0, 3, 20);
    // The emulator must see the set-up string too: it designates the special graphics set as G1,
    // which SO selects for the mark. Without it the grave accent would show as itself.
    term_setup(0);
    term_select(&w);
    term_write(0, "ab", 2);
    term_write_mark();
    term_write(0, "cd", 5);
    vt.feed(take());
    EXPECT_EQ(vt.row(0), "ab◆cd"); // SI went back to the ordinary set
}

TEST_F(Terminal, TruncationMarkMovesTheCachedColumnLikeACharacter) {
    struct {
        // A mark adds one to the column as long as that column is inside the window; from 80 on,
        // one past the edge, the value stays as it is.
        int curc, after;
    } cases[] = {{0, 1}, {9, 10}, {78, 79}, {79, 80}, {80, 80}, {81, 81}};
    for (const auto& c : cases) {
        Window w = make_window(0, 22, 80);
        use(w, 0, 4, c.curc);
        term_write_mark();
        EXPECT_EQ(show_bytes(take()), "<SO>`<SI>");
        EXPECT_EQ(curr, 4);
        EXPECT_EQ(curc, c.after) << "from " << c.curc;
    }
}

// The diamond drawn again in the last column, with nothing written before it, stays on
// its row: the terminal holds a pending wrap after the first one.
TEST_F(Terminal, TruncationMarkRewrittenInTheLastColumnStaysOnItsRow) {
    VtScreen vt(5, 20);
    Window w = make_window(0, 3, 20);
    term_setup(0);
    term_select(&w);
    for (int i = 0; i < 2; i++) {
        // On the second pass the cached column is 20 and not 19, so this sends an absolute move.
        // If it sent nothing, the second diamond would wrap onto row 2.
        term_goto(1, 19);
        term_write_mark();
    }
    term_goto(2, 0);
    term_write(0, "next", 4);
    vt.feed(take());
    EXPECT_EQ(vt.row(1), std::string(19, ' ') + "◆");
    EXPECT_EQ(vt.row(2), "next");
}

// ---- Writing text ----------------------------------------------------------------------

struct AttrCase {
    const char* what;
    // The attributes in force before the write and the ones asked for.
    int from, attr;
    const char* expect;
};

// Among the plain numbers 3 is bold and insert, 5 bold and reverse, 7 all three. Insert is
// switched by its own mode, apart from SGR. SGR 0 is sent when bold or reverse has to go off, and
// what should stay is then set again: from 5 to bold sends SGR 0, then SGR 1. When something is
// merely added there is no SGR 0, but the wanted ones are sent in full, so bold to 5 repeats SGR
// 1.
const AttrCase attr_cases[] = {
    {"nothing changes", 5, 5, "x"},
    {"bold from nothing", 0, ATTR_BOLD, "<CSI>1mx"},
    {"bold after reverse: SGR 0 then SGR 1", ATTR_REVERSE, ATTR_BOLD, "<CSI>m<CSI>1mx"},
    {"reverse after bold: SGR 0 then SGR 7", ATTR_BOLD, ATTR_REVERSE, "<CSI>m<CSI>7mx"},
    {"bold+reverse after bold: no SGR 0", ATTR_BOLD, 5, "<CSI>1m<CSI>7mx"},
    {"bold+insert after bold: only IRM set", ATTR_BOLD, 3, "<CSI>4hx"},
    {"insert off keeps bold", 3, ATTR_BOLD, "<CSI>4lx"},
    {"all off", 7, 0, "<CSI>4l<CSI>mx"},
    {"reverse off keeps bold", 5, ATTR_BOLD, "<CSI>m<CSI>1mx"},
    {"bits above 7 are ignored", 0, 8 | ATTR_BOLD, "<CSI>1mx"},
};

class Attributes : public Terminal,
                   public testing::WithParamInterface<std::tuple<AttrCase, int>> {};

TEST_P(Attributes, AreSwitchedOnlyAsFarAsNeeded) {
    const auto& [c, seven] = GetParam();
    Window w = make_window(0, 22, 80);
    use(w, seven, 2, 3);
    curattr = c.from;
    term_write(c.attr, "x", 4);
    EXPECT_EQ(show_bytes(take()), expect_in(c.expect, seven)) << c.what;
    // The cache keeps the three known bits; a higher bit left in it would make the next comparison
    // see a change that is none.
    EXPECT_EQ(curattr, c.attr & 7);
    EXPECT_EQ(curc, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, Attributes,
                         testing::Combine(testing::ValuesIn(attr_cases), testing::Values(0, 1)),
                         [](const auto& p) {
                             return case_name(std::get<0>(p.param).what,
                                              std::get<1>(p.param));
                         });

// The third argument of term_write is the column the caller says the cursor will have, and it is
// recorded even without text. The attribute switch waits for a write that has something to show.
TEST_F(Terminal, WritingAnEmptyStringSendsNothingButMovesTheColumn) {
    Window w = make_window(0, 22, 80);
    use(w, 0, 2, 3);
    curattr = ATTR_REVERSE;
    term_write(ATTR_BOLD | ATTR_INSERT, "", 17);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(curattr, ATTR_REVERSE);
    EXPECT_EQ(curc, 17);
}

TEST_F(Terminal, ColumnAfterWritingStaysAtTheEdgeOnceThere) {
    struct {
        // The cached column before, the column claimed by the caller, and the column recorded. The
        // claim is taken as given from column 79 or less; from 80 or more the record is numc - 1.
        int curc, newcol, expect;
    } cases[] = {
        {10, 15, 15}, // an ordinary run
        {70, 80, 80}, // reaching the edge: recorded as given
        {79, 81, 81}, // from the last column, still inside: as given
        {80, 3, 79},  // from beyond the edge: the edge, whatever is claimed
        {81, 85, 79},
    };
    for (const auto& c : cases) {
        Window w = make_window(0, 22, 80);
        use(w, 0, 2, c.curc);
        term_write(0, "y", c.newcol);
        EXPECT_EQ(curc, c.expect) << c.curc << " -> " << c.newcol;
    }
}

// One undetermined coordinate is enough, and an empty text is no excuse. The position is checked
// before anything is sent, since the bold asked for here leaves no SGR ahead of the error.
TEST_F(Terminal, WritingWithTheCursorUndeterminedIsError38) {
    struct {
        int r, c;
        const char* text;
    } cases[] = {{-1, -1, "x"}, {-1, 5, "x"}, {3, -1, "x"}, {-1, -1, ""}};
    for (const auto& c : cases) {
        Window w = make_window(0, 22, 80);
        use(w, 0, c.r, c.c);
        EXPECT_EQ(exit_status([&] { term_write(ATTR_BOLD, c.text, 1); }), 3)
            << "term_write returned or ended otherwise";
        EXPECT_EQ(take(), internal_error_bytes(38));
    }
}

// On the alternate screen an internal error goes back to the normal screen first, so that
// its message stays in view after the end; the reset string ends the same way.
TEST_F(Terminal, TheAlternateScreenIsLeftBeforeAnInternalErrorAndByTheReset) {
    for (int seven = 0; seven <= 1; seven++) {
        // This hides the terminal layer's own csi on purpose of the test: the expected bytes are
        // then spelled out here and not read from the state under test.
        const std::string csi = seven ? "\x1b[" : "\x9b";
        Window w = make_window(0, 22, 80);
        term_setup(seven, true);
        // rfind with position 0 can match at the start alone, so this asks whether the output
        // begins with the switch to the alternate screen.
        EXPECT_EQ(take().rfind(csi + "?1049h\x1b=", 0), 0u) << "entered first";
        w.flags |= Window::onscreen;
        // Set-up has cleared cwin and homed the cursor. The window is put back and the cursor made
        // undetermined, so that the write below fails with error 38.
        cwin = &w;
        curr = -1;
        curc = -1;
        EXPECT_EQ(exit_status([&] { term_write(0, "x", 1); }), 3);
        EXPECT_EQ(show_bytes(take()), show_bytes(csi + "?1049l" + internal_error_bytes(38, csi)));
        // The error has already left the alternate screen, so it is entered again for the reset.
        term_setup(seven, true);
        take();
        term_reset();
        const std::string reset = take();
        // "?1049l" has six characters, so this cuts off the tail made of the introducer and those
        // six.
        EXPECT_EQ(show_bytes(reset.substr(reset.size() - csi.size() - 6)),
                  show_bytes(csi + "?1049l"))
            << "left last";
        term_reset(); // a second reset leaves nothing more
        EXPECT_EQ(take().find("1049"), std::string::npos);
    }
}

// ---- Set-up, reset, selecting and clearing ---------------------------------------------

TEST_F(Terminal, SetUpStringInBothFormsAndTheCacheItLeaves) {
    // Both forms are written out in full here instead of going through expect_in, which fixes the
    // complete string of each.
    const char* expect[2] = {
        "<ESC>=<CSI>H<CSI>2J<CSI>4l<CSI>m<CSI>?6l<ESC>)0<CSI>?4l<CSI>r"
        "<CSI>?1061s<CSI>?1061h<CSI>?1035s<CSI>?1035l<CSI>>25u<CSI>?2004h",
        "<ESC>=<ESC>[H<ESC>[2J<ESC>[4l<ESC>[m<ESC>[?6l<ESC>)0<ESC>[?4l<ESC>[r"
        "<ESC>[?1061s<ESC>[?1061h<ESC>[?1035s<ESC>[?1035l<ESC>[>25u<ESC>[?2004h",
    };
    for (int seven = 0; seven <= 1; seven++) {
        Window w = make_window(3, 4, 80);
        // The window, the cursor and the attributes are given values that set-up must clear; from
        // a fresh state the checks below would prove nothing.
        cwin = &w;
        curr = 7;
        curc = 8;
        curattr = 7;
        term_setup(seven);
        EXPECT_EQ(show_bytes(take()), expect[seven]);
        EXPECT_EQ(cwin, nullptr);
        // Resetting the scrolling region homes the cursor, so 0, 0 is where the terminal has it
        // after the string.
        EXPECT_EQ(curr, 0);
        EXPECT_EQ(curc, 0);
        EXPECT_EQ(curattr, 0);
        // The introducers are globals that later sequences are built from, so the chosen form
        // lasts until the next set-up or clearing of the globals.
        EXPECT_EQ(std::string(csi), seven ? "\033[" : "\x9b");
        EXPECT_EQ(std::string(nel), seven ? "\033E" : "\x85");
    }
}

// The reset takes back the set-up's last steps in reverse order: bracketed paste off, the keyboard
// flags popped, then modes 1035 and 1061 restored from the values set-up saved. The move to row
// 135 stops at the bottom of a shorter screen and the line feed may scroll, so the cache cannot
// name the row and holds -1.
TEST_F(Terminal, ResetStringInBothFormsLeavesTheCursorUndetermined) {
    const char* expect[2] = {
        "<ESC>><CSI>?2004l<CSI><u<CSI>?1035r<CSI>?1061r<CSI>4l<CSI>m<CSI>r<CSI>135;1H<CR><LF>",
        "<ESC>><ESC>[?2004l<ESC>[<u<ESC>[?1035r<ESC>[?1061r<ESC>[4l<ESC>[m<ESC>[r<ESC>[135;1H<CR><LF>",
    };
    for (int seven = 0; seven <= 1; seven++) {
        term_setup(seven);
        take();
        term_reset();
        EXPECT_EQ(show_bytes(take()), expect[seven]);
        EXPECT_EQ(curr, -1);
        EXPECT_EQ(curc, -1);
    }
}

// The region goes from top + 1 to top + maxr + 1, so top 12 with maxr 10 gives 13;23. Setting it
// homes the terminal's cursor, which is row -top for the window, and the move to the window's
// cursor starts from there: 23 rows down for a window at 23. A terminal refuses a region of one
// row, so such a window gets the whole screen.
TEST_F(Terminal, SelectSetsTheRegionAndGoesToTheWindowCursor) {
    struct {
        const char* what;
        int top, maxr, crow, ccol, shift;
        const char* expect;
    } cases[] = {
        {"lower window", 12, 10, 3, 5, 0, "<CSI>13;23r<CSI>16;6H"},
        {"top window, cursor at home", 0, 10, 0, 0, 0, "<CSI>1;11r"},
        {"top window, cursor below", 0, 10, 2, 0, 0, "<CSI>1;11r<CSI>2B"},
        {"one-row window: whole screen", 23, 0, 0, 0, 0, "<CSI>r<CSI>23B"},
        {"one-row window, cursor after a prompt", 23, 0, 0, 14, 0, "<CSI>r<CSI>24;15H"},
        {"shifted text", 0, 10, 4, 30, 10, "<CSI>1;11r<CSI>5;21H"},
        {"cursor left of the shift", 2, 10, 1, 3, 10, "<CSI>3;13r<CSI>3B"},
    };
    for (int seven = 0; seven <= 1; seven++)
        for (const auto& c : cases) {
            Window w = make_window(c.top, c.maxr, 80);
            // The window keeps its cursor column in text columns. The shift is taken off when the
            // cursor is placed: 30 with a shift of 10 is screen column 20, sent as 21.
            w.crow = c.crow;
            w.ccol = c.ccol;
            w.shift = c.shift;
            term_setup(seven);
            take();
            term_select(&w);
            EXPECT_EQ(show_bytes(take()), expect_in(c.expect, seven)) << c.what;
            EXPECT_EQ(cwin, &w);
            EXPECT_EQ(curr, c.crow);
            EXPECT_EQ(curc, std::max(0, c.ccol - c.shift));
        }
}

// The refusal comes before any region or cursor bytes, and cwin still names the window that was
// selected before.
TEST_F(Terminal, SelectingAWindowWithoutScreenAreaIsError35) {
    Window on = make_window(0, 10, 80);
    Window off = make_window(12, 10, 80);
    off.flags = 0;
    use(on, 0, 1, 1);
    EXPECT_EQ(exit_status([&] { term_select(&off); }), 3)
        << "term_select returned or ended otherwise";
    EXPECT_EQ(take(), internal_error_bytes(35));
    EXPECT_EQ(cwin, &on);
}

// A window at the top goes to its last cell, erases from the start of the screen up to there and
// homes. A lower window cannot do that without wiping the rows above it, so it goes to its first
// row and inserts maxr + 1 lines, which pushes its old rows out of the scrolling region: 11 lines
// for maxr 10.
TEST_F(Terminal, ClearBytesForATopAndALowerWindow) {
    struct {
        int top, maxr, r, c;
        const char* expect;
    } cases[] = {
        {0, 10, 4, 7, "<CSI>11;80H<CSI>1J<CSI>H"},
        {12, 10, 4, 7, "<CSI>13;1H<CSI>11L"},
        {12, 10, 0, 0, "<CSI>11L"},
        {12, 0, 0, 3, "<CR><CSI>1L"},
    };
    for (int seven = 0; seven <= 1; seven++)
        for (const auto& c : cases) {
            Window w = make_window(c.top, c.maxr, 80);
            use(w, seven, c.r, c.c);
            term_clear();
            EXPECT_EQ(show_bytes(take()), expect_in(c.expect, seven));
            EXPECT_EQ(curr, 0);
            EXPECT_EQ(curc, 0);
        }
}

// The screen outside the window survives a clear, and the window's rows end blank.
TEST_F(Terminal, ClearBlanksExactlyTheWindowRows) {
    struct {
        // A top window, one in the middle with rows on both sides, and a one-row window on the
        // last row, whose scrolling region is the whole screen.
        int top, maxr;
    } cases[] = {{0, 4}, {5, 3}, {9, 0}};
    for (const auto& c : cases) {
        VtScreen vt(10, 20);
        term_setup(0);
        // The rows are filled behind the cache's back. That does not matter, as term_select sets
        // the region afterwards, which homes the cursor wherever it was.
        std::string fill;
        for (int r = 0; r < 10; r++)
            fill += "\033[" + std::to_string(r + 1) + ";1Hrow " + std::to_string(r);
        vt.feed(take() + fill);
        Window w = make_window(c.top, c.maxr, 20);
        // The cursor starts on the last row and off column 0, so the clear has to bring it back to
        // the window's first cell.
        w.crow = c.maxr;
        w.ccol = 3;
        term_select(&w);
        term_clear();
        vt.feed(take());
        for (int r = 0; r < 10; r++) {
            bool inside = r >= c.top && r <= c.top + c.maxr;
            EXPECT_EQ(vt.row(r), inside ? "" : "row " + std::to_string(r))
                << "top " << c.top << " row " << r;
        }
        EXPECT_EQ(vt.cursor_row(), c.top);
        EXPECT_EQ(vt.cursor_col(), 0);
    }
}

TEST_F(Terminal, GlobalsClearGoesBackToTheStartState) {
    Window w = make_window(0, 10, 80);
    // The 7-bit form is chosen here so that the return of csi and nel to the 8-bit form can be
    // seen.
    use(w, 1, 3, 4);
    curattr = 5;
    terminal_globals_clear();
    EXPECT_EQ(cwin, nullptr);
    EXPECT_EQ(curr, 0);
    EXPECT_EQ(curc, 0);
    EXPECT_EQ(curattr, 0);
    EXPECT_EQ(std::string(csi), "\x9b");
    EXPECT_EQ(std::string(nel), "\x85");
}

// ---- The whole editor in each form -----------------------------------------------------

// A short session in each form: the other form's introducers never appear.
TEST(Forms, SevenBitRunSendsNoC1ControlsAndEightBitRunNoEscBracket) {
    for (int seven = 0; seven <= 1; seven++) {
        TempDir dir;
        dir.write("f", "first line\n\tsecond\nthird\n");
        Session s;
        // The text is edited and then quit with the loss confirmed, so drawing, inserting and
        // deleting are all exercised while the file must end as it began.
        s.keys(keys::DOWN + keys::RIGHT + "ab" + keys::DEL + keys::gold("q") + "y\r");
        std::vector<std::string> args{dir.file("f")};
        if (seven)
            args.insert(args.begin(), "-7");
        EXPECT_EQ(s.run(args), 0);
        EXPECT_TRUE(s.input_exhausted());
        // The size is free: the alternate screen first, in the same form.
        std::string setup = seven ? "\033[?1049h\033=\033[H" : "\x9b?1049h\033=\x9bH";
        // The banner is 11 characters long with its CR and LF, so the set-up must follow it
        // directly. If neither string is found the two sides still differ, because 11 is added to
        // one of them.
        EXPECT_EQ(s.output.find(setup), s.output.find("Pliv T0.3\r\n") + 11);
        if (seven) {
            // The file and the keys typed hold no such bytes, so a byte from 0x80 to 0x9f here can
            // be nothing but a C1 control. The unsigned type matters: where char is signed these
            // values would be negative and slip through the comparison.
            for (unsigned char c : s.output)
                ASSERT_FALSE(c >= 0x80 && c <= 0x9f) << show_bytes(s.output);
        }
        if (!seven) {
            // The search names the two 7-bit introducers and not ESC alone, since ESC = and ESC )0
            // belong to the 8-bit form as well.
            EXPECT_EQ(s.output.find("\033["), std::string::npos) << show_bytes(s.output);
            EXPECT_EQ(s.output.find("\033E"), std::string::npos) << show_bytes(s.output);
        }
        EXPECT_EQ(dir.read("f"), "first line\n\tsecond\nthird\n");
    }
}

} // namespace

namespace {

// ---- The run settings ----------------------------------------------------------------------

// What the locale, the options and the kind of program decide; the editor and pliv-keys both
// take theirs from here (tests/test_keys_tool.cpp runs both and compares their set-up).
TEST(RunSettings, FromTheLocaleTheOptionsAndTheProgram) {
    struct SettingsCase {
        const char* what;
        // In order: a UTF-8 locale, -7, -p given, -w given, and whether the program is the editor.
        RunChoices in;
        bool utf8, seven, alternate;
    };
    // Controls are 7-bit with -7 or in a UTF-8 locale, where a lone byte such as 0x9b is not a
    // valid character. The alternate screen needs the editor with neither -p nor -w: one of them
    // alone already turns it off, and pliv-keys does without it whatever the options.
    const SettingsCase cases[] = {
        {"the classic run", {false, false, true, true, true}, false, false, false},
        {"the editor, size free", {false, false, false, false, true}, false, false, true},
        {"the editor, -p only", {false, false, true, false, true}, false, false, false},
        {"the editor, -w only", {false, false, false, true, true}, false, false, false},
        {"the editor, -7", {false, true, false, false, true}, false, true, true},
        {"the editor, UTF-8", {true, false, false, false, true}, true, true, true},
        {"the editor, UTF-8 and -p -w", {true, false, true, true, true}, true, true, false},
        {"pliv-keys", {false, false, false, false, false}, false, false, false},
        {"pliv-keys -7", {false, true, false, false, false}, false, true, false},
        {"pliv-keys, UTF-8", {true, false, false, false, false}, true, true, false},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunSettings s = decide_run_settings(c.in);
        EXPECT_EQ(s.utf8, c.utf8);
        EXPECT_EQ(s.seven_bit_controls, c.seven);
        EXPECT_EQ(s.seven_bit_keys, c.seven) << "keys are read in the form that is sent";
        // On in each case, whatever the locale, the options or the program.
        EXPECT_TRUE(s.keyboard_modes);
        EXPECT_EQ(s.alternate_screen, c.alternate);
    }
}

} // namespace
