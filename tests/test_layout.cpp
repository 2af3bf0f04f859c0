// The window ring and the screen layout: opening and closing windows, the division of the
// screen, status lines (also for hostile and overlong names), and the editor driven with keys
// where the question about an unreadable file decides what is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace {

// The control window set up on a screen of `rows` x 80, on clean globals (CleanEditorTest:
// output captured, keys taken from `input_bytes`, every end of the program an EditorExit,
// every block given back when the globals are cleared).
class Layout : public CleanEditorTest {
  protected:
    void screen(int rows) {
        ctl_setup(rows, 80, 0, 0);
        take();
    }
    // A window on a file of the temporary folder holding `content`.
    Window* open(const std::string& name, const std::string& content = "one\ntwo\n") {
        dir.write(name, content);
        return win_open(dir.file(name).c_str());
    }
    // A window on a file that does not exist, accepting the question about it.
    Window* open_new(const std::string& name) {
        input_bytes += "y\r";
        return win_open(name.c_str());
    }
    std::vector<Window*> ring_from_curwin() const {
        std::vector<Window*> v;
        if (!curwin)
            return v;
        Window* w = curwin;
        do {
            v.push_back(w);
            w = w->next;
        } while (w != curwin && v.size() < 100);
        return v;
    }

    TempDir dir;
};

std::string status_bytes(int row1, const std::string& name) {
    return "<CSI>" + std::to_string(row1) + ";1H<CSI>K<CSI>1m<CSI>7m" + name;
}

// The scrolling regions set, in order ("" for the whole screen), from readable bytes.
std::vector<std::string> regions(const std::string& notation) {
    std::vector<std::string> v;
    for (std::size_t at = 0; (at = notation.find("<CSI>", at)) != std::string::npos;) {
        at += 5;
        std::size_t end = notation.find_first_not_of("0123456789;", at);
        if (end != std::string::npos && notation[end] == 'r')
            v.push_back(notation.substr(at, end - at));
    }
    return v;
}

// ---- Division of the screen ------------------------------------------------------------

struct Division {
    int rows, nwin;
    std::vector<int> tops; // in ring order from the current window; -1: not placed
    int maxr;
};

class Divide : public Layout, public testing::WithParamInterface<Division> {};

TEST_P(Divide, PlacesWindowsFromTheCurrentOneWithStatusLines) {
    const Division& d = GetParam();
    screen(d.rows);
    for (int i = 0; i < d.nwin; i++)
        open(std::string(1, static_cast<char>('a' + i)));
    take();
    win_layout(LayoutMode::full);
    std::string out = show_bytes(take());

    std::vector<Window*> ring = ring_from_curwin();
    ASSERT_EQ(ring.size(), d.tops.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < ring.size(); i++) {
        Window* w = ring[i];
        SCOPED_TRACE(w->name);
        std::string status = status_bytes(d.tops[i] + d.maxr + 2, w->name);
        if (d.tops[i] < 0) {
            EXPECT_FALSE(w->flags & Window::onscreen);
            EXPECT_EQ(w->maxr, 0);
            EXPECT_EQ(out.find(std::string("<CSI>7m") + w->name), std::string::npos);
            continue;
        }
        EXPECT_TRUE(w->flags & Window::onscreen);
        EXPECT_EQ(w->top, d.tops[i]);
        EXPECT_EQ(w->maxr, d.maxr);
        EXPECT_EQ(w->upmarg, d.maxr / 4);
        EXPECT_EQ(w->lomarg, d.maxr - d.maxr / 4);
        // status lines go out in ring order
        std::size_t at = out.find(status, from);
        EXPECT_NE(at, std::string::npos) << out;
        from = at == std::string::npos ? from : at;
    }
    // The layout ends with the current window selected and its cursor in place.
    std::string select = "<CSI>1;" + std::to_string(d.maxr + 1) + "r";
    EXPECT_EQ(out.substr(out.size() - select.size()), select);
    EXPECT_EQ(cwin, curwin);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Divide,
    testing::Values(Division{.rows = 24, .nwin = 1, .tops = {0}, .maxr = 22},
                    Division{.rows = 24, .nwin = 2, .tops = {0, 12}, .maxr = 10},
                    Division{.rows = 24, .nwin = 4, .tops = {0, 7, 14, -1}, .maxr = 5},
                    Division{.rows = 25, .nwin = 2, .tops = {0, 12}, .maxr = 10},
                    // the third status line is addressed on row 21
                    Division{.rows = 20, .nwin = 3, .tops = {0, 7, 14}, .maxr = 5}),
    [](const auto& p) {
        return std::to_string(p.param.rows) + "rows_" + std::to_string(p.param.nwin) + "windows";
    });

