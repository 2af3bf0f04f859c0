// The key-script notation the case folders and the end-to-end tests are written in.
#include "support/e2e.h"

namespace {

// One row of the table: the script goes through key_bytes, and the result is compared after
// show_bytes has made control bytes readable, so a mismatch prints as text.
struct Notation {
    const char* script;
    const char* bytes; // in show_bytes notation
};

class KeyScriptBytes : public testing::TestWithParam<Notation> {};

TEST_P(KeyScriptBytes, NamesBecomeTheBytesAVt220Sends) {
    EXPECT_EQ(show_bytes(key_bytes(GetParam().script)), GetParam().bytes) << GetParam().script;
}

// Blanks between tokens send nothing; a blank to be sent is <SP> or stands inside quotes. The case
// of a control letter does not matter: <C-Z> gives 1A and <C-a> gives 01. The generator names each
// test after its script, and googletest needs those names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyScriptBytes,
    testing::Values(
        Notation{"<PF1> <PF4>", "<ESC>OP<ESC>OS"},
        Notation{"<KP0> <KP7> <KP9>", "<ESC>Op<ESC>Ow<ESC>Oy"},
        Notation{"<KP-> <KP,> <KP.> <ENTER>", "<ESC>Om<ESC>Ol<ESC>On<ESC>OM"},
        Notation{"<UP> <DOWN> <RIGHT> <LEFT>", "<ESC>[A<ESC>[B<ESC>[C<ESC>[D"},
        Notation{"<FIND> <INSERT> <REMOVE> <SELECT> <PREV> <NEXT>",
                 "<ESC>[1~<ESC>[2~<ESC>[3~<ESC>[4~<ESC>[5~<ESC>[6~"},
        Notation{"<F6> <F10> <F14> <HELP> <DO> <F17> <F20>",
                 "<ESC>[17~<ESC>[21~<ESC>[26~<ESC>[28~<ESC>[29~<ESC>[31~<ESC>[34~"},
        Notation{"<DEL> <RET> <LF> <TAB> <BS> <ESC> <SP>", "<DEL><CR><LF><HT><BS><ESC> "},
        Notation{"<C-Z> <C-a> <C-[> <GOLD>", "<x1A><x01><ESC><ESC>OP"},
        Notation{"<x9B> \"A\" <x8F>", "<CSI>A<SS3>"},
        Notation{"\"a \\\"q\\\" \\\\ \\t\\x41\"", "a \"q\" \\ <HT>A"},
        Notation{"<DOWN>*3 \"ab\"*2", "<ESC>[B<ESC>[B<ESC>[Babab"},
        Notation{"# a comment <PF1>\n<PF2> # another\n", "<ESC>OQ"}),
    [](const testing::TestParamInfo<Notation>& p) { return compact_name(p.param.script); });

TEST(KeyScript, EveryKeyAndTheScreenMarksKeepTheirPlace) {
    KeyScript ks = parse_keys("<PF1> \"ab\" <SCREEN> <DOWN> <SCREEN>");
    // Quoted text is split into single keys and marks are not keys: PF1, a, b and DOWN make four.
    ASSERT_EQ(ks.keys.size(), 4u);
    EXPECT_EQ(ks.keys[1], "a");
    // A mark is the number of keys before it, so the first stands after three keys and the last
    // after all four.
    EXPECT_EQ(ks.marks, (std::vector<std::size_t>{3, 4}));
    // Byte offsets where keys begin, plus the end: PF1 and DOWN take three bytes each, a and b one
    // each, giving one entry more than there are keys.
    EXPECT_EQ(ks.boundaries(), (std::vector<std::size_t>{0, 3, 4, 5, 8}));
}

TEST(KeyScript, MistakesAreReportedNotGuessed) {
    for (const char* bad : {"<PF5>", "<KP>", "plain", "\"open", "<UP", "<DOWN>*", "\"\\q\""})
        EXPECT_THROW(parse_keys(bad), KeyScriptError) << bad;
}

// ---- A case folder's screen file against a run ------------------------------------------

// A run that took two screens of three rows at its marks, and another one after it.
ScriptRun two_marks() {
    // Entry i of at and entry i of cursor_at belong to the same mark. Cursors are row, then
    // column, both from 0.
    ScriptRun run;
    run.at = {{"alpha", "[EOB]", ""}, {"beta", "gamma", "[EOB]"}};
    run.cursor_at = {{0, 2}, {1, 0}};
    // This text differs from both marked screens, so comparing the wrong screen cannot pass
    // unnoticed.
    run.screen = {"after", "", ""};
    run.cursor = {0, 5};
    return run;
}

TEST(ScreenFile, EveryMarkIsComparedAndACursorLineIsChecked) {
    const struct {
        const char* what;
        std::string file;
        // The whole report, matched exactly; empty means no difference. Screens are numbered from
        // 1 but rows from 0, so gamma is row 1 of screen 2.
        std::string differences;
    } cases[] = {
        {"both screens as taken", "alpha\n[EOB]\n<SCREEN>\nbeta\ngamma\n[EOB]\n", ""},
        {"rows left out are blank, trailing blanks do not count",
         "alpha  \n[EOB]\n<SCREEN>\nbeta\ngamma\n[EOB]\n", ""},
        {"both cursors as taken",
         "<CURSOR 0 2>\nalpha\n[EOB]\n<SCREEN>\n<CURSOR 1 0>\nbeta\ngamma\n[EOB]\n", ""},
        {"a row of the second screen differs", "alpha\n[EOB]\n<SCREEN>\nbeta\ndelta\n[EOB]\n",
         "screen 2 row 1:\n  expected |delta|\n  actual   |gamma|\n"},
        {"the second cursor differs",
         "alpha\n[EOB]\n<SCREEN>\n<CURSOR 2 0>\nbeta\ngamma\n[EOB]\n",
         "screen 2 cursor: expected 2 0, actual 1 0\n"},
        {"a screen missing", "alpha\n[EOB]\n",
         "the screen file holds 1 screens, the run took 2\n"},
        {"a row more than the screen has", "alpha\n[EOB]\n\nx\n<SCREEN>\nbeta\ngamma\n[EOB]\n",
         "screen 1 row 3:\n  expected |x|\n  actual   |(no such row)|\n"},
        {"a cursor line that is no cursor",
         "<CURSOR 0>\nalpha\n[EOB]\n<SCREEN>\nbeta\ngamma\n[EOB]\n",
         "bad cursor line: <CURSOR 0>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen_differences(two_marks(), c.file), c.differences);
    }
}

TEST(ScreenFile, WithoutMarksTheScreenAfterTheRunIsCompared) {
    ScriptRun run = two_marks();
    // Both lists are emptied together because they are paired by index; the final screen and
    // cursor are then what is compared, and the report carries no screen number.
    run.at.clear();
    run.cursor_at.clear();
    EXPECT_EQ(screen_differences(run, "<CURSOR 0 5>\nafter\n"), "");
    EXPECT_EQ(screen_differences(run, "<CURSOR 0 4>\nafter\n"),
              "screen cursor: expected 0 4, actual 0 5\n");
}

} // namespace
