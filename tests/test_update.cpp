// Screen update: the bytes update_line chooses for an edit inside a line, and the screen
// rule (every row shows what the records say) after line updates, repaints, scrolls and
// span redraws, checked on an emulated screen.
#include <array>
#include <random>

#include "support/window.h"

namespace {

// Give the window `n` lines "line 0", "line 1", ...
void fill(HandWindow& d, int n) {
    // Numbering starts at 0, so when the window is empty beforehand, the text of a line names its
    // own index and the tests can read off which record a row shows.
    for (int i = 0; i < n; i++)
        d.add("line " + std::to_string(i));
}

// The window the update_line tests start from: eight lines "line 0" ... "line 7", line 4
// holding `text` on row 4 with the cursor at its start, the window selected and painted, and
// -o's flag when `noinsdel`. Returns line 4.
Line* line_4_shows(HandWindow& d, const std::string& text, bool noinsdel = false) {
    fill(d, 8);
    // The flag goes in before the window is selected and painted, so the whole test runs under it.
    if (noinsdel)
        d.w->flags |= Window::noinsdel;
    Line* l = d.line(4);
    d.retext(l, text);
    d.cursor(4, 0, 4);
    d.select();
    d.paint();
    return l;
}

// ---- update_line: the bytes --------------------------------------------------------------

struct Edit {
    // Name of the case, put into the trace so that a failing row of the table can be found.
    const char* what;
    std::string before, after;
    // The change as update_line is told of it: the index, how many new characters stand there, the
    // column of the index, and the column where the replaced text ended on the old line. Deleting
    // index 2 of "abcdef" passes 2, 0, 2, 3. A pure insertion has no old end and passes oldcol -1.
    int idx, n, col, oldcol;
    UpdateMode mode;
    bool noinsdel = false;
    // Number of text columns hidden at the left. With shift 10, text column 10 stands in screen
    // column 0.
    int shift = 0;
    std::string bytes; // sent by update_line, in show_bytes notation
    // The return value is a text column, not a screen column, so it may lie left of the shift or
    // beyond the right edge.
    int result;
};

// Line 4 of the text stands on row 4 and shows `before`; the terminal cursor stands at the
// change. After the update the row must show `after`.
void run_edit(const Edit& e, std::string* bytes, int* result) {
    // The window covers rows 0 to 22 and is 80 columns wide, so the last screen column is 79
    // whatever the shift.
    HandWindow d(0, 22, 80, e.shift);
    Line* l = line_4_shows(d, e.before, e.noinsdel);
    // The column is measured on the old text. That is also right for the new text, because the two
    // agree up to the index.
    const int col = e.col >= 0 ? e.col : index_to_col(0, d.w->limit, e.before.c_str(), e.idx);
    term_goto_col(d.w, 4, col);
    // Drops the bytes of the painting and the cursor move, so that the next take() returns what
    // update_line sent and nothing before it.
    d.take();
    // The record is changed before the call, because update_line draws from the text it is given,
    // while the terminal still shows the old text.
    d.retext(l, e.after);
    *result = update_line(d.w, 4, e.col, e.oldcol, line_text(l), e.idx, e.n, e.mode);
    *bytes = d.take();
    d.w->cidx = e.idx;
    expect_screen_rule(d);
    // With unmoved the cursor stays where drawing ended, which the return value does not tell, so
    // it is not checked.
    if (e.mode != UpdateMode::unmoved) {
        EXPECT_EQ(d.screen.cursor_row(), 4);
        // The result is turned into a screen column and held within the row. With shift 10, result
        // 6 gives -4 and so column 0; with shift 0, result 81 gives column 79.
        EXPECT_EQ(d.screen.cursor_col(), std::clamp(*result - e.shift, 0, 79));
    }
}

// Compares exact bytes, so a change in how update_line weighs its methods fails here even when the
// row still looks right. Where insert mode is expected, the bytes end right after the new text:
// the mode is left on, and code that draws afterwards has to reckon with that.
TEST(UpdateLine, ChoosesTheCheapestBytes) {
    const std::string z76(76, 'z'), z77(77, 'z'), z78(78, 'z'), z83(83, 'z'), z90(90, 'z');
    // How the numbers arise, for the tab that moves to the next stop: in "abcdefg" the tab fills
    // column 7 and X stands in column 8. With Y inserted the tab starts at column 8 and reaches to
    // 16. Drawing therefore sends "Ycdefg", eight blanks and X, ends at column 17, and goes back
    // 14 to column 3. Positions in the bytes count from 1, so <CSI>5;4H is row 4, column 3.
    const Edit cases[] = {
        {.what = "typing X at index 2: insert mode", .before = "abcdef", .after = "abXcdef",
         .idx = 2, .n = 1, .col = 2, .oldcol = -1, .mode = UpdateMode::after_new,
         .bytes = "<CSI>4hX", .result = 3},
        {.what = "deleting index 2: DCH and the tail again", .before = "abcdef", .after = "abdef",
         .idx = 2, .n = 0, .col = 2, .oldcol = 3, .mode = UpdateMode::at_change,
         .bytes = "<CSI>1Pdef<CSI>3D", .result = 2},
        {.what = "deleting index 2 with noinsdel: EL", .before = "abcdef", .after = "abdef",
         .idx = 2, .n = 0, .col = 2, .oldcol = 3, .mode = UpdateMode::at_change, .noinsdel = true,
         .bytes = "<CSI>Kdef<CSI>3D", .result = 2},
        {.what = "typing with noinsdel rewrites the tail", .before = "abcdef", .after = "abXcdef",
         .idx = 2, .n = 1, .col = 2, .oldcol = -1, .mode = UpdateMode::after_new, .noinsdel = true,
         .bytes = "Xcdef<CSI>4D", .result = 3},
        {.what = "same width: only the new character", .before = "abcdef", .after = "abXdef",
         .idx = 2, .n = 1, .col = 2, .oldcol = 3, .mode = UpdateMode::after_new, .bytes = "X",
         .result = 3},
        {.what = "X into a 79-character line: rewrite", .before = "ab" + z77, .after = "abX" + z77,
         .idx = 2, .n = 1, .col = 2, .oldcol = -1, .mode = UpdateMode::after_new,
         .bytes = "X" + z77 + "<CSI>5;4H", .result = 3},
        {.what = "X into an 80-character line: rewrite and diamond", .before = "ab" + z78,
         .after = "abX" + z78, .idx = 2, .n = 1, .col = 2, .oldcol = -1,
         .mode = UpdateMode::after_new, .bytes = "X" + std::string(76, 'z') + "<SO>`<SI><CSI>5;4H",
         .result = 3},
        {.what = "tail no longer reaching the edge: erase and rewrite", .before = "ab" + z83,
         .after = "ab" + z77, .idx = 2, .n = 0, .col = 2, .oldcol = 6,
         .mode = UpdateMode::at_change, .bytes = "<CSI>K" + z77 + "<CSI>5;3H", .result = 2},
        {.what = "same width in the last column of a cut line: the diamond stays",
         .before = std::string(81, 'z'), .after = std::string(79, 'z') + "Qz", .idx = 79, .n = 1,
         .col = 79, .oldcol = 80, .mode = UpdateMode::after_new, .bytes = "<SO>`<SI><CSI>5;80H",
         .result = 80},
        {.what = "X before a tab that keeps its stop", .before = "ab\tcd", .after = "abX\tcd",
         .idx = 2, .n = 1, .col = 2, .oldcol = -1, .mode = UpdateMode::after_new, .bytes = "X",
         .result = 3},
        {.what = "deleting before a tab that keeps its stop", .before = "abc\td", .after = "ab\td",
         .idx = 2, .n = 0, .col = 2, .oldcol = 3, .mode = UpdateMode::at_change,
         .bytes = "      <CSI>6D", .result = 2},
        {.what = "8 characters before a tab: insert mode", .before = "ab\tcd",
         .after = "abXXXXXXXX\tcd", .idx = 2, .n = 8, .col = 2, .oldcol = -1,
         .mode = UpdateMode::after_new, .bytes = "<CSI>4hXXXXXXXX", .result = 10},
        {.what = "a tab moving to the next stop: rewrite", .before = "abcdefg\tX",
         .after = "abYcdefg\tX", .idx = 2, .n = 1, .col = 2, .oldcol = -1,
         .mode = UpdateMode::after_new, .bytes = "Ycdefg        X<CSI>14D", .result = 3},
        {.what = "inserting left of the shown part: rewrite", .before = "0123456789abcdefghij",
         .after = "01234X56789abcdefghij", .idx = 5, .n = 1, .col = 5, .oldcol = -1,
         .mode = UpdateMode::after_new, .shift = 10, .bytes = "9abcdefghij<CR>", .result = 6},
        // Rule d at its boundary: a tail shown up to the last column may hide more beyond it
        // (nothing to pull in with DCH), one ending a column before may not.
        {.what = "deleting in an 80-character line: erase and rewrite", .before = "ab" + z78,
         .after = "ab" + z77, .idx = 2, .n = 0, .col = 2, .oldcol = 3,
         .mode = UpdateMode::at_change, .bytes = "<CSI>K" + z77 + "<CSI>5;3H", .result = 2},
        {.what = "deleting in a 79-character line: DCH", .before = "ab" + z77, .after = "ab" + z76,
         .idx = 2, .n = 0, .col = 2, .oldcol = 3, .mode = UpdateMode::at_change,
         .bytes = "<CSI>1P" + z76 + "<CSI>76D", .result = 2},
        // Rule b at its boundary: the line reaching one column short of the edge is shifted.
        {.what = "X into a 78-character line: insert mode", .before = "ab" + z76,
         .after = "abX" + z76, .idx = 2, .n = 1, .col = 2, .oldcol = -1,
         .mode = UpdateMode::after_new, .bytes = "<CSI>4hX", .result = 3},
        // Rule e at its boundary: inserting at the first shown column is inserting inside the
        // shown part; one column left of it is not.
        {.what = "inserting at the first shown column: insert mode",
         .before = "0123456789abcdefghij", .after = "0123456789Xabcdefghij", .idx = 10, .n = 1,
         .col = 10, .oldcol = -1, .mode = UpdateMode::after_new, .shift = 10, .bytes = "<CSI>4hX",
         .result = 11},
        {.what = "inserting one column left of the shown part: rewrite",
         .before = "0123456789abcdefghij", .after = "012345678X9abcdefghij", .idx = 9, .n = 1,
         .col = 9, .oldcol = -1, .mode = UpdateMode::after_new, .shift = 10,
         .bytes = "9abcdefghij<CR>", .result = 10},
        {.what = "a change beyond the right edge draws nothing", .before = z90,
         .after = z90.substr(0, 81) + "X" + z90.substr(81), .idx = 81, .n = 1, .col = 81,
         .oldcol = -1, .mode = UpdateMode::after_new, .bytes = "", .result = 81},
    };
    for (const Edit& e : cases) {
        SCOPED_TRACE(e.what);
        std::string bytes;
        int result = 0;
        // run_edit checks the resulting screen and cursor itself. The bytes and the result come
        // back here, where the trace already names the case.
        run_edit(e, &bytes, &result);
        EXPECT_EQ(show_bytes(bytes), e.bytes);
        EXPECT_EQ(result, e.result);
    }
}

// Nothing is drawn for a change beyond the right edge, but the cursor goes to the last column.
TEST(UpdateLine, BeyondTheEdgeTheCursorGoesToTheLastColumn) {
    // Neither mode may draw. The line is 90 characters long and stays cut after the change at
    // index 85, so the visible row, diamond included, is already right.
    for (UpdateMode mode : {UpdateMode::at_change, UpdateMode::after_new}) {
        SCOPED_TRACE(mode == UpdateMode::at_change ? "at_change" : "after_new");
        HandWindow d;
        line_4_shows(d, std::string(90, 'z'));
        // Starts from column 0, so that the move to the last column must show up in the bytes as
        // 79 steps to the right.
        term_goto_col(d.w, 4, 0);
        d.take();
        // The column after the new characters is not computed beyond the limit.
        EXPECT_EQ(update_line(d.w, 4, 85, -1, line_text(d.line(4)), 85, 1, mode), 85);
        EXPECT_EQ(show_bytes(d.take()), "<CSI>79C");
    }
}

// Same-width changes one after the other at the edge of a cut line, the cursor left where
// drawing ended (as a substitution does): the diamond stays in the last column and the next
// row is untouched.
TEST(UpdateLine, ChangesInARowAtTheEdgeKeepTheDiamondOnItsRow) {
    HandWindow d;
    std::string text(90, 'z');
    Line* l = line_4_shows(d, text);
    // These indexes straddle the edge: 78 is the last column that shows its character, 79 is the
    // column of the diamond, and 80 and 81 are hidden. After the Q in column 78 the cursor stands
    // where the diamond already is.
    for (int i : {78, 79, 80, 81}) {
        SCOPED_TRACE(i);
        text[i] = 'Q';
        d.retext(l, text);
        // Passing col -1 lets update_line work out the column from the index. The old end can be
        // measured on the changed text because Q is as wide as the z it replaces, so for index 78
        // it is 79 either way.
        update_line(d.w, 4, -1, index_to_col(0, 80, text.c_str(), i + 1), line_text(l), i, 1,
                    UpdateMode::unmoved);
        expect_screen_rule(d);
    }
    // A character sent after the last column has been filled would wrap onto this row.
    EXPECT_EQ(d.screen.row(5), "line 5");
}

// ---- update_line: the screen rule over many edits ---------------------------------------

struct Change {
    const char* what;
    std::string before;
    // The edit takes ndel characters away at idx and puts `insert` in their place. The new text,
    // the columns and n are derived from these, so the table needs no precomputed values.
    int idx, ndel;
    std::string insert;
    int shift = 0;
    bool noinsdel = false;
    UpdateMode mode = UpdateMode::after_new;
    bool col_computed = false; // pass col -1
    bool n_to_end = false;     // pass n -1
};

// Says nothing about which bytes are sent. It checks the drawn row, the return value and the
// cursor, so these cases keep holding if update_line picks another way to draw the same edit.
TEST(UpdateLine, KeepsTheRowTrueToTheText) {
    const std::string z79(79, 'z'), z80(80, 'z'), z81(81, 'z'), z90(90, 'z');
    const std::string abc = "0123456789abcdefghij";
    // The deletions beyond the edge matter because a hidden change can still alter the last
    // column. 81 characters less the one at index 80 leave 80, which fit, so the diamond must give
    // way to a z. Likewise 72 characters and a tab end exactly at column 80, and once the q behind
    // them is gone nothing is cut any more.
    const Change cases[] = {
        {.what = "insert at the start", .before = "abcdef", .idx = 0, .ndel = 0, .insert = "XY"},
        {.what = "insert at the end", .before = "abcdef", .idx = 6, .ndel = 0, .insert = "XY"},
        {.what = "insert into an empty line", .before = "", .idx = 0, .ndel = 0, .insert = "abc"},
        {.what = "delete at the end", .before = "abcdef", .idx = 4, .ndel = 2, .insert = ""},
        {.what = "delete everything", .before = "abcdef", .idx = 0, .ndel = 6, .insert = ""},
        {.what = "replace by fewer", .before = "abcdef", .idx = 1, .ndel = 3, .insert = "Z"},
        {.what = "replace by more", .before = "abcdef", .idx = 1, .ndel = 1, .insert = "WXYZ"},
        {.what = "insert a tab", .before = "abcdef", .idx = 2, .ndel = 0, .insert = "\t"},
        {.what = "delete a tab", .before = "ab\tcd", .idx = 2, .ndel = 1, .insert = ""},
        {.what = "one before a tab", .before = "ab\tcd", .idx = 2, .ndel = 0, .insert = "X"},
        {.what = "eight before a tab", .before = "ab\tcd", .idx = 2, .ndel = 0,
         .insert = "12345678"},
        {.what = "six before a tab", .before = "ab\tcd", .idx = 2, .ndel = 0, .insert = "XYZXYZ"},
        {.what = "delete before a tab", .before = "ab\tcd", .idx = 1, .ndel = 1, .insert = ""},
        {.what = "delete before two tabs", .before = "abcdefghi\tj\tk", .idx = 1, .ndel = 2,
         .insert = ""},
        {.what = "insert before a tab pushed over its stop", .before = "abcdefg\tX", .idx = 2,
         .ndel = 0, .insert = "Y"},
        {.what = "0x89 counts as a tab", .before = "abcdefg\x89X", .idx = 2, .ndel = 0,
         .insert = "Y"},
        {.what = "0x89 keeps its stop", .before = "ab\x89X", .idx = 1, .ndel = 0, .insert = "Y"},
        {.what = "names in the tail", .before = "ab\x1b" "cd\x7f", .idx = 1, .ndel = 0,
         .insert = "X"},
        {.what = "insert a name", .before = "abcdef", .idx = 2, .ndel = 0, .insert = "\x01"},
        {.what = "delete a name", .before = "ab\x1b" "cd", .idx = 2, .ndel = 1, .insert = ""},
        {.what = "insert reaching the last column", .before = "ab" + std::string(77, 'z'),
         .idx = 2, .ndel = 0, .insert = "X"},
        {.what = "insert passing the edge", .before = z80, .idx = 2, .ndel = 0, .insert = "X"},
        {.what = "insert in a cut line", .before = z90, .idx = 2, .ndel = 0, .insert = "XY"},
        {.what = "delete in a cut line", .before = z90, .idx = 2, .ndel = 3, .insert = ""},
        {.what = "delete making a cut line fit", .before = z81, .idx = 2, .ndel = 1, .insert = ""},
        {.what = "delete making a cut line shorter", .before = z81, .idx = 2, .ndel = 5,
         .insert = ""},
        {.what = "append at the last column", .before = z80, .idx = 80, .ndel = 0, .insert = "X"},
        {.what = "append beyond the edge", .before = z90, .idx = 85, .ndel = 0, .insert = "X"},
        {.what = "change at the last visible column", .before = z81, .idx = 79, .ndel = 1,
         .insert = "Q"},
        {.what = "delete beyond the edge: the line fits again", .before = z81, .idx = 80,
         .ndel = 1, .insert = ""},
        {.what = "delete beyond the edge: a tab ends the line",
         .before = std::string(72, 'z') + "\tq", .idx = 73, .ndel = 1, .insert = ""},
        {.what = "delete beyond the edge: a name ends the line",
         .before = std::string(75, 'z') + "\x1bq", .idx = 76, .ndel = 1, .insert = ""},
        {.what = "delete beyond the edge: still cut", .before = z90, .idx = 80, .ndel = 1,
         .insert = ""},
        {.what = "shift: delete beyond the edge", .before = std::string(91, 'z'), .idx = 90,
         .ndel = 1, .insert = "", .shift = 10},
        {.what = "shift: insert left of the shown part", .before = abc, .idx = 5, .ndel = 0,
         .insert = "X", .shift = 10},
        {.what = "shift: delete left of the shown part", .before = abc, .idx = 3, .ndel = 2,
         .insert = "", .shift = 10},
        {.what = "shift: delete across the left edge", .before = abc, .idx = 3, .ndel = 10,
         .insert = "", .shift = 10},
        {.what = "shift: insert in the shown part", .before = abc, .idx = 12, .ndel = 0,
         .insert = "XY", .shift = 10},
        {.what = "shift: delete in the shown part", .before = abc, .idx = 12, .ndel = 3,
         .insert = "", .shift = 10},
        {.what = "shift: tab across the left edge", .before = "abcdefgh\tX", .idx = 1, .ndel = 0,
         .insert = "Q", .shift = 10},
        {.what = "noinsdel insert", .before = "abcdef", .idx = 2, .ndel = 0, .insert = "XY",
         .noinsdel = true},
        {.what = "noinsdel delete", .before = "abcdef", .idx = 2, .ndel = 2, .insert = "",
         .noinsdel = true},
        {.what = "noinsdel tab", .before = "ab\tcd", .idx = 2, .ndel = 0, .insert = "XYZXYZ",
         .noinsdel = true},
        {.what = "cursor left at the change", .before = "abcdef", .idx = 2, .ndel = 0,
         .insert = "XY", .mode = UpdateMode::at_change},
        {.what = "cursor left where drawing ended", .before = "abcdef", .idx = 2, .ndel = 1,
         .insert = "XY", .mode = UpdateMode::unmoved},
        {.what = "col computed", .before = "a\tbcdef", .idx = 3, .ndel = 0, .insert = "XY",
         .col_computed = true},
        {.what = "n to the end", .before = "abcdef", .idx = 2, .ndel = 4, .insert = "QRSTUV",
         .mode = UpdateMode::unmoved, .n_to_end = true},
    };
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d(0, 22, 80, c.shift);
        Line* l = line_4_shows(d, c.before, c.noinsdel);
        const int limit = d.w->limit;
        const int col = index_to_col(0, limit, c.before.c_str(), c.idx);
        // The end of the removed text, measured on the old line. Replacing three characters at
        // index 1 of "abcdef" gives col 1 and oldcol 4. Nothing removed gives -1, which marks a
        // pure insertion.
        const int oldcol =
            c.ndel > 0 ? index_to_col(0, limit, c.before.c_str(), c.idx + c.ndel) : -1;
        term_goto_col(d.w, 4, col);
        const std::string after =
            c.before.substr(0, c.idx) + c.insert + c.before.substr(c.idx + c.ndel);
        d.retext(l, after);
        // With n -1 the new characters run to the end of the text. The case that uses it replaces
        // the whole tail, so this means the same as the real count of 6.
        const int n = c.n_to_end ? -1 : static_cast<int>(c.insert.size());
        const int r = update_line(d.w, 4, c.col_computed ? -1 : col, oldcol, line_text(l), c.idx, n,
                                  c.mode);
        // Measuring resumes at the change, with col as the starting column, since the width of a
        // tab among the new characters depends on where it starts.
        const int newcol = index_to_col(col, limit, line_text(l) + c.idx,
                                        c.n_to_end ? -1 : static_cast<int>(c.insert.size()));
        // The mode also decides the return value: at_change gives the column of the change, while
        // after_new and unmoved give the column after the new characters, even though unmoved
        // leaves the cursor elsewhere.
        EXPECT_EQ(r, c.mode == UpdateMode::at_change ? col : newcol);
        expect_screen_rule(d);
        if (c.mode != UpdateMode::unmoved) {
            EXPECT_EQ(d.screen.cursor_row(), 4);
            EXPECT_EQ(d.screen.cursor_col(), std::clamp(r - c.shift, 0, 79));
        }
        // What follows on the screen is still drawn where the cache says.
        term_goto(6, 0);
        // A cursor position remembered wrongly by update_line would come out here, since moves may
        // be sent relative to it, as the <CSI>79C for a change beyond the edge is.
        d.take();
        EXPECT_EQ(d.screen.cursor_row(), 6);
        EXPECT_EQ(d.screen.cursor_col(), 0);
    }
}

