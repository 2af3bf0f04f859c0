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
    {"no select range", 2, 3, 4, false, {5, -1}, {5, -1}},
    {"forward: above the span", 2, 3, 4, false, {-1, 7}, {-1, 7}},
    {"forward: before the start on its line", 2, 3, 4, false, {0, 2}, {0, 2}},
    {"forward: at the start", 2, 3, 4, false, {0, 3}, {0, 3}},
    {"forward: after the start on its line", 2, 3, 4, false, {0, 5}, {0, 3}},
    {"forward: on a line inside the span", 2, 3, 4, false, {1, 9}, {0, 3}},
    {"forward: on the end line before the end", 2, 3, 4, false, {2, 1}, {0, 3}},
    {"forward: at the end", 2, 3, 4, false, {2, 4}, {0, 3}},
    {"forward: after the end on its line", 2, 3, 4, false, {2, 6}, {0, 5}},
    {"forward: below the span", 2, 3, 4, false, {5, 1}, {3, 1}},
    {"backward: below the span", -2, 3, 4, false, {1, 6}, {1, 6}},
    {"backward: after the end on the cursor line", -2, 3, 4, false, {0, 6}, {0, 5}},
    {"backward: at the end", -2, 3, 4, false, {0, 4}, {0, 3}},
    {"backward: before the end on the cursor line", -2, 3, 4, false, {0, 1}, {0, 3}},
    {"backward: on a line inside the span", -2, 3, 4, false, {-1, 9}, {0, 3}},
    {"backward: after the start on its line", -2, 3, 4, false, {-2, 5}, {0, 3}},
    {"backward: at the start", -2, 3, 4, false, {-2, 3}, {0, 3}},
    {"backward: before the start on its line", -2, 3, 4, false, {-2, 1}, {0, 1}},
    {"backward: above the span", -2, 3, 4, false, {-4, 8}, {-2, 8}},
    // Onto the end-of-buffer line from index 3 of the last line: the joined line is the last
    // one, eob follows it directly.
    {"eob, forward: on eob", 2, 3, 0, true, {2, 0}, {1, 0}},
    {"eob, forward: inside the span", 2, 3, 0, true, {1, 2}, {0, 3}},
    {"eob, forward: before the start", 2, 3, 0, true, {0, 1}, {0, 1}},
    {"eob, backward: on eob", -2, 3, 0, true, {0, 0}, {1, 0}},
    {"eob, backward: inside the span", -2, 3, 0, true, {-1, 4}, {0, 3}},
    {"eob, backward: above the span", -2, 3, 0, true, {-3, 2}, {-1, 2}},
};

struct InsertCase {
    const char* what;
    int pos, lastlen, m;
    bool onto_eob, advance;
    SelectAnchor before, after;
};

// Two new Lines at index 3 of the cursor line, the buffer's last piece 5 characters long.
const InsertCase insert_cases[] = {
    {"no select range", 3, 5, 2, false, false, {0, -1}, {0, -1}},
    {"staying: above", 3, 5, 2, false, false, {-1, 4}, {-1, 4}},
    {"staying: before the insertion point", 3, 5, 2, false, false, {0, 1}, {0, 1}},
    {"staying: at the insertion point", 3, 5, 2, false, false, {0, 3}, {0, 3}},
    {"staying: after the insertion point", 3, 5, 2, false, false, {0, 4}, {2, 6}},
    {"staying: below", 3, 5, 2, false, false, {1, 4}, {3, 4}},
    {"advancing: above", 3, 5, 2, false, true, {-1, 4}, {-3, 4}},
    {"advancing: before the insertion point", 3, 5, 2, false, true, {0, 1}, {-2, 1}},
    {"advancing: at the insertion point", 3, 5, 2, false, true, {0, 3}, {-2, 3}},
    {"advancing: after the insertion point", 3, 5, 2, false, true, {0, 4}, {0, 6}},
    {"advancing: below", 3, 5, 2, false, true, {1, 4}, {1, 4}},
    // Before eob (the cursor at index 0 of it): the last piece is a new Line, and advancing
    // ends on it, one Line above eob.
    {"eob, staying: on eob", 0, 5, 2, true, false, {0, 0}, {0, 0}},
    {"eob, staying: above", 0, 5, 2, true, false, {-2, 1}, {-2, 1}},
    {"eob, advancing: on eob", 0, 5, 2, true, true, {0, 0}, {-1, 0}},
    {"eob, advancing: above", 0, 5, 2, true, true, {-2, 1}, {-3, 1}},
};

std::string shown(SelectAnchor a) {
    return "(" + std::to_string(a.seloff) + ", " + std::to_string(a.selidx) + ")";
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