TEST_F(Layout, StatusLinesShowTheNamesInBoldReverseUnderTheTextRows) {
    screen(24);
    VtScreen vt(24, 80);
    vt.feed(parse_bytes("<ESC>)0")); // what the set-up string did
    open("a");
    open("b");
    win_layout(LayoutMode::full);
    vt.feed(take());
    const int status_rows[] = {11, 23};
    for (int i = 0; i < 2; i++) {
        Window* w = i == 0 ? curwin : curwin->next;
        int r = status_rows[i];
        EXPECT_EQ(vt.row(r), w->name);
        EXPECT_TRUE(vt.bold(r, 0) && vt.reverse(r, 0));
    }
}

TEST_F(Layout, RefreshWithoutDivisionWritesNoStatusLineAndSkipsWindowsOffScreen) {
    screen(24);
    for (const char* n : {"a", "b", "c", "d"})
        open(n);
    win_layout(LayoutMode::full);
    Window* off = curwin->prev; // the fourth from the current window
    ASSERT_FALSE(off->flags & Window::onscreen);
    take();
    win_layout(LayoutMode::repaint);
    std::string out = show_bytes(take());
    EXPECT_EQ(out.find("<CSI>K<CSI>1m<CSI>7m"), std::string::npos) << out;
    // the three windows on the screen, then the current one again
    EXPECT_EQ(regions(out), (std::vector<std::string>{"1;6", "8;13", "15;20", "1;6"}));
    EXPECT_EQ(cwin, curwin);
    EXPECT_EQ(curwin->top, 0);
}

// A window whose cursor stood low in a tall area must survive being given a shorter one.
TEST_F(Layout, ShrinkingAWindowBelowItsCursorRowIsNoInternalError) {
    screen(24);
    Window* a = open("a");
    win_layout(LayoutMode::full);
    a->crow = 20; // as after moving down a long text
    a->ccol = 3;
    open("b");
    win_layout(LayoutMode::full);
    EXPECT_EQ(a->maxr, 10);
    EXPECT_GE(a->crow, 0);
    EXPECT_LE(a->crow, a->maxr);
}

TEST_F(Layout, MakingAWindowWithoutScreenAreaCurrentLaysTheScreenOutAnew) {
    screen(24);
    for (const char* n : {"a", "b", "c", "d"})
        open(n);
    win_layout(LayoutMode::full);
    Window* shown = curwin->next;
    Window* off = curwin->prev;
    take();
    EXPECT_EQ(win_make_current(shown), shown);
    // on the screen already: just selected
    EXPECT_EQ(show_bytes(take()), "<CSI>8;13r<CSI>7B");
    EXPECT_EQ(win_make_current(off), off);
    EXPECT_EQ(curwin, off);
    EXPECT_TRUE(off->flags & Window::onscreen);
    EXPECT_EQ(off->top, 0);
    EXPECT_EQ(off->next->top, 7);
    EXPECT_FALSE(off->prev->flags & Window::onscreen);
}

// ---- win_place -------------------------------------------------------------------------