// Generated edits on a narrow window, where tabs, names and both edges meet often.
TEST(UpdateLine, GeneratedEditsKeepTheRowTrueToTheText) {
    // The fixed seed makes each run generate the same 600 edits, so a failing round can be
    // repeated. Taking the engine's output modulo n keeps that true across standard libraries,
    // whose distributions may differ.
    std::mt19937 rng(7);
    // Returns 0 to n - 1. n must be above 0, as the remainder by 0 is undefined, hence the + 1
    // where a range may be empty.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The tab is listed twice among 16 characters, and 0x89 counts as a tab too, so about three in
    // sixteen characters depend on tab stops. The other unprintable ones bring in characters that
    // take more than one column on the screen.
    const std::string alphabet = "abcdefgh\t\t\x01\x1b\x7f\x89\xe1 ";
    auto text = [&](int n) {
        std::string t;
        for (int i = 0; i < n; i++)
            t += alphabet[pick(static_cast<int>(alphabet.size()))];
        return t;
    };
    for (int round = 0; round < 600; round++) {
        // Half of the rounds, on average, have no shift. Shifts of 3 and 9 put the left edge
        // inside a tab's width or just past the first tab stop.
        const int shift = std::array{0, 0, 3, 9}[pick(4)];
        const bool noinsdel = pick(4) == 0;
        const std::string before = text(pick(50));
        const int len = static_cast<int>(before.size());
        // The length itself is a valid index and means appending at the end.
        const int idx = pick(len + 1);
        // Removes at most 9 characters and never more than follow the index. At the end of the
        // text the range is a single value, 0.
        const int ndel = pick(std::min(len - idx, 9) + 1);
        // About one round in four inserts up to 11 characters, enough to cross a tab stop; the
        // others insert at most 2, as typing does.
        const std::string insert = text(pick(4) == 0 ? pick(12) : pick(3));
        const std::string after = before.substr(0, idx) + insert + before.substr(idx + ndel);
        // The trace holds the whole edit in readable form, so a failure can be turned into a row
        // of the table above without running the generator.
        SCOPED_TRACE("round " + std::to_string(round) + ": \"" + show_bytes(before) + "\" at " +
                     std::to_string(idx) + " less " + std::to_string(ndel) + " plus \"" +
                     show_bytes(insert) + "\" shift " + std::to_string(shift) +
                     (noinsdel ? " noinsdel" : ""));

        // Rows 0 to 6 hold the six lines and the eob line. At 40 columns, texts of up to 49
        // characters often reach the right edge.
        HandWindow d(0, 6, 40, shift, 8, 40);
        fill(d, 6);
        if (noinsdel)
            d.w->flags |= Window::noinsdel;
        Line* l = d.line(3);
        d.retext(l, before);
        d.cursor(3, 0, 3);
        d.select();
        d.paint();
        const int limit = d.w->limit;
        const int col = index_to_col(0, limit, before.c_str(), idx);
        const int oldcol = ndel > 0 ? index_to_col(0, limit, before.c_str(), idx + ndel) : -1;
        term_goto_col(d.w, 3, col);
        d.retext(l, after);
        const int r = update_line(d.w, 3, col, oldcol, line_text(l), idx,
                                  static_cast<int>(insert.size()), UpdateMode::after_new);
        expect_screen_rule(d);
        EXPECT_EQ(d.screen.cursor_col(), std::clamp(r - shift, 0, 39));
        // Stops at the first failing round, so the report shows one edit and not hundreds of
        // follow-ups.
        if (testing::Test::HasFailure())
            break;
    }
}

