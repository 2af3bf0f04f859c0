// The line store: building, replacing, freeing and walking Lines, its consistency checks
// (each internal error number from a misuse), running out of memory, and the scratch buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "text/text.h"
#include "window/record.h"

namespace {

// The texts of a list in order. Fails the test when a backward walk does not mirror the
// forward one.
std::vector<std::string> texts(const Line* sentinel) {
    std::vector<std::string> fwd, back;
    // The list is a ring closed by the sentinel, so a walk ends when it comes back to the sentinel
    // and not at a null pointer. An empty list gives no texts.
    for (const Line* l = sentinel->next; l != sentinel; l = l->next)
        fwd.push_back(line_text(l));
    // Each text goes in at the front, so the backward walk yields the same order as the forward
    // one and the two vectors can be compared directly.
    for (const Line* l = sentinel->prev; l != sentinel; l = l->prev)
        back.insert(back.begin(), line_text(l));
    EXPECT_EQ(fwd, back) << "prev links do not mirror next links";
    return fwd;
}

using Texts = std::vector<std::string>;

// The n-th Line of a list; n equal to the number of Lines gives the sentinel.
Line* nth(Line* sentinel, int n) {
    // Index 0 is the Line after the sentinel. Nothing stops the count at the end: in a list of
    // three, 3 gives the sentinel and 4 would come round to the first Line again.
    Line* l = sentinel->next;
    while (n-- > 0)
        l = l->next;
    return l;
}

// Gives each test a window whose Line list hangs on its end-of-buffer line, `w->eob`, which serves
// as the sentinel. A test that breaks the links by hand must put them right before it ends,
// because TearDown walks the list to release it.
class LineStore : public CleanEditorTest {
  protected:
    void SetUp() override {
        CleanEditorTest::SetUp();
        ctl_setup(24, 80, 0, 0); // the messages are kept in the control window's Line
        w = window_alloc("t");
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        // The range runs from the first Line up to, not including, the sentinel. This must come
        // before window_free because the sentinel is part of the window. With no Lines both ends
        // are the sentinel and nothing is released.
        lines_free(w->eob.next, &w->eob);
        window_free(w);
        CleanEditorTest::TearDown();
    }

    // Inserting in front of the sentinel appends, so the Lines end up in the order of `t`.
    // line_insert reports failure by returning the Line it was to insert before, hence the
    // comparison with the sentinel.
    void fill(const Texts& t) {
        for (const std::string& s : t)
            ASSERT_NE(line_insert(&w->eob, s.c_str(), -1), &w->eob);
    }

    // Runs `misuse`, which must end the program through internal_error; returns the check
    // number it printed, or -1 when it did not end.
    int internal_number(const std::function<void()>& misuse) {
        // Throws away output from before the misuse, so that the message is expected at offset 0
        // of what is taken afterwards.
        take();
        // Exit status 3 is what marks an end through internal_error here; with another status the
        // caller gets -1, which matches no check number.
        if (exit_status(misuse) != 3)
            return -1;
        const std::string out = take();
        const std::string head = "\r\nInternal error #";
        EXPECT_EQ(out.rfind(head, 0), 0u) << show_bytes(out);
        const std::string end = "\r\n" + modes_off();
        // The output must finish with the sequence that switches the terminal modes off, so a
        // failed check does not leave the terminal in the editor's state.
        EXPECT_EQ(out.substr(out.size() - end.size()), end) << show_bytes(out);
        // std::stoi stops at the first character that is no digit, here the carriage return after
        // the number.
        return std::stoi(out.substr(head.size()));
    }