TEST_F(Layout, PlaceWritesTheStatusLineOnlyForWindowsOfMoreThanThreeRows) {
    struct {
        int top, maxr, rows;
        int placed;
        const char* expect;
    } cases[] = {
        {.top = 0, .maxr = 10, .rows = 24, .placed = 1,
         .expect = "<CSI>12;1H<CSI>K<CSI>1m<CSI>7mnotes.txt"},
        {.top = 14, .maxr = 5, .rows = 20, .placed = 1,
         .expect = "<CSI>21;1H<CSI>K<CSI>1m<CSI>7mnotes.txt"},
        // the control window's kind of place
        {.top = 23, .maxr = 0, .rows = 24, .placed = 1, .expect = ""},
        {.top = 5, .maxr = 2, .rows = 24, .placed = 1, .expect = ""},
        // the fewest rows with a status line
        {.top = 5, .maxr = 3, .rows = 24, .placed = 1,
         .expect = "<CSI>10;1H<CSI>K<CSI>1m<CSI>7mnotes.txt"},
        // 21 + 5 is not below 24
        {.top = 21, .maxr = 5, .rows = 24, .placed = 0, .expect = ""},
        {.top = 19, .maxr = 5, .rows = 24, .placed = 0, .expect = ""},
    };
    screen(24);
    for (const auto& c : cases) {
        Window* w = window_alloc("notes.txt");
        ASSERT_NE(w, nullptr);
        w->numc = 80;
        w->top = 3;
        w->maxr = 9;
        w->flags = c.placed ? 0 : Window::onscreen;
        curr = 4;
        curc = 5;
        curattr = ATTR_INSERT;
        EXPECT_EQ(win_place(w, c.top, c.maxr, c.rows), c.placed);
        EXPECT_EQ(show_bytes(take()), c.expect);
        EXPECT_EQ(!!(w->flags & Window::onscreen), !!c.placed);
        EXPECT_EQ(w->top, c.placed ? c.top : 3); // an unplaced window keeps its top
        EXPECT_EQ(w->maxr, c.placed ? c.maxr : 0);
        EXPECT_EQ(curr, -1);
        EXPECT_EQ(curc, -1);
        EXPECT_EQ(curattr, *c.expect ? ATTR_INSERT | ATTR_BOLD | ATTR_REVERSE : ATTR_INSERT);
        window_free(w);
    }
}

TEST_F(Layout, StatusLineShowsControlCharactersByNameAndSevenBitBytes) {
    const std::string esc = char_name(27);
    struct {
        std::string name, shown;
    } cases[] = {
        {"a\033[2Jb", "a" + esc + "[2Jb"},
        {"x\x9b"
         "2Jy",
         "x" + esc + "2Jy"}, // 0x9B would be a CSI
        {"a\tb", std::string("a").append(char_name(9)).append("b")},
        {"d\x7f", std::string("d").append(char_name(127))},
        {"\x81q", std::string(char_name(1)) + "q"},
        {"\xc1\xe2", "Ab"},
    };
    screen(24);
    bool first = true;
    for (const auto& c : cases) {
        Window* w = window_alloc(c.name.c_str());
        ASSERT_NE(w, nullptr);
        w->numc = 80;
        win_place(w, 0, 10, 24);
        // raw bytes: in readable notation a shown "<ESC>" and a raw ESC look the same
        std::string out = take();
        // The status line before left bold and reverse on: they go off before the erase.
        std::string expect = parse_bytes(status_bytes(12, ""));
        if (!first)
            expect.insert(expect.find("\x9bK"), parse_bytes("<CSI>m"));
        EXPECT_EQ(out, expect + c.shown) << show_bytes(out);
        window_free(w);
        first = false;
    }
}

// On an emulator: a hostile or overlong name changes nothing but its status row.
TEST_F(Layout, StatusLineNeverLeavesItsRow) {
    const std::string longname(200, 'n');
    struct {
        std::string name;
        int top, maxr;
        std::string shown;
    } cases[] = {
        {"a\033[2J\033[1;1Hzz\033[?25l\x9b"
         "3L",
         0, 10, std::string("a").append(char_name(27)).append("[2J").append(char_name(27))
                    .append("[1;1Hzz").append(char_name(27)).append("[?25l")
                    .append(char_name(27)).append("3L")},
        {longname, 0, 10, longname.substr(0, 80)},
        {longname, 0, 22, longname.substr(0, 80)}, // the last row: a wrap would scroll
        {std::string(79, 'm') + "\033", 0, 22,
         std::string(79, 'm') + std::string(char_name(27)).substr(0, 1)},
    };
    screen(24);
    for (const auto& c : cases) {
        VtScreen vt(24, 80);
        std::string marks = "\033)0";
        for (int r = 0; r < 24; r++)
            marks += "\033[" + std::to_string(r + 1) + ";1Hmark " + std::to_string(r);
        vt.feed(marks);
        Window* w = window_alloc(c.name.c_str());
        ASSERT_NE(w, nullptr);
        w->numc = 80;
        win_place(w, c.top, c.maxr, 24);
        vt.feed(take());
        int status = c.top + c.maxr + 1;
        for (int r = 0; r < 24; r++) {
            if (r != status) {
                EXPECT_EQ(vt.row(r), "mark " + std::to_string(r)) << "row " << r;
            }
        }
        EXPECT_EQ(vt.row(status), c.shown.substr(0, 80));
        EXPECT_EQ(vt.cursor_row(), status);
        window_free(w);
    }
}