// Text typed inside the select range is inserted in reverse video.
TEST(UpdateLine, InsertedTextInsideTheSelectRangeIsReversed) {
    // seloff is the anchor's line counted from the cursor line and selidx its index there. Typing
    // moves the cursor from 2 to 3. An anchor at 0 then gives the range 0 to 3, which takes in the
    // X; an anchor at 6 moves to 7 and gives 3 to 7, which begins after it.
    const struct {
        const char* what;
        int seloff, selidx;
    } cases[] = {{"anchor before on the line", 0, 0},
                 {"anchor after on the line", 0, 6},
                 {"anchor above", -2, 3},
                 {"anchor below", 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d;
        fill(d, 8);
        Line* l = d.line(4);
        d.retext(l, "abcdef");
        d.cursor(4, 2, 4);
        d.w->seloff = c.seloff;
        d.w->selidx = c.selidx;
        d.select();
        d.paint();
        // Typing X at the cursor, as the editor does it: the cursor moves past it, an anchor
        // after it on the line moves along.
        d.retext(l, "abXcdef");
        // Cursor and anchor are brought up to date before update_line draws, because the select
        // range runs between them and decides what is shown in reverse.
        d.w->cidx = 3;
        if (c.seloff == 0 && c.selidx > 2)
            d.w->selidx++;
        EXPECT_EQ(update_line(d.w, 4, 2, -1, line_text(l), 2, 1, UpdateMode::after_new), 3);
        expect_screen_rule(d);
    }
}

TEST(UpdateLine, IndexOutsideTheTextIsAnInternalError) {
    // The text is "abc", so the valid ends are 0 to 3. Error 22 stands for an end outside that
    // range or a start past it: 2 + 2 is 4, and -1 + 0 is -1. Error 23 stands for a negative start
    // whose end is acceptable: -2 + 3 is 1. The end is thus judged first, and n -1 from index -1
    // counts as having a good end.
    const struct {
        int idx, n, error;
    } cases[] = {{2, 2, 22},  {3, 1, 22},  {4, 0, 22},  {4, -1, 22},
                 {-1, 0, 22}, {-1, 1, 23}, {-2, 3, 23}, {-1, -1, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE("idx " + std::to_string(c.idx) + " n " + std::to_string(c.n));
        HandWindow d;
        fill(d, 8);
        d.cursor(4, 0, 4);
        d.select();
        // Stays -1 if nothing is thrown, so a call that returns normally fails the comparison with
        // status 3.
        int status = -1;
        try {
            update_line(d.w, 4, -1, -1, "abc", c.idx, c.n, UpdateMode::after_new);
        } catch (const EditorExit& x) {
            status = x.status;
        }
        EXPECT_EQ(status, 3);
        // The error number does not travel in the exception that is caught here; it is told apart
        // by the message bytes sent before it.
        EXPECT_EQ(show_bytes(d.take()),
                  show_bytes(internal_error_bytes(c.error)));
    }
}

TEST(UpdateLine, IndexAtTheEndIsNoError) {
    HandWindow d;
    fill(d, 8);
    d.retext(d.line(4), "abc");
    d.cursor(4, 3, 4);
    d.select();
    d.paint();
    term_goto_col(d.w, 4, 3);
    d.take();
    EXPECT_EQ(update_line(d.w, 4, -1, -1, line_text(d.line(4)), 3, 0, UpdateMode::after_new), 3);
    EXPECT_EQ(update_line(d.w, 4, -1, -1, line_text(d.line(4)), 1, -1, UpdateMode::unmoved), 3);
    // The first call adds nothing to these bytes, as no characters changed at the end. The second
    // goes from column 3 back to 1 and, having no old end, treats "bc" as inserted. The record did
    // not change, so the row now shows it twice, and the screen rule is not checked.
    EXPECT_EQ(show_bytes(d.take()), "<CSI>2D<CSI>4hbc");
}

// ---- Repainting ------------------------------------------------------------------------

TEST(WindowRepaint, PutsTheCursorLineAtAboutHalfHeight) {
    const struct {
        const char* what;
        int lines, cursor, maxr, crow;
    } cases[] = {
        {"middle of a long text", 100, 50, 22, 11},
        {"third line", 100, 2, 22, 2},
        {"last line: eob on the last row", 100, 99, 22, 21},
        {"on the eob line", 100, 100, 22, 22},
        {"short text", 5, 3, 22, 3},
        {"empty text", 0, 0, 22, 0},
        {"ten rows, middle", 100, 50, 9, 5},
        {"ten rows, near the end", 100, 97, 9, 6},
        {"two rows", 100, 50, 1, 1},
        {"one row", 100, 50, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d(1, c.maxr, 80, 0, 24, 80);
        fill(d, c.lines);
        // Row 0 and column 0 are placeholders that window_repaint has to replace; only the line
        // and the index are meant.
        d.cursor(c.cursor, 0, 0);
        d.w->cidx = c.cursor < c.lines ? 5 : 0;
        d.w->ccol = 0;
        d.select();
        window_repaint(d.w, RepaintCursor::placed);
        EXPECT_EQ(d.w->crow, c.crow);
        // The texts hold no tab, so column and index are equal.
        EXPECT_EQ(d.w->ccol, d.w->cidx);
        expect_screen_rule(d);
        // The window begins on screen row 1, so screen rows are one more than window rows.
        EXPECT_EQ(d.screen.cursor_row(), 1 + c.crow);
        EXPECT_EQ(d.screen.cursor_col(), d.w->cidx);
    }
}

TEST(WindowRepaint, ReplacesWhatTheWindowShowedAndLeavesTheRestOfTheScreen) {
    for (int top : {0, 3}) {
        SCOPED_TRACE("top " + std::to_string(top));
        HandWindow d(top, 9, 80, 0, 14, 80);
        fill(d, 60);
        d.add("\tlonger line with a tab and " + std::string(60, 'x'));
        d.cursor(5, 0, 5);
        d.select();
        d.paint();
        if (top > 0) {
            // Written straight to the terminal, past the window's own drawing, so the window is
            // selected again before it is used.
            out_fmt("%s1;1Hstatus", csi); // a row above the window
            term_select(d.w);
        }
        d.cursor(55, 3, 0);
        window_repaint(d.w, RepaintCursor::left);
        expect_screen_rule(d);
        if (top > 0) {
            // Shows that the repaint clears its own rows and not the whole screen.
            EXPECT_EQ(d.screen.row(0), "status");
        }
        EXPECT_EQ(d.w->ccol, 3);
    }
}

TEST(WindowRepaint, ShiftedWindowAndCursorColumn) {
    HandWindow d(0, 22, 80, 4);
    fill(d, 30);
    d.add("a\tb" + std::string(100, 'y'));
    d.cursor(30, 3, 0);
    d.select();
    window_repaint(d.w, RepaintCursor::placed);
    // The a takes column 0, the tab reaches to 8 and b stands there, so index 3 is column 9. The
    // shift of 4 then puts the cursor in screen column 5.
    EXPECT_EQ(d.w->ccol, 9);
    expect_screen_rule(d);
    EXPECT_EQ(d.screen.cursor_col(), 5);
}

// ---- Scrolling -------------------------------------------------------------------------

// Rows 0 .. shown - 1 drawn from the records, the rest blank.
void paint_rows(HandWindow& d, int shown) {
    // Takes the line for row 0 from the window's cursor line and row, so d.cursor() must have been
    // called before.
    Line* l = line_on_row(d.w, 0);
    draw_lines(d.w, l, 0, -1, 0, shown);
    d.take();
}

TEST(ScrollUp, StopsWithTheEobLineOnTheLastRow) {
    HandWindow d;
    fill(d, 30);
    d.cursor(20, 0, 14); // rows 0 .. 22 show lines 6 .. 28; line 29 is the last
    d.select();
    d.paint();
    // The line and the row it stands on tell scroll_up where the text lies. The eob line is number
    // 30 and would stand on row 24, so two rows bring it to row 22 and the third is refused. The
    // return value is the number of rows really scrolled.
    EXPECT_EQ(scroll_up(d.w, d.w->cline, d.w->crow, 0, 3), 2);
    EXPECT_EQ(d.w->crow, 12);
    expect_screen_rule(d);
    EXPECT_EQ(d.screen.row(21), "line 29");
    EXPECT_EQ(d.screen.row(22), "[EOB]");
    // Once the eob line is on the window nothing moves.
    d.take();
    EXPECT_EQ(scroll_up(d.w, d.w->cline, d.w->crow, 0, 3), 0);
    EXPECT_EQ(d.take(), "");
}

TEST(ScrollUp, ScrollsByOneLineDeletionAndDrawsOnlyTheNewRows) {
    HandWindow d;
    fill(d, 60);
    d.cursor(20, 0, 10);
    d.select();
    d.paint();
    term_goto(10, 0);
    d.take();
    EXPECT_EQ(scroll_up(d.w, d.w->cline, d.w->crow, 0, 3), 3);
    EXPECT_EQ(d.w->crow, 7);
    EXPECT_EQ(show_bytes(d.take()), "<CSI>H<CSI>3M<CSI>20Bline 33<NEL>line 34<NEL>line 35");
    expect_screen_rule(d);
}

TEST(ScrollUp, FromALineBelowTheWindow) {
    HandWindow d;
    fill(d, 60);
    d.cursor(20, 0, 10);
    d.select();
    d.paint();
    // Line 36 would stand on row 26, four rows below the last.
    EXPECT_EQ(scroll_up(d.w, d.line(36), 26, 0, 4), 4);
    // The given line serves only as a reference for the scrolling; the cursor line moves up by the
    // same four rows, from 10 to 6.
    EXPECT_EQ(d.w->crow, 6);
    expect_screen_rule(d);
}

TEST(ScrollUp, ExtraFillsBlankRowsAtTheBottom) {
    const struct {
        const char* what;
        int lines;
    } cases[] = {{"one line belongs there", 21},
                 {"more lines than rows", 40},
                 {"only the eob line", 20},
                 {"nothing belongs there", 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d;
        fill(d, c.lines);
        d.cursor(10, 0, 10);
        d.select();
        // The eob line counts as a row to paint: 19 lines and the eob line fill the 20 rows, so
        // nothing is left to draw below. With 20 lines the eob line itself belongs on row 20.
        paint_rows(d, std::min(20, c.lines + 1)); // rows 20 to 22 blank
        // Scrolling by 0 while 3 rows are declared blank must fill them in place and leave the
        // cursor row alone.
        EXPECT_EQ(scroll_up(d.w, d.w->cline, d.w->crow, 3, 0), 0);
        EXPECT_EQ(d.w->crow, 10);
        expect_screen_rule(d);
    }
}

TEST(ScrollUp, ExtraTogetherWithScrolling) {
    HandWindow d;
    fill(d, 40);
    d.cursor(10, 0, 10);
    d.select();
    paint_rows(d, 21); // rows 21 and 22 blank
    EXPECT_EQ(scroll_up(d.w, d.w->cline, d.w->crow, 2, 3), 3);
    EXPECT_EQ(d.w->crow, 7);
    expect_screen_rule(d);
}

TEST(ScrollDown, StopsWithTheFirstLineOnRowZero) {
    HandWindow d;
    fill(d, 40);
    d.cursor(10, 0, 9); // row 0 shows line 1
    d.select();
    d.paint();
    // One line lies above row 0, so of the five rows asked for one is scrolled. The cursor line
    // goes down with the text, from row 9 to 10.
    EXPECT_EQ(scroll_down(d.w, d.line(1), 0, 5), 1);
    EXPECT_EQ(d.w->crow, 10);
    expect_screen_rule(d);
    EXPECT_EQ(d.screen.row(0), "line 0");
    d.take();
    EXPECT_EQ(scroll_down(d.w, d.line(0), 0, 5), 0);
    EXPECT_EQ(d.take(), "");
}

TEST(ScrollDown, ByOneLineInsertionAndFromAboveTheWindow) {
    HandWindow d;
    fill(d, 60);
    d.cursor(30, 0, 10); // row 0 shows line 20
    d.select();
    d.paint();
    term_goto(5, 0);
    d.take();
    EXPECT_EQ(scroll_down(d.w, d.w->cline, d.w->crow, 3), 3);
    EXPECT_EQ(d.w->crow, 13);
    EXPECT_EQ(show_bytes(d.take()), "<CSI>H<CSI>3Lline 17<NEL>line 18<NEL>line 19");
    expect_screen_rule(d);
    // Line 15 stands one row above the window: one row brings it in.
    EXPECT_EQ(scroll_down(d.w, d.line(16), -1, 1), 1);
    EXPECT_EQ(d.w->crow, 14);
    expect_screen_rule(d);
}

// ---- Span redraws ----------------------------------------------------------------------

TEST(RedrawSpan, OffMinus30RedrawsFromRowZeroToTheCursor) {
    HandWindow d;
    fill(d, 100);
    d.cursor(50, 4, 10); // row 0 shows line 40
    d.select();
    d.paint();
    term_goto_col(d.w, 10, 4);
    d.take();
    d.w->seloff = -30;
    d.w->selidx = 0;
    redraw_span(d.w, -30, 0);
    std::string want = "<CSI>H<CSI>7mline 40";
    for (int i = 41; i < 50; i++)
        want += "<NEL>line " + std::to_string(i);
    // The cursor stands at index 4, and the span ends before it: the last row gets "line" and not
    // " 50".
    want += "<NEL>line";
    EXPECT_EQ(show_bytes(d.take()), want);
    expect_screen_rule(d);
}

// The screen shows the window without a select range; the anchor is then put on the other
// position, and the redraw of the span between it and the cursor must show the range.
TEST(RedrawSpan, ShowsTheRangeBetweenCursorAndOtherPosition) {
    const struct {
        const char* what;
        int lines, cline, cidx, crow, off, idx, selidx;
    } cases[] = {
        {"same line, before", 100, 50, 6, 10, 0, 2, 2},
        {"same line, after", 100, 50, 2, 10, 0, 6, 6},
        {"same line, to its end", 100, 50, 2, 10, 0, -1, 7},
        {"above, inside the window", 100, 50, 6, 10, -3, 2, 2},
        {"above, from its end", 100, 50, 6, 10, -3, -1, 7},
        {"above, on row 0", 100, 50, 6, 10, -10, 3, 3},
        {"above the window", 100, 50, 6, 10, -11, 3, 3},
        {"above the first line of the text", 20, 5, 3, 5, -9, 0, 0},
        {"below, inside the window", 100, 50, 3, 10, 4, 5, 5},
        {"below, to its end", 100, 50, 3, 10, 4, -1, 7},
        {"below, on the last row", 100, 50, 3, 10, 12, 2, 2},
        {"below the window", 100, 50, 3, 10, 30, 2, 2},
        {"down to the eob line", 15, 10, 3, 10, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandWindow d;
        fill(d, c.lines);
        d.cursor(c.cline, c.cidx, c.crow);
        d.select();
        d.paint();
        // The anchor is set after painting, so the screen still shows no range and a part that
        // redraw_span leaves out breaks the screen rule.
        d.w->seloff = c.off;
        d.w->selidx = c.selidx;
        redraw_span(d.w, c.off, c.idx);
        expect_screen_rule(d);
    }
}

// ---- draw_lines ------------------------------------------------------------------------

TEST(DrawLines, FirstFromIndexLastToEndIndexAndStopAfterTheEobLine) {
    HandWindow d(0, 9, 80, 0, 12, 80);
    fill(d, 4);
    d.add("a\tbcdef");
    d.cursor(0, 0, 0);
    d.select();
    draw_lines(d.w, d.line(1), 2, 3, 1, 3);
    EXPECT_EQ(show_bytes(d.take()), "<CSI>2;3Hne 1<NEL>line 2<NEL>lin");
    draw_lines(d.w, d.line(4), 2, -1, 5, 9);
    // Index 2 follows the tab and so stands in column 8, sent as 9. Nine rows were asked for, but
    // drawing ends with the eob line on row 6.
    EXPECT_EQ(show_bytes(d.take()), "<CSI>6;9Hbcdef<NEL>[EOB]");
    EXPECT_EQ(d.screen.row(7), "");
}

} // namespace
