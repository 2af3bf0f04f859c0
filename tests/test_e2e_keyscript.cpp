// The key-script notation the case folders and the end-to-end tests are written in.
#include "support/e2e.h"

namespace {

struct Notation {
    const char* script;
    const char* bytes; // in show_bytes notation
};

class KeyScriptBytes : public testing::TestWithParam<Notation> {};

TEST_P(KeyScriptBytes, NamesBecomeTheBytesAVt220Sends) {
    EXPECT_EQ(show_bytes(key_bytes(GetParam().script)), GetParam().bytes) << GetParam().script;
}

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
        Notation{"# a comment <PF1>\n<PF2> # another\n", "<ESC>OQ"}));

TEST(KeyScript, EveryKeyAndTheScreenMarksKeepTheirPlace) {
    KeyScript ks = parse_keys("<PF1> \"ab\" <SCREEN> <DOWN> <SCREEN>");
    ASSERT_EQ(ks.keys.size(), 4u);
    EXPECT_EQ(ks.keys[1], "a");
    EXPECT_EQ(ks.marks, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(ks.boundaries(), (std::vector<std::size_t>{0, 3, 4, 5, 8}));
}

TEST(KeyScript, MistakesAreReportedNotGuessed) {
    for (const char* bad : {"<PF5>", "<KP>", "plain", "\"open", "<UP", "<DOWN>*", "\"\\q\""})
        EXPECT_THROW(parse_keys(bad), KeyScriptError) << bad;
}

} // namespace
