// The select anchor across a change with line breaks, as pure rules: where the anchor ends
// (line offset from the cursor's new line, character index) for every place it can stand
// relative to the change. The editor-driven tests in test_change.cpp check the same rules
// through the screen; these tables name each case of them.
#include <gtest/gtest.h>

#include <string>

#include "edit/edit.h"

namespace {

struct SpanCase {
    const char* what;
    int d, cidx, e;
    bool eobcase;
    SelectAnchor before, after;
};

// A forward span of 2 line breaks from index 3 of the cursor line to index 4 of the line two
// below, and the same span taken backward (the cursor at its end, two lines below its start).
const SpanCase span_cases[] = {
    {.what = "no select range", .d = 2, .cidx = 3, .e = 4, .eobcase = false, .before = {5, -1},
     .after = {5, -1}},
    {.what = "forward: above the span", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {-1, 7}, .after = {-1, 7}},
    {.what = "forward: before the start on its line", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {0, 2}, .after = {0, 2}},
    {.what = "forward: at the start", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {0, 3}, .after = {0, 3}},
    {.what = "forward: after the start on its line", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {0, 5}, .after = {0, 3}},
    {.what = "forward: on a line inside the span", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {1, 9}, .after = {0, 3}},
    {.what = "forward: on the end line before the end", .d = 2, .cidx = 3, .e = 4,
     .eobcase = false, .before = {2, 1}, .after = {0, 3}},
    {.what = "forward: at the end", .d = 2, .cidx = 3, .e = 4, .eobcase = false, .before = {2, 4},
     .after = {0, 3}},
    {.what = "forward: after the end on its line", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {2, 6}, .after = {0, 5}},
    {.what = "forward: below the span", .d = 2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {5, 1}, .after = {3, 1}},
    {.what = "backward: below the span", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {1, 6}, .after = {1, 6}},
    {.what = "backward: after the end on the cursor line", .d = -2, .cidx = 3, .e = 4,
     .eobcase = false, .before = {0, 6}, .after = {0, 5}},
    {.what = "backward: at the end", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {0, 4}, .after = {0, 3}},
    {.what = "backward: before the end on the cursor line", .d = -2, .cidx = 3, .e = 4,
     .eobcase = false, .before = {0, 1}, .after = {0, 3}},
    {.what = "backward: on a line inside the span", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {-1, 9}, .after = {0, 3}},
    {.what = "backward: after the start on its line", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {-2, 5}, .after = {0, 3}},
    {.what = "backward: at the start", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {-2, 3}, .after = {0, 3}},
    {.what = "backward: before the start on its line", .d = -2, .cidx = 3, .e = 4,
     .eobcase = false, .before = {-2, 1}, .after = {0, 1}},
    {.what = "backward: above the span", .d = -2, .cidx = 3, .e = 4, .eobcase = false,
     .before = {-4, 8}, .after = {-2, 8}},
    // Onto the end-of-buffer line from index 3 of the last line: the joined line is the last
    // one, eob follows it directly.
    {.what = "eob, forward: on eob", .d = 2, .cidx = 3, .e = 0, .eobcase = true, .before = {2, 0},
     .after = {1, 0}},
    {.what = "eob, forward: inside the span", .d = 2, .cidx = 3, .e = 0, .eobcase = true,
     .before = {1, 2}, .after = {0, 3}},
    {.what = "eob, forward: before the start", .d = 2, .cidx = 3, .e = 0, .eobcase = true,
     .before = {0, 1}, .after = {0, 1}},
    {.what = "eob, backward: on eob", .d = -2, .cidx = 3, .e = 0, .eobcase = true,
     .before = {0, 0}, .after = {1, 0}},
    {.what = "eob, backward: inside the span", .d = -2, .cidx = 3, .e = 0, .eobcase = true,
     .before = {-1, 4}, .after = {0, 3}},
    {.what = "eob, backward: above the span", .d = -2, .cidx = 3, .e = 0, .eobcase = true,
     .before = {-3, 2}, .after = {-1, 2}},
};

struct InsertCase {
    const char* what;
    int pos, lastlen, m;
    bool onto_eob, advance;
    SelectAnchor before, after;
};

// Two new Lines at index 3 of the cursor line, the buffer's last piece 5 characters long.
const InsertCase insert_cases[] = {
    {.what = "no select range", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false,
     .advance = false, .before = {0, -1}, .after = {0, -1}},
    {.what = "staying: above", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false, .advance = false,
     .before = {-1, 4}, .after = {-1, 4}},
    {.what = "staying: before the insertion point", .pos = 3, .lastlen = 5, .m = 2,
     .onto_eob = false, .advance = false, .before = {0, 1}, .after = {0, 1}},
    {.what = "staying: at the insertion point", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false,
     .advance = false, .before = {0, 3}, .after = {0, 3}},
    {.what = "staying: after the insertion point", .pos = 3, .lastlen = 5, .m = 2,
     .onto_eob = false, .advance = false, .before = {0, 4}, .after = {2, 6}},
    {.what = "staying: below", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false, .advance = false,
     .before = {1, 4}, .after = {3, 4}},
    {.what = "advancing: above", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false,
     .advance = true, .before = {-1, 4}, .after = {-3, 4}},
    {.what = "advancing: before the insertion point", .pos = 3, .lastlen = 5, .m = 2,
     .onto_eob = false, .advance = true, .before = {0, 1}, .after = {-2, 1}},
    {.what = "advancing: at the insertion point", .pos = 3, .lastlen = 5, .m = 2,
     .onto_eob = false, .advance = true, .before = {0, 3}, .after = {-2, 3}},
    {.what = "advancing: after the insertion point", .pos = 3, .lastlen = 5, .m = 2,
     .onto_eob = false, .advance = true, .before = {0, 4}, .after = {0, 6}},
    {.what = "advancing: below", .pos = 3, .lastlen = 5, .m = 2, .onto_eob = false,
     .advance = true, .before = {1, 4}, .after = {1, 4}},
    // Before eob (the cursor at index 0 of it): the last piece is a new Line, and advancing
    // ends on it, one Line above eob.
    {.what = "eob, staying: on eob", .pos = 0, .lastlen = 5, .m = 2, .onto_eob = true,
     .advance = false, .before = {0, 0}, .after = {0, 0}},
    {.what = "eob, staying: above", .pos = 0, .lastlen = 5, .m = 2, .onto_eob = true,
     .advance = false, .before = {-2, 1}, .after = {-2, 1}},
    {.what = "eob, advancing: on eob", .pos = 0, .lastlen = 5, .m = 2, .onto_eob = true,
     .advance = true, .before = {0, 0}, .after = {-1, 0}},
    {.what = "eob, advancing: above", .pos = 0, .lastlen = 5, .m = 2, .onto_eob = true,
     .advance = true, .before = {-2, 1}, .after = {-3, 1}},
};

std::string shown(SelectAnchor a) {
    std::string s = "(";
    return s.append(std::to_string(a.seloff)).append(", ").append(std::to_string(a.selidx)) + ")";
}

TEST(SelectAnchor, FollowsItsCharacterThroughASpanDeletion) {
    for (const SpanCase& c : span_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(span_anchor(c.before, c.d, c.cidx, c.e, c.eobcase)), shown(c.after));
    }
}

TEST(SelectAnchor, FollowsItsCharacterThroughAnInsertion) {
    for (const InsertCase& c : insert_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(insert_anchor(c.before, c.pos, c.lastlen, c.m, c.onto_eob, c.advance)),
                  shown(c.after));
    }
}

} // namespace