// ---- Opening and closing ---------------------------------------------------------------

TEST_F(Layout, OpeningLinksEachWindowAfterTheCurrentOne) {
    screen(24);
    Window* a = open("a");
    Window* b = open("b");
    Window* c = open("c", "");
    EXPECT_EQ(curwin, c);
    EXPECT_EQ(nwin, 3);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(c->prev, b);
    // the window's start state
    EXPECT_EQ(std::string(line_text(a->cline)), "one");
    EXPECT_EQ(a->cline, a->eob.next);
    EXPECT_EQ(c->cline, &c->eob); // an empty file
    EXPECT_EQ(a->selidx, -1);
    EXPECT_EQ(a->numc, 80);
    EXPECT_EQ(a->limit, 80);
    EXPECT_EQ(a->maxr, 23);
    EXPECT_EQ(a->attr, 0);
    EXPECT_FALSE(a->flags & Window::onscreen);

    win_layout(LayoutMode::full);
    EXPECT_EQ(c->top, 0);
    EXPECT_EQ(a->top, 8);
    EXPECT_EQ(b->top, 16);
}

TEST_F(Layout, NoInsertDeleteIsTheOnlyFlagTakenFromTheControlWindow) {
    ctl_setup(24, 100, OPT_NOINSDEL, 0);
    ctlwin->flags |= Window::backward;
    Window* w = open("a");
    EXPECT_EQ(w->flags, Window::noinsdel);
    EXPECT_EQ(w->numc, 100);
}

TEST_F(Layout, ClosingTheCurrentWindowMakesItsPredecessorCurrent) {
    screen(24);
    Window* a = open("a");
    Window* b = open("b");
    Window* c = open("c");
    win_layout(LayoutMode::full);
    EXPECT_EQ(win_close(c, Close::dropping), b);
    EXPECT_EQ(nwin, 2);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(win_close(a, Close::dropping), b); // not the current one: the current stays
    EXPECT_EQ(b->next, b);
    EXPECT_EQ(b->prev, b);
    EXPECT_EQ(win_close(b, Close::dropping), nullptr);
    EXPECT_EQ(curwin, nullptr);
    EXPECT_EQ(nwin, 0);
    EXPECT_EQ(dir.read("a"), "one\ntwo\n"); // closing without writing leaves the files
}

TEST_F(Layout, ClosedWindowIsNoLongerTheAddressedWindow) {
    screen(24);
    open("a");
    Window* b = open("b");
    win_layout(LayoutMode::full);
    ASSERT_EQ(cwin, b);
    win_close(b, Close::dropping);
    EXPECT_NE(cwin, b);
}

TEST_F(Layout, ClosingWithWritingKeepsAWindowWhoseFileCannotBeWritten) {
    screen(24);
    Window* a = open("a");
    input_bytes += "y\r";
    Window* lost = win_open(dir.file("no/such/folder").c_str());
    ASSERT_EQ(lost, curwin);
    EXPECT_EQ(win_close(lost, Close::saving), lost);
    EXPECT_EQ(nwin, 2);
    EXPECT_EQ(a->next, lost);
    EXPECT_EQ(lost->next, a);
    EXPECT_EQ(win_close(a, Close::saving), lost);
    EXPECT_EQ(nwin, 1);
    EXPECT_EQ(dir.read("a"), "one\ntwo\n");
    EXPECT_TRUE(dir.exists("a.Bu")); // saved over, the old version kept
}

