// The control window: messages on the last row and prompts with their small line editor,
// driven end to end. An answer is seen through what the command that asked for it does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/control.h"
#include "platform/platform.h"
#include "support/driver.h"
#include "support/harness.h"
#include "window/record.h"

namespace {

const std::string EXIT_KEY = keys::ctrl('Z');
const std::string RET = keys::RET;
const std::string GOTO = keys::gold("G");
const std::string FIVE_LINES = edit_test::numbered_lines(5);

// The text of FIVE_LINES with a '#' at the start of line n.
std::string marked(int n) { return edit_test::marked_lines(5, n); }

// ---- Answers ----------------------------------------------------------------------------

TEST(Prompt, EnterOnAnEmptyAnswerGivesTheEmptyString) {
    // An empty search string is a search string that is never found; a cancelled prompt
    // leaves none, and nothing is reported.
    for (const std::string& accept : {RET, keys::KPENTER, keys::ctrl('J')}) {
        SCOPED_TRACE(show_bytes(accept));
        Editor e;
        e.dir.write("a.txt", "ab\n");
        e.key(keys::FIND + accept);
        std::size_t next = e.key(EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        EXPECT_EQ(e.screen(24, 80, next)->row(23), "Search string not found");
    }
    Editor cancelled;
    cancelled.dir.write("a.txt", "ab\n");
    cancelled.key(keys::FIND + keys::PF4);
    std::size_t next = cancelled.key(EXIT_KEY);
    ASSERT_EQ(cancelled.run({cancelled.file("a.txt")}), 0);
    EXPECT_EQ(cancelled.screen(24, 80, next)->row(23), "");
}

TEST(Prompt, TheAnswerIsTheTextTypedAfterThePrompt) {
    Editor e;
    e.dir.write("a.txt", FIVE_LINES);
    e.key(GOTO);
    std::size_t typed = e.key("4");
    typed = e.key(RET);
    std::size_t after = e.key("#" + EXIT_KEY);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    auto v = e.screen(24, 80, typed);
    EXPECT_EQ(v->row(23), "Line Number: 4");
    EXPECT_TRUE(v->bold(23, 0));
    EXPECT_TRUE(v->bold(23, 13));
    EXPECT_EQ(v->cursor_row(), 23);
    EXPECT_EQ(v->cursor_col(), 14);
    EXPECT_EQ(e.screen(24, 80, after)->row(23), ""); // the prompt leaves the row empty
    EXPECT_EQ(e.dir.read("a.txt"), marked(4));
}

TEST(Prompt, DelchErasesTypedCharactersButNotThePrompt) {
    struct Case {
        std::vector<std::string> keys;
        int line;
    };
    const std::string DEL = keys::DEL;
    const Case cases[] = {
        {{DEL, DEL, "3"}, 3},
        {{"5", DEL, "2"}, 2},
        {{"45", DEL, DEL, DEL, DEL, "3"}, 3},
        {{"3", DEL}, 1}, // empty answer: 0, the first line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Editor e;
        e.dir.write("a.txt", FIVE_LINES);
        e.key(keys::DOWN + GOTO);
        for (const std::string& k : c.keys)
            e.key(k);
        std::size_t accept = e.key(RET);
        e.key("#" + EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        auto v = e.screen(24, 80, accept);
        // (Rows come back without trailing blanks.)
        EXPECT_EQ(v->row(23),
                  c.line == 1 ? "Line Number:" : "Line Number: " + std::to_string(c.line));
        EXPECT_EQ(v->cursor_col(), c.line == 1 ? 13 : 14);
        EXPECT_EQ(e.dir.read("a.txt"), marked(c.line));
    }
}

TEST(Prompt, DellAndDellnCancelWhateverWasTyped) {
    for (const std::string& cancel : {keys::PF4, keys::ctrl('U')}) {
        SCOPED_TRACE(show_bytes(cancel));
        Editor e;
        e.dir.write("a.txt", FIVE_LINES);
        e.key(keys::DOWN + GOTO + "4" + cancel);
        std::size_t after = e.key("#" + EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        EXPECT_EQ(e.screen(24, 80, after)->row(23), "");
        // The cursor stayed on line 2 and the cancelling key deleted nothing.
        EXPECT_EQ(e.dir.read("a.txt"), marked(2));
    }
}

TEST(Prompt, AnyOtherCommandAcceptsAndIsNotCarriedOut) {
    const std::string accepting[] = {
        RET,       keys::KPENTER, keys::DOWN,    keys::UP,        keys::RIGHT,     keys::LEFT,
        keys::PF3, keys::KPCOMMA, keys::KPMINUS, keys::gold("Q"), keys::ctrl('Z'), keys::NEXT,
    };
    for (const std::string& k : accepting) {
        SCOPED_TRACE(show_bytes(k));
        Editor e;
        e.dir.write("a.txt", FIVE_LINES);
        e.key(GOTO + "3" + k + "#" + EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        EXPECT_EQ(e.dir.read("a.txt"), marked(3));
    }
}

TEST(Prompt, CtrlHAndTabAreTypedIntoTheAnswer) {
    struct Case {
        std::string typed;
        std::string shown;
        int cursor;
    };
    const Case cases[] = {
        {std::string("p") + keys::ctrl('H') + "q", "Search For: p<BS>q", 18},
        {std::string("p") + "\t" + "q", "Search For: p   q", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Editor e;
        e.dir.write("a.txt", "first\nx p\bq p\tq\n");
        e.key(keys::FIND + c.typed);
        std::size_t accept = e.key(RET);
        e.key("#" + EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        auto v = e.screen(24, 80, accept);
        EXPECT_EQ(v->row(23), c.shown);
        EXPECT_EQ(v->cursor_col(), c.cursor);
        std::string want = c.typed[1] == '\t' ? "first\nx p\bq #p\tq\n" : "first\nx #p\bq p\tq\n";
        EXPECT_EQ(e.dir.read("a.txt"), want);
    }
}

TEST(Prompt, APlayedBackDefinitionAnswersThePromptByItself) {
    Editor e;
    e.dir.write("a.txt", "xx\nzab\n");
    // Ctrl-K, the key to define, FIND a b Return, the key again: recorded, not carried out.
    e.key(keys::ctrl('K') + keys::F7 + keys::FIND + "ab" + RET + keys::F7);
    std::size_t defined = e.key(keys::F7);
    std::size_t played = e.key("#");
    played = e.key(EXIT_KEY);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    auto before = e.screen(24, 80, defined);
    EXPECT_EQ(before->row(0), "xx");
    EXPECT_EQ(before->row(1), "zab");
    EXPECT_EQ(e.screen(24, 80, played)->row(1), "z#ab");
    EXPECT_EQ(e.dir.read("a.txt"), "xx\nz#ab\n");
}

TEST(Prompt, AnsweringFromARecordedSequenceAndTheKeyboard) {
    // A definition may end inside a prompt: the rest of the answer comes from the keys.
    Editor e;
    e.dir.write("a.txt", "xx\nyab\nzab\n");
    e.key(keys::ctrl('K') + keys::F7 + keys::FIND + "a" + keys::F7);
    e.key(keys::F7 + "b" + RET + "#" + EXIT_KEY);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    EXPECT_EQ(e.dir.read("a.txt"), "xx\ny#ab\nzab\n");
}

// ---- Questions --------------------------------------------------------------------------

TEST(YesNo, RepeatsUntilTheAnswerBeginsWithYOrN) {
    enum Outcome { QUITS, GOES_ON, ASKS_AGAIN };
    struct Case {
        std::string answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"yes" + RET, QUITS},           {"Yes" + RET, QUITS},
        {"y" + keys::KPENTER, QUITS},   {"Y" + keys::DOWN, QUITS},
        {"no" + RET, GOES_ON},          {"N" + RET, GOES_ON},
        {"nope" + RET, GOES_ON},        {RET, ASKS_AGAIN},
        {"x" + RET, ASKS_AGAIN},        {" y" + RET, ASKS_AGAIN},
        {"yx" + keys::PF4, ASKS_AGAIN}, {keys::ctrl('U'), ASKS_AGAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show_bytes(c.answer));
        Editor e;
        e.dir.write("a.txt", "A\n");
        e.key(keys::gold("Q") + c.answer);
        std::size_t second = e.key("y");
        e.key(RET + EXIT_KEY);
        ASSERT_EQ(e.run({e.file("a.txt")}), 0);
        switch (c.outcome) {
        case QUITS:
            EXPECT_EQ(e.dir.read("a.txt"), "A\n");
            EXPECT_FALSE(e.dir.exists("a.Bu"));
            break;
        case GOES_ON: // "y" and Return are typed into the text, which is then written
            EXPECT_EQ(e.screen(24, 80, second)->row(23), "");
            EXPECT_EQ(e.dir.read("a.txt"), "y\nA\n");
            break;
        case ASKS_AGAIN:
            EXPECT_EQ(e.screen(24, 80, second)->row(23), "Really quit?");
            EXPECT_EQ(e.dir.read("a.txt"), "A\n");
            EXPECT_FALSE(e.dir.exists("a.Bu"));
            break;
        }
    }
}

TEST(YesNo, AFileThatCannotBeOpenedIsAskedAbout) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        Editor e;
        e.dir.write("b.txt", "B\n");
        const std::string missing = e.file("new.txt");
        e.key(std::string(yes ? "y" : "n") + RET);
        std::size_t first = e.key("z");
        e.key(EXIT_KEY);
        ASSERT_EQ(e.run({e.file("b.txt"), missing}), 0);
        EXPECT_EQ(e.screen(24, 80, 0)->row(23),
                  "Error opening " + missing.substr(0, 32) + " - proceed?");
        EXPECT_EQ(e.dir.exists("new.txt"), yes);
        if (yes) {
            EXPECT_EQ(e.dir.read("new.txt"), "z\n");
            EXPECT_EQ(e.dir.read("b.txt"), "B\n");
        } else {
            EXPECT_EQ(e.dir.read("b.txt"), "zB\n");
        }
        (void)first;
    }
}

// ---- Messages ---------------------------------------------------------------------------

TEST(Message, LongerThanTheScreenIsCutWithTheDiamond) {
    Editor e;
    e.dir.write("a.txt", "A\n");
    const std::string name = "/nonexistent/" + std::string(40, 'n');
    e.key(keys::gold("I") + name + RET);
    std::size_t next = e.key(EXIT_KEY);
    ASSERT_EQ(e.run({"-w40", e.file("a.txt")}), 0);
    const std::string text = "Error opening " + name.substr(0, 32);
    auto v = e.screen(24, 40, next);
    EXPECT_EQ(v->row(23), text.substr(0, 39) + "◆");
    EXPECT_TRUE(v->bold(23, 0));
}

TEST(Message, APromptLongerThanTheScreenKeepsItsAnswer) {
    // The answer typed beyond the right edge is still the answer.
    Editor e;
    e.dir.write("b.txt", "B\n");
    const std::string missing = e.file(std::string(30, 'm'));
    e.key("y" + RET + "z" + EXIT_KEY);
    ASSERT_EQ(e.run({"-w40", e.file("b.txt"), missing}), 0);
    auto v = e.screen(24, 40, 0);
    std::string question = "Error opening " + missing.substr(0, 32) + " - proceed? ";
    EXPECT_EQ(v->row(23), question.substr(0, 39) + "◆");
    EXPECT_EQ(e.dir.read(std::string(30, 'm')), "z\n");
}

// ---- Out of memory ------------------------------------------------------------------------

// Without memory for the message's copy the message is still shown; the report about the
// failed copy must not take its place nor draw into the text.
TEST(Message, WithoutMemoryForItsCopyIsShownAllTheSame) {
    Editor e;
    e.dir.write("a.txt", "A\n");
    std::size_t page = e.key(keys::KP6); // CUT, which says there is no select range
    std::size_t next = e.key("z");
    std::size_t end = e.key(EXIT_KEY);
    e.before_byte = [&](std::size_t at) {
        if (at == page + keys::KP6.size() - 1)
            mem_fail_nth(1);
    };
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    auto v = e.screen(24, 80, next);
    std::vector<std::string> want(24, "");
    want[0] = "A";
    want[1] = "[EOB]";
    want[23] = "Select not active";
    EXPECT_EQ(v->rows(), want);
    EXPECT_EQ(v->cursor_row(), 0);
    EXPECT_EQ(e.screen(24, 80, end)->row(23), ""); // cleared at the next key all the same
    EXPECT_EQ(e.dir.read("a.txt"), "zA\n");
}

// Fail each allocation in turn from the moment the prompt opens: the prompt must end cleanly
// (its Line never edited after it was released, the control window's list whole), and the
// editor must go on.
TEST(Prompt, RunningOutOfMemoryCancelsItCleanly) {
    for (long k = 1; k <= 12; k++) {
        SCOPED_TRACE(k);
        Editor e;
        e.dir.write("a.txt", FIVE_LINES);
        std::size_t open = e.key(GOTO);
        e.key("34" + std::string(keys::DEL) + RET + keys::PF4);
        e.key(EXIT_KEY);
        e.before_byte = [&](std::size_t at) {
            if (at == open)
                mem_fail_nth(k);
        };
        int status = e.run({e.file("a.txt")});
        EXPECT_EQ(status, 0);
        ASSERT_NE(ctlwin, nullptr);
        const Line* eob = &ctlwin->eob;
        EXPECT_TRUE(eob->next == eob || eob->next->next == eob) << "at most one Line";
        EXPECT_EQ(eob->next->prev, eob);
        EXPECT_EQ(eob->prev->next, eob);
        EXPECT_TRUE(e.dir.exists("a.Bu"));
    }
}

TEST(YesNo, WithoutMemoryForTheQuestionTheAnswerIsNo) {
    Editor e;
    e.dir.write("a.txt", "A\n");
    std::size_t quit = e.key(keys::gold("Q"));
    std::size_t next = e.key("z");
    e.key(EXIT_KEY);
    e.before_byte = [&](std::size_t at) {
        // Before the last byte of GOLD Q: the next allocation is the prompt's Line.
        if (at == quit + keys::PF1.size())
            mem_fail_nth(1);
    };
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    EXPECT_EQ(e.screen(24, 80, next)->row(23), "No memory to make line");
    EXPECT_EQ(e.dir.read("a.txt"), "zA\n");
}

} // namespace
