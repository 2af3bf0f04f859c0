// UNDO (GOLD U) and REDO (GOLD R): what one step is, the messages at both ends of the
// history, the changed flag following it, the memory budget and running out of memory while
// recording. The randomised sessions (test_random.cpp) check UNDO and REDO against a model
// after every command; these tests pin the rules down one by one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "control/main.h"
#include "platform/platform.h"
#include "support/driver.h"
#include "support/harness.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using keys::gold;

const std::string UNDO = gold("U");
const std::string REDO = gold("R");
const std::string EXIT_KEY = keys::ctrl('Z');
const std::string RET = keys::RET;
const std::string TEXT = "Ab cd\nef gh\nij\n";

std::string subst(const std::string& old, const std::string& repl, const std::string& where) {
    return gold("S") + old + RET + repl + RET + where + RET;
}

// The saved file after `keys` on TEXT (names typed at prompts are in the file's folder).
struct Outcome {
    int status = -1;
    std::string saved;
    std::string message; // the control row when the last key was read
};

Outcome run_on(const std::string& keys, const std::string& text = TEXT,
               const std::vector<std::string>& more_files = {}) {
    Editor e;
    e.dir.write("a.txt", text);
    e.dir.write("more.txt", "m1\nm2\n");
    std::vector<std::string> args;
    for (const std::string& f : more_files) {
        e.dir.write(f, "x1 cd\nx2\n");
        args.push_back(f);
    }
    args.push_back("a.txt"); // opened last: the current window
    std::size_t last = e.key(keys);
    e.key(EXIT_KEY);
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(e.dir.path().c_str()), 0);
    Outcome r;
    r.status = e.run(args);
    EXPECT_EQ(chdir(here), 0);
    r.saved = e.dir.read("a.txt");
    r.message = e.screen(24, 80, last + keys.size())->row(23);
    for (const std::string& f : more_files)
        r.saved.append("|").append(e.dir.read(f));
    return r;
}

// ---- What one step is --------------------------------------------------------------------

struct StepCase {
    const char* what;
    std::string edits; // the changes
    int undos;         // UNDOs after them
    std::string saved; // the file saved at EXIT
};

const StepCase step_cases[] = {
    {"a typed run is one step", "xyz", 1, TEXT},
    {"a cursor move ends a typed run", "xy" + keys::RIGHT + "z", 1, "xyAb cd\nef gh\nij\n"},
    {"a command ends a typed run", "xy" + keys::DEL + "z", 1, "xAb cd\nef gh\nij\n"},
    {"DELCH is a step of its own", "xy" + keys::DEL + "z", 2, "xyAb cd\nef gh\nij\n"},
    {"a line break ends a typed run", "x" + RET + "y", 2, "xAb cd\nef gh\nij\n"},
    {"DELL", keys::PF4 + keys::PF4, 1, "ef gh\nij\n"},
    {"DELW", keys::KPMINUS + keys::KPMINUS, 1, "cd\nef gh\nij\n"},
    {"DELC across a line end", keys::KP2 + keys::KPCOMMA, 1, TEXT},
    {"OPENL", gold(keys::KP0) + gold(keys::KP0), 1, "\nAb cd\nef gh\nij\n"},
    {"SPCIN", gold(keys::KP3) + "65" + RET + gold(keys::KP3) + "66" + RET, 1,
     "AAb cd\nef gh\nij\n"},
    {"CUT of three lines", keys::KPPERIOD + keys::DOWN + keys::DOWN + keys::KP6, 1, TEXT},
    {"PASTE of three lines",
     keys::KPPERIOD + keys::DOWN + keys::DOWN + keys::KP6 + gold(keys::KP6) + gold(keys::KP6), 1,
     "Ab cd\nef gh\nij\n"},
    {"UNDL after DELL", keys::PF4 + gold(keys::PF4), 1, "ef gh\nij\n"},
    {"RPLCE: the cut and the paste are one step",
     keys::KPPERIOD + keys::RIGHT + keys::KP6 + keys::KPPERIOD + keys::RIGHT + gold(keys::KP9), 1,
     "b cd\nef gh\nij\n"},
    {"CHGCS over two lines", keys::KPPERIOD + keys::DOWN + keys::KP2 + gold(keys::KP1), 1, TEXT},
    {"SUBST in the current window", subst("d", "D", "C"), 1, TEXT},
    {"INCLD", keys::DOWN + gold("I") + "more.txt" + RET, 1, TEXT},
    {"INCLD, undone and done again", keys::DOWN + gold("I") + "more.txt" + RET + UNDO + REDO, 0,
     "Ab cd\nm1\nm2\nef gh\nij\n"},
    {"every step undone in turn", "x" + keys::PF4 + subst("j", "J", "C"), 3, TEXT},
    {"more UNDOs than steps", "x" + keys::PF4, 5, TEXT},
    {"REDO after two UNDOs", "x" + keys::PF4 + UNDO + UNDO + REDO, 0, "xAb cd\nef gh\nij\n"},
    {"a change after UNDO drops what REDO would do", "x" + UNDO + "y" + REDO, 0,
     "yAb cd\nef gh\nij\n"},
};