TEST_F(Layout, BrokenRingLinksAreInternalError74) {
    screen(24);
    Window* a = open("a");
    Window* b = open("b");
    Window* c = open("c");
    b->prev = c; // a->next is b, but b no longer points back
    take();
    EXPECT_EQ(exit_status([&] { win_close(a, Close::dropping); }), 3)
        << "win_close returned or ended otherwise";
    EXPECT_EQ(take(), internal_error_bytes(74));
    b->prev = a; // whole again, so the globals can be cleared
}

TEST_F(Layout, NoMemoryForTheRecordOpensNothing) {
    screen(24);
    Window* a = open("a");
    dir.write("b", "x\n");
    mem_fail_nth(1);
    EXPECT_EQ(win_open(dir.file("b").c_str()), a);
    EXPECT_EQ(curwin, a);
    EXPECT_EQ(nwin, 1);
    EXPECT_EQ(a->next, a);
    EXPECT_EQ(msgshown, 1);
    EXPECT_EQ(std::string(line_text(ctlwin->cline)), "No memory to make window");
}

// The question about a file that cannot be read in full, and what each answer leaves.
TEST_F(Layout, QuestionForAnUnreadableFileDecidesWhetherTheWindowStays) {
    struct {
        const char* what;
        bool exists;
        long fail_at; // allocation to fail while reading (the record is the first)
        const char* answer;
        const char* verb;
        int lines_kept; // -1: no window
    } cases[] = {
        {"missing, yes", false, 0, "y\r", "opening", 0},
        {"missing, Yes typed out", false, 0, "Yes\r", "opening", 0},
        {"missing, no", false, 0, "n\r", "opening", -1},
        {"missing, asked again", false, 0, "\rmaybe\rN\r", "opening", -1},
        {"no memory, yes", true, 3, "y\r", "allocating memory for", 1},
        {"no memory, no", true, 3, "n\r", "allocating memory for", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor_globals_clear();
        screen(24);
        Window* a = open("a");
        std::string name = dir.file(std::string(40, 'q'));
        if (c.exists)
            dir.write(std::string(40, 'q'), "1\n2\n3\n");
        std::vector<std::string> asked;
        on_read = [&] {
            if (ctlwin->cline != &ctlwin->eob)
                asked.push_back(line_text(ctlwin->cline));
        };
        feed(c.answer);
        long before = mem_live();
        if (c.fail_at)
            mem_fail_nth(c.fail_at);
        Window* w = win_open(name.c_str());
        on_read = nullptr;
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].substr(0, asked[0].find("proceed? ") + 9),
                  std::string("Error ") + c.verb + " " + name.substr(0, 32) + " - proceed? ");
        EXPECT_TRUE(exhausted()) << "keys left over";
        if (c.lines_kept < 0) {
            EXPECT_EQ(w, a);
            EXPECT_EQ(curwin, a);
            EXPECT_EQ(nwin, 1);
            EXPECT_EQ(a->next, a);
            EXPECT_EQ(a->prev, a);
            EXPECT_EQ(mem_live(), before) << "the discarded window's blocks";
        } else {
            EXPECT_EQ(curwin, w);
            EXPECT_EQ(nwin, 2);
            EXPECT_EQ(std::string(w->name), name); // the whole name, uncut
            int n = 0;
            for (Line* l = w->eob.next; l != &w->eob; l = l->next)
                n++;
            EXPECT_EQ(n, c.lines_kept);
            EXPECT_EQ(w->cline, w->eob.next);
        }
    }
}

TEST_F(Layout, ClearingTheGlobalsReleasesEveryWindowAndItsText) {
    screen(24);
    open("a", "1\n2\n3\n");
    open("b", "x\n");
    open_new("new");
    win_layout(LayoutMode::full);
    editor_globals_clear();
    EXPECT_EQ(curwin, nullptr);
    EXPECT_EQ(ctlwin, nullptr);
    EXPECT_EQ(nwin, 0);
    EXPECT_EQ(cwin, nullptr);
    EXPECT_EQ(mem_live(), live_);
}

// ---- Driven through the editor ---------------------------------------------------------