    Window* w = nullptr;
};

TEST_F(LineStore, InsertCopiesTheRequestedCharactersIntoOneBlock) {
    char empty_text[1] = "";
    // A length of 0 still makes a Line, one with an empty text; it is not treated as nothing to
    // insert.
    Line* first = line_insert(&w->eob, empty_text, 0);
    ASSERT_NE(first, &w->eob);
    EXPECT_EQ(texts(&w->eob), Texts{""});

    // Only three of the six characters are asked for, so the copy must get its own terminating NUL
    // after "abc".
    Line* l = line_insert(&w->eob, "abcdef", 3);
    EXPECT_STREQ(line_text(l), "abc");
    // The sentinel keeps its own text through the insertions.
    EXPECT_STREQ(line_text(&w->eob), "[EOB]");
    // A length of -1 takes the text up to its NUL.
    line_insert(&w->eob, "whole", -1);
    // Before a Line other than the sentinel: in front of it.
    line_insert(l, "mid", -1);
    EXPECT_EQ(texts(&w->eob), (Texts{"", "mid", "abc", "whole"}));
    EXPECT_EQ(line_length(l), 3);
}

TEST_F(LineStore, FreeReleasesARangeAndRelinksAroundIt) {
    fill({"a", "b", "c", "d", "e"});
    // mem_live is used as a count of blocks: each Line is one block, so the differences below
    // equal the number of Lines released.
    long before = mem_live();

    // Equal ends make an empty range: nothing is released and the end Line is returned.
    EXPECT_EQ(lines_free(nth(&w->eob, 2), nth(&w->eob, 2)), nth(&w->eob, 2));
    EXPECT_EQ(texts(&w->eob), (Texts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(mem_live(), before);

    // Fetched before the call because indexes shift once Lines are gone: "e" is number 4 now and
    // number 1 afterwards.
    Line* e = nth(&w->eob, 4);
    // The end is exclusive: from index 1 up to "e" releases b, c and d, three blocks, and joins
    // "a" to "e".
    EXPECT_EQ(lines_free(nth(&w->eob, 1), e), e);
    EXPECT_EQ(texts(&w->eob), (Texts{"a", "e"}));
    EXPECT_EQ(mem_live(), before - 3);

    EXPECT_EQ(lines_free(w->eob.next, &w->eob), &w->eob);
    EXPECT_TRUE(list_empty(&w->eob));
    EXPECT_EQ(w->eob.prev, &w->eob);
    EXPECT_EQ(mem_live(), before - 5);
}

// One call of line_replace on the Line `old` and what must come of it: `ndel` characters at `pos`
// give way to the first `len` characters of `text`.
struct ReplaceCase {
    const char* old;
    // A `pos` of -1 means the end of the Line, so {"abc", -1, 0, "d"} appends and gives "abcd".
    int pos, ndel;
    const char* text;
    // -1 takes all of `text`; a smaller count than its length cuts it, as "xy" with 1 inserts only
    // "x".
    int len;
    const char* result;
    // True when as many characters go in as come out; the Line then keeps its block and its
    // address.
    bool in_place;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << '"' << c.old << "\" " << c.pos << ' ' << c.ndel << " \"" << c.text << "\" " << c.len;
}

class LineReplace : public LineStore, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(LineReplace, ChangesTheLineInPlaceOrSwapsInANewOne) {
    const ReplaceCase& c = GetParam();
    // The neighbours on both sides show whether a new Line was linked in correctly in both
    // directions.
    fill({"above", c.old, "below"});
    Line* line = nth(&w->eob, 1);
    // Taken after fill, so only the allocations of the replacement itself are counted.
    long calls = mem_calls();
    long held = mem_live();

    Line* r = line_replace(line, c.pos, c.ndel, c.text, c.len);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(line_text(r), c.result);
    EXPECT_EQ(texts(&w->eob), (Texts{"above", c.result, "below"}));
    // Whether or not the address changed, the returned Line must be the one in the list; after a
    // swap the caller's old pointer is dead.
    EXPECT_EQ(nth(&w->eob, 1), r);
    if (c.in_place) {
        EXPECT_EQ(r, line);
        EXPECT_EQ(mem_calls(), calls) << "a same-length change must not allocate";
    } else {
        // Exactly one allocation with the number of live blocks unchanged means one new Line came
        // and the old one went.
        EXPECT_EQ(mem_calls(), calls + 1);
        EXPECT_EQ(mem_live(), held) << "the old Line must be released";
    }
}

// The first three cases cover equal lengths, such as 3 out and 3 in, "abcdefg" to "abXYZfg". The
// fourth changes nothing at the end position, and the rest grow or shrink the Line, down to empty
// and up from empty.
INSTANTIATE_TEST_SUITE_P(LineStore, LineReplace,
                         testing::Values(ReplaceCase{"abcdefg", 2, 3, "XYZ", -1, "abXYZfg", true},
                                         ReplaceCase{"abc", 1, 1, "XYZ", 1, "aXc", true},
                                         ReplaceCase{"abc", 0, 0, "", 0, "abc", true},
                                         ReplaceCase{"abc", -1, 0, "", -1, "abc", true},
                                         ReplaceCase{"abc", -1, 0, "d", -1, "abcd", false},
                                         ReplaceCase{"abc", 3, 0, "de", -1, "abcde", false},
                                         ReplaceCase{"abc", 0, 0, "xy", 1, "xabc", false},
                                         ReplaceCase{"abcdef", 2, 4, "", 0, "ab", false},
                                         ReplaceCase{"abcdef", 1, 3, "Z", -1, "aZef", false},
                                         ReplaceCase{"abc", 0, 3, "", -1, "", false},
                                         ReplaceCase{"", 0, 0, "new", -1, "new", false}),
                         [](const testing::TestParamInfo<ReplaceCase>& p) {
                             const ReplaceCase& c = p.param;
                             // Serves both `pos` and `len`, where -1 stands for the end; a minus
                             // sign could not appear in a test name.
                             auto n = [](int v) { return v < 0 ? "end" : std::to_string(v); };
                             return compact_name(std::string(*c.old ? c.old : "empty") + " at " +
                                                 n(c.pos) + " less " + std::to_string(c.ndel) +
                                                 " plus " + (*c.text ? c.text : "nothing") +
                                                 " of " + n(c.len));
                         });

TEST_F(LineStore, ReplaceMayTakeItsCharactersFromTheLineItself) {
    fill({"abcd"});
    // The source is "bc" at offsets 1 and 2 and the target is offsets 0 and 1 of the same block.
    // They overlap and the change is made in place, so the copy must cope with overlap to give
    // "bccd".
    Line* l = line_replace(w->eob.next, 0, 2, line_text(w->eob.next) + 1, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(line_text(l), "bccd");
    // Appending the Line's own text doubles its length and needs a new Line, so the old one may be
    // released only after its characters have been copied.
    l = line_replace(l, -1, 0, line_text(l), -1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(texts(&w->eob), Texts{"bccdbccd"});
}

TEST_F(LineStore, ReplacingALineLinkedOnlyToItselfKeepsItOnItsOwn) {
    fill({"solo"});
    Line* l = w->eob.next;
    // Empties the window's list without releasing the Line, which is then made a ring of its own.
    list_init(&w->eob);
    l->next = l->prev = l;

    // The length changes, so a new Line takes over. Its links must point at itself: copying the
    // old links as they are would leave them pointing at the released Line.
    Line* r = line_replace(l, -1, 0, "ist", -1);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, l);
    EXPECT_STREQ(line_text(r), "soloist");
    EXPECT_EQ(r->next, r);
    EXPECT_EQ(r->prev, r);
    EXPECT_TRUE(list_empty(&w->eob)) << "the old Line's neighbours must not be touched";

    // Back into the window's list so that it is released with it.
    r->next = r->prev = &w->eob;
    w->eob.next = w->eob.prev = r;
}

struct CountCase {
    int from; // index of the first Line; the number of Lines means the end-of-buffer line
    // `skip` is taken off the count first and `limit` caps what is left: three Lines with skip 1
    // and limit 1 give 2, capped to 1. A skip of 5 gives 0, not a negative number.
    int skip, limit, expect;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.from << ' ' << c.skip << ' ' << c.limit;
}

class LinesCount : public LineStore, public testing::WithParamInterface<CountCase> {};

TEST_P(LinesCount, CountsToTheEndLessSkipWithinLimit) {
    const CountCase& c = GetParam();
    fill({"a", "b", "c"});
    // With `from` 3 the start is the end-of-buffer line itself, which is not counted, so the
    // result is 0.
    EXPECT_EQ(lines_count(w, nth(&w->eob, c.from), c.skip, c.limit), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    LineStore, LinesCount,
    testing::Values(CountCase{.from = 0, .skip = 0, .limit = 10, .expect = 3},
                    CountCase{.from = 0, .skip = 0, .limit = 2, .expect = 2},
                    CountCase{.from = 0, .skip = 0, .limit = 3, .expect = 3},
                    CountCase{.from = 1, .skip = 0, .limit = 10, .expect = 2},
                    CountCase{.from = 0, .skip = 1, .limit = 10, .expect = 2},
                    CountCase{.from = 0, .skip = 1, .limit = 1, .expect = 1},
                    CountCase{.from = 0, .skip = 3, .limit = 10, .expect = 0},
                    CountCase{.from = 0, .skip = 5, .limit = 10, .expect = 0},
                    CountCase{.from = 0, .skip = 0, .limit = 0, .expect = 0},
                    CountCase{.from = 3, .skip = 0, .limit = 5, .expect = 0}),
    [](const testing::TestParamInfo<CountCase>& p) {
        return "from" + std::to_string(p.param.from) + "_skip" + std::to_string(p.param.skip) +
               "_limit" + std::to_string(p.param.limit);
    });

TEST_F(LineStore, CountOfAnEmptyTextIsZero) {
    // The window has no Lines, so the start is already the end; a skip larger than the count must
    // not take the result below 0.
    EXPECT_EQ(lines_count(w, &w->eob, 0, 10), 0);
    EXPECT_EQ(lines_count(w, &w->eob, 2, 10), 0);
}

struct StepCase {
    // `n` is the move asked for and `steps` the move made, both negative when going backward; `to`
    // is where the walk stops.
    int from, n, steps, to; // Line indexes as in CountCase
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.from << ' ' << c.n;
}

class LinesStep : public LineStore, public testing::WithParamInterface<StepCase> {};

TEST_P(LinesStep, StopsOnTheEndOfBufferLineForwardAndAtTheFirstLineBackward) {
    const StepCase& c = GetParam();
    fill({"a", "b", "c"});
    Line* l = nth(&w->eob, c.from);
    // lines_step moves `l` itself and returns the signed number of steps it made, so both results
    // are checked.
    EXPECT_EQ(lines_step(w, l, c.n), c.steps);
    EXPECT_EQ(l, nth(&w->eob, c.to));
}

// The two ends differ. Forward, moving onto the end-of-buffer line counts: from 2 by 5 makes 1
// step and stops on 3. Backward, the first Line is the limit: from 3 by -9 makes -3 steps and
// stops on 0, never passing on to the sentinel.
INSTANTIATE_TEST_SUITE_P(
    LineStore, LinesStep,
    testing::Values(StepCase{.from = 2, .n = 5, .steps = 1, .to = 3},
                    StepCase{.from = 1, .n = -5, .steps = -1, .to = 0},
                    StepCase{.from = 0, .n = 2, .steps = 2, .to = 2},
                    StepCase{.from = 0, .n = 3, .steps = 3, .to = 3},
                    StepCase{.from = 2, .n = -2, .steps = -2, .to = 0},
                    StepCase{.from = 0, .n = -1, .steps = 0, .to = 0},
                    StepCase{.from = 3, .n = 1, .steps = 0, .to = 3},
                    StepCase{.from = 3, .n = -1, .steps = -1, .to = 2},
                    StepCase{.from = 3, .n = -9, .steps = -3, .to = 0},
                    StepCase{.from = 1, .n = 0, .steps = 0, .to = 1}),
    [](const testing::TestParamInfo<StepCase>& p) {
        const int n = p.param.n;
        // Test names allow no minus sign, so the direction becomes a word and the distance its
        // absolute value; 0 counts as forward.
        return "from" + std::to_string(p.param.from) + (n < 0 ? "_back" : "_forward") +
               std::to_string(n < 0 ? -n : n);
    });

TEST_F(LineStore, StepInAnEmptyTextStaysOnTheEndOfBufferLine) {
    // The end-of-buffer line is then its own neighbour on both sides, so a walk that only followed
    // links would count steps without getting anywhere.
    for (int n : {-3, -1, 0, 1, 3}) {
        Line* l = &w->eob;
        EXPECT_EQ(lines_step(w, l, n), 0) << n;
        EXPECT_EQ(l, &w->eob) << n;
    }
}

// ---- Consistency checks ----------------------------------------------------------------

struct Misuse {
    const char* what;
    int number;
    // Gets a window holding "abc" and "def", and a Line that fails the link invariant (its
    // neighbours do not point back at it).
    std::function<void(Window*, Line*)> act;
};

void PrintTo(const Misuse& m, std::ostream* os) {
    *os << m.what;
}

class InternalErrors : public LineStore, public testing::WithParamInterface<Misuse> {};

TEST_P(InternalErrors, EndTheProgramWithTheCheckNumber) {
    fill({"abc", "def"});
    // Both its links lead to the sentinel, but the sentinel's neighbours are "abc" and "def". The
    // size 4 holds "xyz" and its NUL.
    SentinelLine<4> stray{{&w->eob, &w->eob}, "xyz"};
    // The stray Line is handed to each case, though only those about links use it; the others work
    // on the window's own Lines.
    EXPECT_EQ(internal_number([&] { GetParam().act(w, &stray); }), GetParam().number);
    EXPECT_EQ(texts(&w->eob), (Texts{"abc", "def"})) << "a failed check must change nothing";
}

// The text cases sit just past a limit. In "abc", position 3 is still valid as the end but 4 fails
// check 5, and deleting 2 at position 2 would reach 4, past the length 3, so check 7 fails. Check
// 3 needs a list broken further on and has its own test below.
INSTANTIATE_TEST_SUITE_P(
    LineStore, InternalErrors,
    testing::Values(
        Misuse{"insert_longer_than_text", 0,
               [](Window* win, Line*) { (void)line_insert(&win->eob, "ab", 3); }},
        Misuse{"insert_before_unlinked", 1,
               [](Window*, Line* stray) { (void)line_insert(stray, "ab", -1); }},
        Misuse{"insert_before_released", 1,
               [](Window*, Line*) {
                   Line released; // links cleared, as after a release
                   (void)line_insert(&released, "ab", -1);
               }},
        Misuse{"free_from_unlinked", 2,
               [](Window* win, Line* stray) { (void)lines_free(stray, &win->eob); }},
        Misuse{"replace_unlinked", 4,
               [](Window*, Line* stray) { (void)line_replace(stray, 0, 1, "q", -1); }},
        Misuse{"replace_past_end", 5,
               [](Window* win, Line*) { (void)line_replace(win->eob.next, 4, 0, "q", -1); }},
        Misuse{"replace_longer_than_text", 6,
               [](Window* win, Line*) { (void)line_replace(win->eob.next, 0, 0, "q", 2); }},
        Misuse{"replace_negative_delete", 7,
               [](Window* win, Line*) { (void)line_replace(win->eob.next, 1, -1, "", 0); }},
        Misuse{"replace_delete_past_end", 7,
               [](Window* win, Line*) { (void)line_replace(win->eob.next, 2, 2, "", 0); }}),
    ByName());

TEST_F(LineStore, FreeChecksEachSuccessorBeforeReleasingIt) {
    // a -> b -> c, where c does not point back at b: a broken list past the first Line.
    fill({"a", "b"});
    // Both pointers are fetched while the list is whole; after the link is changed, a walk would
    // run into `c`.
    Line* a = nth(&w->eob, 0);
    Line* b = nth(&w->eob, 1);
    // Its prev link leads to the sentinel and not to `b`, which is the fault that check 3 must
    // find.
    SentinelLine<2> c{{&w->eob, &w->eob}, "c"};
    b->next = &c;
    // The walk starts properly at `a`, so the check on entry passes; it is only on reaching `b`
    // that the successor is seen not to point back.
    EXPECT_EQ(internal_number([&] { (void)lines_free(a, &w->eob); }), 3);

    // a is gone by now; give b back to the window so the test releases it.
    list_init(&w->eob);
    // `c` is a local variable, so no link to it may remain when the test ends and TearDown walks
    // the list.
    b->next = b->prev = &w->eob;
    w->eob.next = w->eob.prev = b;
}

// ---- Out of memory ---------------------------------------------------------------------

TEST_F(LineStore, InsertWithoutMemoryReturnsItsBeforeLineAndChangesNothing) {
    fill({"a", "b"});
    long held = mem_live();
    Line* b = nth(&w->eob, 1);
    // Makes the next allocation fail.
    mem_fail_nth(1);
    // The Line passed as the place to insert before comes back as the sign of failure, so callers
    // compare with it and not with null.
    EXPECT_EQ(line_insert(b, "new", -1), b);
    EXPECT_EQ(take_message(), "No memory to make line");
    EXPECT_EQ(texts(&w->eob), (Texts{"a", "b"}));
    EXPECT_EQ(mem_live(), held);
}

// A substitution keeps the Line's block when the new text has the same room in it (the
// pools' 8-byte size classes; a Line of n characters takes 17 + n bytes); otherwise it
// needs a new Line, and without memory for one the Line stays as it was.
TEST_F(LineStore, SubstituteKeepsTheBlockWhileTheSizeClassHoldsTheText) {
    struct Case {
        std::string old;
        int pos, ndel;
        const char* text;
        // Compares the block sizes rounded up to 8 bytes: 28 and 26 both become 32, while 24 and
        // 25 become 24 and 32. It says nothing about whether pools are in use.
        bool same_class;
    };
    const std::string long239(239, 'q'), long300(300, 'q');
    const Case cases[] = {
        {"abcdef", 1, 1, "XY", true},          // 23 to 24 bytes
        {"abcdefg", 7, 0, "h", false},         // 24 to 25: the next class
        {"abcdefgh", 0, 1, "", false},         // 25 to 24: the class below
        {"abcdefghijk", 3, 4, "zz", true},     // 28 to 26
        {"", 0, 0, "abcdefg", true},           // 17 to 24
        {long239, 0, 0, "r", false},           // 256 to 257: past the pools
        {long300, 10, 0, "r", false},          // blocks from malloc are never kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old.size());
        // Without the pools there are no size classes to rely on, so every case then expects a new
        // Line.
        const bool keeps = c.same_class && mem_pooled();
        std::string want = c.old;
        // The expected text comes from std::string::replace, independent of the code under test.
        want.replace(static_cast<std::size_t>(c.pos), static_cast<std::size_t>(c.ndel), c.text);
        const int len = static_cast<int>(std::strlen(c.text));
        // Each case runs twice, first with the allocation failing and then with memory at hand. A
        // kept block must succeed in both runs, which shows that it asks for no memory.
        for (bool fail : {true, false}) {
            fill({"above", c.old, "below"});
            const long held = mem_live();
            Line* line = nth(&w->eob, 1);
            mem_fail_nth(fail ? 1 : 0);
            Line* r = line_substitute(line, static_cast<int>(c.old.size()), c.pos, c.ndel, c.text,
                                      len);
            // When the block is kept, the failure asked for has not been used up; left standing,
            // it would hit the next fill.
            mem_fail_nth(0);
            if (fail && !keeps) {
                EXPECT_EQ(r, nullptr);
                EXPECT_EQ(take_message(), "No memory to modify text");
                EXPECT_EQ(texts(&w->eob), (Texts{"above", c.old, "below"}));
            } else {
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r == line, keeps);
                EXPECT_EQ(texts(&w->eob), (Texts{"above", want, "below"}));
            }
            // Holds for each outcome: the block was kept, a new one replaced the old, or the
            // failed attempt left the old one in place.
            EXPECT_EQ(mem_live(), held);
            // fill appends, so the list must be emptied before the next round for index 1 to be
            // the tested Line again.
            lines_free(w->eob.next, &w->eob);
        }
    }
}

TEST_F(LineStore, ReplaceWithoutMemoryReturnsNullAndKeepsTheLine) {
    fill({"a", "bcd", "e"});
    long held = mem_live();
    Line* line = nth(&w->eob, 1);
    mem_fail_nth(1);
    // One character gives way to two, so a new Line is needed and its allocation fails.
    EXPECT_EQ(line_replace(line, 1, 1, "XY", -1), nullptr);
    EXPECT_EQ(take_message(), "No memory to modify text");
    EXPECT_EQ(nth(&w->eob, 1), line);
    EXPECT_EQ(texts(&w->eob), (Texts{"a", "bcd", "e"}));
    EXPECT_EQ(mem_live(), held);

    // A same-length change needs no memory at all.
    mem_fail_nth(1);
    // Success with the failure still set and no message shows that the in-place path never asks
    // for memory.
    EXPECT_EQ(line_replace(line, 1, 1, "X", -1), line);
    EXPECT_STREQ(line_text(line), "bXd");
    EXPECT_EQ(take_message(), "");
}

// ---- Scratch buffers -------------------------------------------------------------------

Line* const scratch_buffers[] = {&typed_buffer, &break_buffer, &paste_buffer,  &line_buffer,
                                 &word_buffer,  &char_buffer,  &replace_buffer};

// Runs without any clearing first: the buffers must be usable as they start.
TEST(ScratchBuffers, AreEmptyListsWithEmptyTextsFromTheStart) {
    for (Line* b : scratch_buffers) {
        EXPECT_TRUE(list_empty(b));
        EXPECT_EQ(b->prev, b);
        ASSERT_NE(line_text(b), nullptr);
        EXPECT_STREQ(line_text(b), "");
    }
    // The buffers are globals outside any window, so the test clears them itself and compares with
    // this count to see that the inserted Line was released.
    long live = mem_live();
    Line* l = line_insert(&paste_buffer, "p", -1);
    ASSERT_NE(l, &paste_buffer);
    EXPECT_EQ(texts(&paste_buffer), Texts{"p"});
    text_globals_clear();
    EXPECT_EQ(mem_live(), live);
}

TEST(ScratchBuffers, ClearReleasesTheirLinesAndEmptiesThem) {
    // Clears what earlier tests may have left in the buffers, so the count taken next contains
    // none of their Lines.
    text_globals_clear();
    long live = mem_live();
    for (Line* b : scratch_buffers) {
        // The buffer is the sentinel of its own list, so getting it back would mean the insertion
        // failed.
        ASSERT_NE(line_insert(b, "one", -1), b);
        ASSERT_NE(line_insert(b, "", 0), b);
    }
    text_globals_clear();
    for (Line* b : scratch_buffers) {
        EXPECT_TRUE(list_empty(b));
        EXPECT_EQ(b->prev, b);
        EXPECT_STREQ(line_text(b), "");
    }
    // Two Lines went into each of the seven buffers, one of them empty; all 14 blocks must be
    // gone.
    EXPECT_EQ(mem_live(), live);
}

} // namespace