TEST(HistorySteps, EachCommandIsOneStep) {
    for (const StepCase& c : step_cases) {
        SCOPED_TRACE(c.what);
        std::string keys = c.edits;
        for (int i = 0; i < c.undos; i++)
            keys += UNDO;
        Outcome r = run_on(keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.saved, c.saved);
    }
}

// In UTF-8 mode a character typed byte by byte is part of the typed run like any other, and
// UNDO leaves the cursor at a character's start.
TEST(HistorySteps, Utf8CharactersTypedByteByByteAreOneRun) {
    Utf8Locale utf8;
    struct Case {
        const char* what;
        std::string keys;
        std::string saved;
    };
    const Case cases[] = {
        {"two characters typed, undone", "\xc3\xa9\xd0\x96" + UNDO, TEXT},
        {"undone and done again", "\xc3\xa9\xd0\x96" + UNDO + REDO, "\xc3\xa9\xd0\x96" + TEXT},
        {"a mark typed after a letter, then a cursor move", "e" + keys::RIGHT + "\xcc\x81" + UNDO,
         "eAb cd\nef gh\nij\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run_on(c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.saved, c.saved);
    }
}

// SUBST over all windows is one step in each window it changed; UNDO takes it back in the
// current window only.
TEST(HistorySteps, SubstOverAllWindowsIsOneStepInEachWindow) {
    const std::string all = subst("cd", "ZZ", "A");
    struct Case {
        const char* what;
        std::string keys;
        std::string saved; // a.txt | b.txt
    };
    const Case cases[] = {
        {"both changed", all, "Ab ZZ\nef gh\nij\n|x1 ZZ\nx2\n"},
        {"undone in the current window", all + UNDO, "Ab cd\nef gh\nij\n|x1 ZZ\nx2\n"},
        {"and in the other one", all + UNDO + gold("N") + UNDO, "Ab cd\nef gh\nij\n|x1 cd\nx2\n"},
        {"one UNDO per window", all + gold("N") + UNDO + UNDO, "Ab ZZ\nef gh\nij\n|x1 cd\nx2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run_on(c.keys, TEXT, {"b.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.saved, c.saved);
    }
}

// ---- The ends of the history --------------------------------------------------------------

TEST(HistoryEnds, SayNothingToUndoOrRedoAndChangeNothing) {
    struct Case {
        const char* what;
        std::string keys;
        std::string message;
        std::string saved;
    };
    const Case cases[] = {
        {"UNDO with no change made", UNDO, "Nothing to undo", TEXT},
        {"REDO with no change made", REDO, "Nothing to redo", TEXT},
        {"UNDO past the first step", "x" + UNDO + UNDO, "Nothing to undo", TEXT},
        {"REDO past the last step", "x" + UNDO + REDO + REDO, "Nothing to redo",
         "xAb cd\nef gh\nij\n"},
        {"REDO after a new change", "x" + UNDO + keys::PF4 + REDO, "Nothing to redo",
         "ef gh\nij\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run_on(c.keys);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.saved, c.saved);
    }
}

// UNDO shows the text as a repaint would, with the cursor where it was before the step.
TEST(HistoryScreen, UndoPutsTheCursorBackAndShowsTheText) {
    Editor e;
    e.dir.write("a.txt", TEXT);
    e.key(keys::DOWN + keys::RIGHT + keys::RIGHT + keys::PF4); // DELL from "ef| gh"
    std::size_t undo = e.key(UNDO);
    std::size_t end = e.key(EXIT_KEY);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    auto before = e.screen(24, 80, undo);
    EXPECT_EQ(before->row(1), "efij");
    auto after = e.screen(24, 80, end);
    EXPECT_EQ(after->row(0), "Ab cd");
    EXPECT_EQ(after->row(1), "ef gh");
    EXPECT_EQ(after->row(2), "ij");
    EXPECT_EQ(after->cursor_row(), 1);
    EXPECT_EQ(after->cursor_col(), 2);
}

// ---- The changed flag ---------------------------------------------------------------------

// Every run ends by running out of keys: the emergency file holds the windows still changed.
TEST(HistoryChangedFlag, UndoingEveryStepLeavesNoEmergencyFile) {
    struct Case {
        const char* what;
        std::string keys;
        std::string saved; // "" when no emergency file may be written
    };
    const Case cases[] = {
        {"typing undone", "xy" + UNDO, ""},
        {"three steps undone", "x" + keys::PF4 + subst("j", "J", "C") + UNDO + UNDO + UNDO, ""},
        {"undone and done again", "x" + UNDO + REDO, "xAb cd\nef gh\nij\n"},
        {"one of two steps undone", "x" + keys::PF4 + UNDO, "xAb cd\nef gh\nij\n"},
        {"a cut and its paste, both undone",
         keys::KPPERIOD + keys::RIGHT + keys::KP6 + gold(keys::KP6) + UNDO + UNDO, ""},
        {"a cut and its paste, one undone",
         keys::KPPERIOD + keys::RIGHT + keys::KP6 + gold(keys::KP6) + UNDO, "b cd\nef gh\nij\n"},
        {"back to the start through REDO and UNDO", "x" + UNDO + REDO + UNDO, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.txt", TEXT);
        Session s;
        s.keys(c.keys);
        EXPECT_EQ(s.run({dir.file("a.txt")}), 2);
        EXPECT_EQ(dir.read("a.txt"), TEXT);
        EXPECT_EQ(dir.exists("a.txt.save"), !c.saved.empty());
        if (!c.saved.empty()) {
            EXPECT_EQ(dir.read("a.txt.save"), c.saved);
        }
    }
}

// ---- Memory --------------------------------------------------------------------------------

// Steps typed one by one, each ended by a cursor move.
std::string typed_steps(int n) {
    std::string k;
    for (int i = 0; i < n; i++)
        k += std::string(1, static_cast<char>('a' + i)) + keys::RIGHT;
    return k;
}

// The editor clears its globals when it starts: the budget is set as the first key is read.
void budget_from_the_first_key(Editor& e, long budget) {
    e.before_byte = [budget](std::size_t at) {
        if (at == 0)
            history_budget = budget;
    };
}

TEST(HistoryBudget, TheOldestStepsGoAndTheFileStateWithThem) {
    // Ten small steps; the budget holds only a few of them.
    Editor e;
    e.dir.write("a.txt", "0123456789\n");
    e.key(typed_steps(10));
    std::string undos;
    for (int i = 0; i < 10; i++)
        undos += UNDO;
    e.key(undos);
    std::size_t last = e.key(keys::RIGHT);
    budget_from_the_first_key(e, 1000);
    // The keys run out: what the window holds goes to the emergency file.
    EXPECT_EQ(e.run({e.file("a.txt")}), 2);
    EXPECT_EQ(e.screen(24, 80, last)->row(23), "Nothing to undo");
    const std::string left = e.dir.read("a.txt.save");
    // Some of the first steps stayed; the newest ones were undone.
    EXPECT_NE(left, "0123456789\n");
    EXPECT_NE(left, "a0b1c2d3e4f5g6h7i8j9\n");
    EXPECT_EQ(left.rfind("a0", 0), 0u) << left;
    EXPECT_EQ(left.find('j'), std::string::npos) << left;
}

TEST(HistoryBudget, AStepLargerThanTheBudgetIsMadeAndSaysItCannotBeUndone) {
    // The history holds the places a substitution changed: here 3,000 of them.
    Editor e;
    e.dir.write("a.txt", std::string(3000, 'b') + "\n" + TEXT);
    e.key(subst("b", "B", "C"));
    std::size_t undo = e.key(UNDO);
    std::size_t end = e.key(EXIT_KEY);
    budget_from_the_first_key(e, 1000);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    EXPECT_EQ(e.screen(24, 80, undo)->row(23), "Change too large to record for UNDO");
    EXPECT_EQ(e.screen(24, 80, end)->row(23), "Nothing to undo");
    EXPECT_EQ(e.dir.read("a.txt"), std::string(3000, 'B') + "\nAB cd\nef gh\nij\n");
}

// Fail each allocation of one command in turn. Either the change fails whole (its own
// message, the text as it was) or it is made; when it is made and the history could not
// record it, that is said and UNDO has nothing to take back; otherwise UNDO takes it back.
// Nothing leaks either way.
TEST(HistoryMemory, ARecordingThatFailsCostsTheHistoryNeverTheChange) {
    struct Case {
        const char* what;
        std::string setup;
        std::string command;
        std::string before;     // the text before the command
        std::string changed;    // and after it
        std::string shown = ""; // the command's message when all goes well
    };
    const Case cases[] = {
        {"typing", "", "x", TEXT, "xAb cd\nef gh\nij\n"},
        {"DELL", "", keys::PF4, TEXT, "ef gh\nij\n"},
        {"CUT of two lines", keys::KPPERIOD + keys::DOWN + keys::DOWN, keys::KP6, TEXT, "ij\n"},
        {"PASTE of a line", keys::KPPERIOD + keys::DOWN + keys::KP6, gold(keys::KP6), "ef gh\nij\n",
         TEXT},
        {"CHGCS", keys::KPPERIOD + keys::DOWN + keys::KP2, gold(keys::KP1), TEXT,
         "aB CD\nEF GH\nij\n"},
        {"SUBST of the same length", "", subst("d", "D", "C"), TEXT, "Ab cD\nef gh\nij\n",
         "1 substitutions"},
        {"DELW across a line end", keys::KP2, keys::KPMINUS, TEXT, "Ab cdef gh\nij\n"},
    };
    for (const Case& c : cases) {
        bool recorded = false, history_lost = false;
        for (long k = 1; k <= 12; k++) {
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(k));
            long live = 0;
            std::string after_undo, message, after_command;
            {
                Editor e;
                e.dir.write("a.txt", TEXT);
                e.key(c.setup);
                std::size_t cmd = e.key(c.command);
                std::size_t write = e.key(gold("W") + e.dir.file("changed.txt") + RET + "C" + RET);
                e.key(UNDO);
                e.key(EXIT_KEY);
                e.before_byte = [&](std::size_t at) {
                    if (at == cmd + c.command.size() - 1) // after the prompts' answers
                        mem_fail_nth(k);
                    if (at == write)
                        mem_fail_nth(0);
                };
                EXPECT_EQ(e.run({e.file("a.txt")}), 0);
                after_undo = e.dir.read("a.txt");
                message = e.screen(24, 80, write)->row(23);
                if (message == e.file("a.txt"))
                    message = ""; // the window's status line shares the control row
                after_command = e.dir.read("changed.txt");
                editor_globals_clear();
                live = mem_live();
            }
            EXPECT_EQ(live, 0) << "blocks not released";
            if (message == "No memory to record the change for UNDO") {
                history_lost = true;
                EXPECT_EQ(after_command, c.changed);
                EXPECT_EQ(after_undo, c.changed); // nothing left to undo
            } else if (after_command == c.before) {
                // The change failed whole (a prompt's answer without memory says nothing).
                if (!message.empty()) {
                    EXPECT_EQ(message.rfind("No memory to ", 0), 0u) << message;
                }
            } else {
                recorded = true;
                EXPECT_EQ(message, c.shown);
                EXPECT_EQ(after_command, c.changed);
                EXPECT_EQ(after_undo, c.before);
            }
        }
        EXPECT_TRUE(recorded) << c.what;
        EXPECT_TRUE(history_lost) << c.what << ": no allocation of the history failed";
    }
}

// ---- Records that cost what the change costs ----------------------------------------------

// A text of `n` lines of words, some letters in upper case, of several lengths (so that a
// substitution moves some Lines to other blocks and keeps others where they are).
std::string words_text(int n) {
    const char* const words[] = {"river", "Stone", "cloud", "fiEld", "lamp", "ink", "EcHo", "a"};
    std::string t;
    for (int i = 0; i < n; i++) {
        for (int w = 0; w <= i % 9; w++)
            t.append(w ? " " : "").append(words[(i * 7 + w * 3) % 8]);
        t += '\n';
    }
    return t;
}

struct ExactCase {
    const char* name;
    std::string setup;   // keys before the command (not undone)
    std::string command; // the keys of the change
    std::string changed; // the text after it ("": not checked beyond UNDO and REDO)
};


// SELCT at the top, `down` lines down, CUT.
std::string cut_lines(int down) {
    return keys::KPPERIOD + std::string() + [&] {
        std::string d;
        for (int i = 0; i < down; i++)
            d += keys::DOWN;
        return d;
    }() + keys::KP6;
}

const std::string TOP = gold(keys::KP5);
const std::string PASTE = gold(keys::KP6);

const ExactCase exact_cases[] = {
    {"SubstSameLength", "", subst("e", "#", "C"), ""},
    {"SubstGrowing", "", subst(" ", "   ", "C"), ""},
    {"SubstShrinking", "", subst("er", "", "C"), ""},
    {"SubstLettersInEitherCase", "", subst("e", "e", "C"), ""},
    {"SubstGrowingFarPastTheBlock", "", subst("a", std::string(70, 'A'), "C"), ""},
    {"SubstAfterTypingOnTheLinesItChanges", "xyz" + keys::DOWN + "q", subst("i", "[0123456789]", "C"), ""},
    {"CutOfManyLines", keys::DOWN, cut_lines(150), ""},
    {"CutFromInsideALine", keys::RIGHT + keys::RIGHT, keys::KPPERIOD + keys::DOWN + keys::DOWN +
                                                          keys::RIGHT + keys::KP6, ""},
    {"CutTwiceTheFirstLetGoByTheBuffer", cut_lines(20), cut_lines(30), ""},
    {"CutThenAppend", cut_lines(20), keys::KPPERIOD + keys::DOWN + keys::DOWN + keys::KP9, ""},
    {"CutThenPasteOfItsLines", cut_lines(100) + PASTE, PASTE, ""},
    {"PasteOfManyLines", cut_lines(100) + PASTE, keys::DOWN + PASTE, ""},
    {"DellTwiceOfTheSameBuffer", keys::PF4, keys::PF4, ""},
};

class HistoryExact : public ::testing::TestWithParam<ExactCase> {};

// The text after the command, after UNDO and after REDO, each written with WRITE (GOLD W,
// the whole text), and what PASTE then brings back from the buffer: UNDO gives back the
// text exactly, REDO the changed text exactly, and the buffer keeps what the command put
// there whatever the history borrowed from it.
TEST_P(HistoryExact, UndoAndRedoRestoreTheTextExactly) {
    const ExactCase& c = GetParam();
    Editor e;
    e.dir.write("a.txt", words_text(300));
    // WRITE (GOLD W) of the whole text (C) or of the paste buffer (P).
    const auto write = [&e](const std::string& name) {
        return gold("W") + e.dir.file(name + ".txt") + RET + "C" + RET +
               gold("W") + e.dir.file(name + ".buffer") + RET + "P" + RET;
    };
    e.key(c.setup + write("before") + c.command + write("changed"));
    e.key(UNDO + write("undone") + REDO + write("redone"));
    // The steps before it too, back and forth.
    e.key(UNDO + UNDO + REDO + REDO + write("again"));
    e.key(EXIT_KEY);
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    const std::string before = e.dir.read("before.txt");
    const std::string changed = e.dir.read("changed.txt");
    const std::string buffer = e.dir.read("changed.buffer");
    ASSERT_NE(before, changed) << "the command changed nothing";
    if (!c.changed.empty()) {
        EXPECT_EQ(changed, c.changed);
    }
    EXPECT_EQ(e.dir.read("undone.txt"), before);
    EXPECT_EQ(e.dir.read("redone.txt"), changed);
    EXPECT_EQ(e.dir.read("again.txt"), changed);
    EXPECT_EQ(e.dir.read("a.txt"), changed);
    // The buffer keeps what the command put there, whatever the history borrowed from it.
    EXPECT_EQ(e.dir.read("undone.buffer"), buffer);
    EXPECT_EQ(e.dir.read("redone.buffer"), buffer);
    EXPECT_EQ(e.dir.read("again.buffer"), buffer);
}

INSTANTIATE_TEST_SUITE_P(Records, HistoryExact, ::testing::ValuesIn(exact_cases),
                         ByName());

// The buffer's text after a CUT, an UNDO of it and PASTE: the cut lines, not the Lines the
// text got back.
TEST(HistoryExact, TheBufferKeepsTheCutTextAfterUndo) {
    const Outcome r = run_on(keys::KPPERIOD + keys::DOWN + keys::KP6 + UNDO + gold(keys::KP4) +
                             PASTE + TOP + keys::PF4);
    EXPECT_EQ(r.saved, "ef gh\nij\nAb cd\n");
}

// The bytes a window's history holds just after `command` on a text of `n` lines, beside the
// text's size.
struct HistoryCost {
    long bytes = -1;
    long text = 0;
};

HistoryCost history_after(const std::string& text, const std::string& command) {
    HistoryCost r;
    r.text = static_cast<long>(text.size());
    Editor e;
    e.dir.write("a.txt", text);
    e.key(command);
    const std::size_t after = e.key(EXIT_KEY);
    e.before_byte = [&](std::size_t at) {
        if (at == after && curwin)
            r.bytes = curwin->hist.bytes;
    };
    EXPECT_EQ(e.run({e.file("a.txt")}), 0);
    return r;
}

TEST(HistoryCosts, AWholeFileChangeKeepsAFifthOfTheFileAtMost) {
    // Lines of about 45 characters, as in a large file; "needle" ends every line.
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += std::string("river stone cloud field lamp ink echo amber cedar frost grain")
                    .substr(static_cast<std::size_t>(i % 20), 38) +
                " needle\n";
    struct Cost {
        const char* what;
        std::string command;
    };
    const Cost costs[] = {
        {"SUBST of every line, growing", subst("needle", "pinned12", "C")},
        {"SUBST of every line, the same length", subst("needle", "NEEDLE", "C")},
        {"SUBST of several places in every line", subst("e", "E", "C")},
        {"CUT of every line", keys::KPPERIOD + gold(keys::KP4) + keys::KP6},
    };
    for (const Cost& c : costs) {
        SCOPED_TRACE(c.what);
        const HistoryCost r = history_after(text, c.command);
        ASSERT_GT(r.bytes, 0);
        EXPECT_LE(double(r.bytes), 0.2 * double(r.text)) << r.bytes << " bytes for " << r.text;
    }
}

} // namespace