// The status lines in the bytes sent, in the order they went out.
std::vector<std::string> status_lines(const std::string& out) {
    std::vector<std::string> v;
    const std::string mark = "<CSI>K<CSI>1m<CSI>7m";
    std::string b = show_bytes(out);
    for (std::size_t at = 0; (at = b.find(mark, at)) != std::string::npos; at += mark.size()) {
        std::size_t start = b.rfind("<CSI>", at - 1);
        std::size_t end = b.find('<', at + mark.size());
        v.push_back(b.substr(start, end - start));
    }
    return v;
}

TEST(LayoutSession, DecliningAMissingFileAtStartOpensOnlyTheOthers) {
    TempDir dir;
    dir.write("a", "alpha\n");
    Session s;
    s.keys("n\r");          // the question for the missing file
    s.keys(keys::ctrl('Z')); // EXIT
    EXPECT_EQ(s.run({dir.file("a"), dir.file("missing")}), 0);
    EXPECT_TRUE(s.input_exhausted());
    EXPECT_EQ(status_lines(s.output), std::vector<std::string>{status_bytes(24, dir.file("a"))});
    EXPECT_EQ(dir.read("a"), "alpha\n");
    EXPECT_FALSE(dir.exists("missing"));
}

TEST(LayoutSession, FilesOpenInRingOrderAndTheLastOneIsShownFirst) {
    TempDir dir;
    for (const char* n : {"a", "b"})
        dir.write(n, std::string(n) + "\n");
    Session s;
    s.keys("y\r");                       // start a new file c
    s.keys(keys::gold("q") + "y\r");     // QUIT, "Really quit? " yes
    EXPECT_EQ(s.run({dir.file("a"), dir.file("b"), dir.file("c")}), 0);
    EXPECT_TRUE(s.input_exhausted());
    EXPECT_EQ(status_lines(s.output),
              (std::vector<std::string>{status_bytes(8, dir.file("c")),
                                        status_bytes(16, dir.file("a")),
                                        status_bytes(24, dir.file("b"))}));
    EXPECT_FALSE(dir.exists("c"));
}

// OPENW halves the first window's area while its cursor stands far down in it.
TEST(LayoutSession, OpeningASecondWindowUnderALowCursorKeepsEditing) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 40; i++)
        text += "line " + std::to_string(i) + "\n";
    dir.write("a", text);
    Session s;
    for (int i = 0; i < 20; i++)
        s.keys(keys::DOWN);
    s.keys(keys::gold("o") + dir.file("b") + "\r" + "y\r"); // OPENW, then start b anew
    s.keys(keys::gold("q") + "y\r");                        // QUIT
    EXPECT_EQ(s.run({dir.file("a")}), 0) << show_bytes(s.output.substr(s.output.size() - 200));
    EXPECT_TRUE(s.input_exhausted());
    VtScreen vt(24, 80);
    vt.feed(s.output.substr(0, s.output.rfind("Really quit? ")));
    EXPECT_EQ(vt.row(11), dir.file("b"));
    for (int r = 12; r <= 22; r++)
        EXPECT_EQ(vt.row(r).substr(0, 5), "line ") << "row " << r; // a's text around line 21
    EXPECT_EQ(dir.read("a"), text);
}

// Four windows on 24 rows leave rows 21 and 22 to no window (the fourth does not fit): what
// the single window showed there before must not stay in sight.
TEST(LayoutSession, RowsLeftToNoWindowAreBlank) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 40; i++)
        text += "line " + std::to_string(i) + "\n";
    for (const char* n : {"a", "b", "c", "d"})
        dir.write(n, text);
    Session s;
    for (const char* n : {"b", "c", "d"})
        s.keys(keys::gold("o") + dir.file(n) + "\r"); // OPENW
    s.keys(keys::gold("q") + "y\r");                 // QUIT
    EXPECT_EQ(s.run({dir.file("a")}), 0);
    VtScreen vt(24, 80);
    vt.feed(s.output.substr(0, s.output.rfind("Really quit? ")));
    EXPECT_EQ(vt.row(20), dir.file("b")); // the third window's status line
    EXPECT_EQ(vt.row(21), "");
    EXPECT_EQ(vt.row(22), "");
    for (int c = 0; c < 80; c++)
        EXPECT_FALSE(vt.reverse(21, c) || vt.reverse(22, c)) << "column " << c;
}

} // namespace
