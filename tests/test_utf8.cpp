// UTF-8 mode (a UTF-8 locale): the text stays bytes, but is shown, moved over and deleted by
// characters; bytes of no valid sequence are named by their value. Every run here is watched
// by the screen oracle with the emulator decoding UTF-8, and the files are checked on disk.
#include "support/e2e.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "control/control.h"
#include "text/text.h"

namespace {

// "café naïve 中文 end": é and ï take two bytes, 中 and 文 three bytes and two columns.
const std::string mixed = "caf\xc3\xa9 na\xc3\xafve \xe4\xb8\xad\xe6\x96\x87 end";
const std::string zhong = "\xe4\xb8\xad"; // 中
const std::string wen = "\xe6\x96\x87";   // 文

// One run of the editor on t.txt in UTF-8 mode.
struct Utf8Run {
    ScriptRun run;
    std::string saved; // t.txt afterwards
};

Utf8Run run_utf8(const std::string& text, const std::string& script,
                 std::vector<std::string> args = {}) {
    Utf8Locale utf8;
    TempDir dir;
    dir.write("t.txt", text);
    args.push_back(dir.file("t.txt"));
    Utf8Run r;
    r.run = run_script(args, script);
    r.saved = dir.read("t.txt");
    return r;
}

// ---- The width rule --------------------------------------------------------------------

// Every code point, as the editor's width rule has it (what it is, how wide) against the
// screen oracle's own reading of the C library: a range of wcwidth_exceptions
// (text/chars.cpp) that ends a code point early or late fails here.
TEST(Utf8Width, EveryCodePointAsTheOracleShowsIt) {
    Utf8Locale utf8;
    int wrong = 0;
    for (char32_t cp = 0; cp <= 0x10ffff; cp++) {
        if (cp >= 0xd800 && cp <= 0xdfff)
            continue; // surrogates are no characters
        const Glyph g = code_glyph(cp);
        const int editor = g == Glyph::none ? -1 : g == Glyph::mark ? 0 : code_width(cp);
        const int oracle = oracle_code_width(cp);
        if (editor != oracle && ++wrong <= 8)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(cp)
                          << ": the editor " << std::dec << editor << ", the oracle " << oracle
                          << " (-1 no glyph, 0 a mark, else columns)";
    }
    EXPECT_EQ(wrong, 0) << "code points the editor and the oracle disagree on";
}

// ---- Display ---------------------------------------------------------------------------

struct Shown {
    const char* what;
    std::string line;  // the file's only line
    std::string keys;  // before the screen is taken
    int cols;          // screen width
    std::string row;   // text row 0 as the emulator shows it
};

class Utf8Display : public testing::TestWithParam<Shown> {};

TEST_P(Utf8Display, RowShowsCharactersByTheirWidth) {
    const Shown& c = GetParam();
    Utf8Run r = run_utf8(c.line + "\n", c.keys + " <SCREEN> <C-Z>",
                         {"-p24", "-w" + std::to_string(c.cols)});
    ASSERT_EQ(r.run.oracle, "");
    ASSERT_EQ(r.run.at.size(), 1u);
    EXPECT_EQ(r.run.at[0][0], c.row);
    EXPECT_EQ(r.saved, c.line + "\n") << "open and EXIT keeps every byte";
}

const std::string a38(38, 'a');
const std::string shift2 = "<GOLD> \"v\" \"2\" <RET>"; // SHIFT by 2 columns

INSTANTIATE_TEST_SUITE_P(
    Shapes, Utf8Display,
    testing::Values(
        Shown{"mixed scripts", mixed, "", 80, mixed},
        Shown{"Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "", 80,
              "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        Shown{"a lone lead byte is named", "a\xc3" "b", "", 80, "a<C3>b"},
        Shown{"a stray continuation byte and 0xFF", "\xa9x\xff", "", 80, "<A9>x<FF>"},
        Shown{"a C1 control is named byte by byte", "x\xc2\x85y", "", 80, "x<C2><85>y"},
        Shown{"an overlong form is no character", "\xc0\xaf!", "", 80, "<C0><AF>!"},
        Shown{"a mark is drawn with the letter before it", "e\xcc\x81!", "", 80, "e\xcc\x81!"},
        Shown{"a mark with no letter before it is named", "\xcc\x81" "a", "", 80, "<CC><81>a"},
        Shown{"control characters keep their names", "\x01\x1b\x7f", "", 80, "^A<ESC><DEL>"},
        Shown{"tabs count display columns", zhong + "\tx", "", 80, zhong + "      x"},
        Shown{"a wide character ending in the last column", a38 + zhong, "", 40, a38 + zhong},
        Shown{"a wide character cut by the diamond", a38 + zhong + "b", "", 40, a38 + " ◆"},
        Shown{"a wide character that does not fit", a38 + "a" + zhong, "", 40,
              a38 + "a◆"},
        Shown{"a wide character cut by a shifted left edge", "a" + zhong + "b", shift2, 80,
              " b"},
        Shown{"a wide character just inside a shifted left edge", "ab" + zhong + "c", shift2, 80,
              zhong + "c"}),
    ByName());

// ---- Cursor and editing ----------------------------------------------------------------

struct Edit {
    const char* what;
    std::string text;  // the file before
    std::string keys;  // ending with <SCREEN> where the cursor column is taken
    int col;           // the terminal cursor's column there
    std::string saved; // the file after EXIT
};

class Utf8Edit : public testing::TestWithParam<Edit> {};

TEST_P(Utf8Edit, CursorOnCharactersAndWholeCharactersDeleted) {
    const Edit& c = GetParam();
    Utf8Run r = run_utf8(c.text, c.keys + " <C-Z>");
    ASSERT_EQ(r.run.oracle, "");
    ASSERT_EQ(r.run.cursor_at.size(), 1u);
    EXPECT_EQ(r.run.cursor_at[0].second, c.col);
    EXPECT_EQ(r.saved, c.saved);
}

const std::string mixed_nl = mixed + "\n";
const std::string after_zhong = "caf\xc3\xa9 na\xc3\xafve ";

INSTANTIATE_TEST_SUITE_P(
    Keys, Utf8Edit,
    testing::Values(
        Edit{"four RIGHTs pass the e acute whole", mixed_nl, "<RIGHT>*4 <SCREEN> \"X\"", 4,
             "caf\xc3\xa9X na\xc3\xafve " + zhong + wen + " end\n"},
        Edit{"RIGHT over a wide character moves two columns", mixed_nl, "<RIGHT>*12 <SCREEN>",
             13, mixed_nl},
        Edit{"DELC removes the three bytes of a wide character", mixed_nl,
             "<RIGHT>*11 <KP,> <SCREEN>", 11, after_zhong + wen + " end\n"},
        Edit{"Delete removes the whole character before the cursor", mixed_nl,
             "<RIGHT>*4 <DEL> <SCREEN>", 3, "caf na\xc3\xafve " + zhong + wen + " end\n"},
        Edit{"LEFT comes back over a wide character", mixed_nl, "<RIGHT>*13 <LEFT>*2 <SCREEN>",
             11, mixed_nl},
        Edit{"UNDC puts a deleted character back whole", mixed_nl,
             "<RIGHT>*11 <KP,> <GOLD> <KP,> <SCREEN>", 11, mixed_nl},
        Edit{"the column is kept across DOWN by display columns", zhong + zhong + "x\nabcdefg\n",
             "<RIGHT>*2 <DOWN> <SCREEN> \"Y\"", 4, zhong + zhong + "x\nabcdYefg\n"},
        Edit{"DOWN onto the second column of a wide character passes it, as a tab",
             "abc\n" + zhong + wen + "\n", "<RIGHT> <DOWN> <SCREEN> \"Y\"", 2,
             "abc\n" + zhong + "Y" + wen + "\n"},
        Edit{"EOL and the end of the line", mixed_nl, "<KP2> <SCREEN>", 19, mixed_nl},
        Edit{"WORD stops after blanks", mixed_nl, "<KP1>*2 <SCREEN>", 11, mixed_nl},
        Edit{"an invalid byte is one character", "a\xff\xfe" "b\n", "<RIGHT>*2 <SCREEN> <KP,>",
             5, "a\xff" "b\n"},
        Edit{"a letter and its mark are one character", "e\xcc\x81x\n", "<RIGHT> <SCREEN> <DEL>",
             1, "x\n"},
        Edit{"typed characters go in whole", "ab\n", "<RIGHT> \"\xc3\xa9" "中\" <SCREEN>", 4,
             "a\xc3\xa9中b\n"},
        Edit{"the select range and CUT take whole characters", mixed_nl,
             "<RIGHT>*11 <KP.> <RIGHT>*2 <KP6> <SCREEN>", 11, after_zhong + " end\n"},
        Edit{"a search lands on the character", mixed_nl,
             "<GOLD> <PF3> \"文\" <ENTER> <SCREEN> <KP,>", 13, after_zhong + zhong + " end\n"}),
    ByName());

// Bytes that join with the bytes beside them into one character when something goes in or
// comes out between them. A character being typed goes in whole before a stray byte; a
// command that ends it early leaves the cursor after the character its bytes joined into;
// a deletion's span is measured on the text as it is, and a join around the cursor puts
// the cursor at the joined character's start.
const std::string spcin_200 = "<GOLD> <KP3> \"200\" <RET>"; // 0xC8, which 0xA9 completes
const std::string stray = "\xa9" "b\n";                       // a stray continuation byte

INSTANTIATE_TEST_SUITE_P(
    Joins, Utf8Edit,
    testing::Values(
        Edit{"a character typed before a stray byte goes in whole", stray,
             "\"\xc3\xaf\" <SCREEN>", 1, "\xc3\xaf\xa9" "b\n"},
        Edit{"a letter after an unfinished character goes in after its byte", stray,
             "<xC3> \"x\" <SCREEN>", 5, "\xc3x\xa9" "b\n"},
        Edit{"SPCIN before a stray byte, then DELC past the character they make", stray,
             spcin_200 + " <KP,> <SCREEN>", 1, "\xc8\xa9\n"},
        Edit{"SPCIN before a stray byte, then a line break after their character", stray,
             spcin_200 + " <RET> <SCREEN>", 0, "\xc8\xa9\nb\n"},
        Edit{"SPCIN before a stray byte, then DELW from after their character",
             "x\x02\xe4\xb8 \xa9" "3B\n", "<KP1> " + spcin_200 + " <F13> <SCREEN>", 13,
             "x\x02\xe4\xb8 \xc8\xa9\n"},
        Edit{"a backward DELW that joins a letter and a mark stops at the letter",
             "AB\t\xcc\x81\n", "<RIGHT>*3 <KP5> <F13> <SCREEN>", 1, "AB\xcc\x81\n"},
        Edit{"SUBST that takes a letter from before its mark leaves the cursor before the join",
             "Xa\xcc\x88" "b\n", "<RIGHT> <GOLD> \"s\" \"a\" <RET> \"\" <RET> \"c\" <RET> <SCREEN> \"Y\"",
             0, "YX\xcc\x88" "b\n"},
        Edit{"REDO of a character still being typed puts the cursor past it", stray,
             spcin_200 + " <GOLD> \"u\" <GOLD> \"R\" <SCREEN>", 1, "\xc8\xa9" "b\n"},
        Edit{"UNDO back to a character still being typed puts the cursor past it", stray,
             spcin_200 + " \"\xa9\" <GOLD> \"u\" <SCREEN>", 1, "\xc8\xa9" "b\n"},
        // The range is replaced where it stood, though its cut joins the mark after it to
        // the letter before it; the mark then joins the last character pasted.
        Edit{"RPLCE of a range whose cut joins a mark to the letter before pastes in its place",
             "PQ a\t\xcc\x81x\n",
             "<KP.> <RIGHT>*2 <KP6> <RIGHT>*2 <KP.> <RIGHT> <GOLD> <KP9> <SCREEN>", 4,
             " aPQ\xcc\x81x\n"},
        Edit{"RPLCE of such a range with nothing to paste leaves the cursor at the join",
             "a\t\xcc\x81x\n", "<RIGHT> <KP.> <RIGHT> <GOLD> <KP9> <SCREEN> \"Y\"", 0,
             "Ya\xcc\x81x\n"}),
    ByName());

// Typing the bytes of one character as separate keys: the screen never shows their names,
// and the character stands there once its last byte is in.
TEST(Utf8Typing, ACharacterTypedByteByByteShowsOnceComplete) {
    Utf8Locale utf8;
    TempDir dir;
    dir.write("t.txt", "ab\n");
    KeyScript ks = parse_keys("<RIGHT> <xE4> <SCREEN> <xB8> <SCREEN> <xAD> <SCREEN> <C-Z>");
    ScriptRun r = run_keys({dir.file("t.txt")}, ks);
    ASSERT_EQ(r.at.size(), 3u);
    EXPECT_EQ(r.at[0][0], "ab");
    EXPECT_EQ(r.at[1][0], "ab");
    EXPECT_EQ(r.at[2][0], "a" + zhong + "b");
    EXPECT_EQ(r.output.find("<E4>"), std::string::npos);
    EXPECT_EQ(dir.read("t.txt"), "a" + zhong + "b\n");
}

// A byte that starts a character and a key that does not go on with it: the byte is named
// before the key does its work.
TEST(Utf8Typing, AnUnfinishedCharacterIsNamedBeforeTheNextCommand) {
    for (const char* next : {"<RIGHT>", "\"x\"", "<KP,>", "<RET>"}) {
        SCOPED_TRACE(next);
        Utf8Run r = run_utf8("ab\n", std::string("<RIGHT> <xC3> ") + next + " <SCREEN>");
        EXPECT_EQ(r.run.oracle, "");
        ASSERT_EQ(r.run.at.size(), 1u);
        EXPECT_NE(r.run.at[0][0].find("<C3>"), std::string::npos) << r.run.at[0][0];
    }
}

// ---- Names -----------------------------------------------------------------------------

TEST(Utf8Names, StatusLineAndStandardErrorShowAUtf8NameAsItself) {
    Utf8Locale utf8;
    TempDir dir;
    const std::string name = "caf\xc3\xa9\xff.txt";
    dir.write(name, "text\n");
    Session s;
    VtScreen vt(24, 80, true);
    s.keys("x");
    int status = run_in_folder_keeping_stderr(s, dir, {name});
    vt.feed(s.output);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(vt.row(22), "caf\xc3\xa9<FF>.txt");
    const std::string shown = "caf\xc3\xa9<FF>.txt";
    EXPECT_EQ(dir.read("stderr"), shown + ": unsaved text written to " + shown + ".save\n");
}

// ---- When the mode is on ---------------------------------------------------------------

TEST(Utf8Mode, OnlyAUtf8LocaleTurnsItOnAndItSendsSevenBitControls) {
    TempDir dir;
    dir.write("t.txt", "caf\xc3\xa9\n");
    {
        Session s;
        s.keys(keys::ctrl('Z'));
        ASSERT_EQ(s.run({dir.file("t.txt")}), 0);
        EXPECT_NE(s.output.find('\x9b'), std::string::npos) << "the C locale: 8-bit controls";
        EXPECT_NE(s.output.find("cafC)"), std::string::npos);
    }
    {
        Utf8Locale utf8;
        Session s;
        s.keys(keys::ctrl('Z'));
        ASSERT_EQ(s.run({dir.file("t.txt")}), 0);
        EXPECT_EQ(s.output.find('\x9b'), std::string::npos) << "UTF-8: 7-bit controls only";
        EXPECT_NE(s.output.find("\x1b[H"), std::string::npos);
        EXPECT_NE(s.output.find("caf\xc3\xa9"), std::string::npos);
    }
}

} // namespace

namespace {

// On a file of ASCII text UTF-8 mode sends exactly what the C locale with -7 sends: every
// key of a session that types, deletes, moves, selects, scrolls and cuts at the right edge.
TEST(Utf8Mode, AnAsciiSessionSendsTheSameBytesAsSevenBitMode) {
    std::string text;
    for (int i = 0; i < 60; i++)
        text += "line " + std::to_string(i) + "\tword\x01 and more words" +
                std::string(static_cast<std::size_t>(i % 7) * 9, 'x') + "\n";
    const std::string script =
        "<DOWN>*3 <KP2> \"typed\" <DEL>*2 <KP,> <KP-> <GOLD> <KP-> <PF4> <GOLD> <PF4> "
        "<KP.> <DOWN>*4 <RIGHT>*9 <KP6> <GOLD> <KP6> <NEXT> <PREV> <KP1>*5 <RET> \"ab\\tc\" "
        "<GOLD> <KP0> <UP>*30 <KP4> <DOWN>*30 <C-U> <GOLD> \"s\" \"word\" <RET> \"w\" <RET> "
        "\"a\" <RET> <C-Z>";
    auto run = [&](bool utf8) {
        std::optional<Utf8Locale> locale;
        if (utf8)
            locale.emplace();
        TempDir dir;
        dir.write("t.txt", text);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ScriptRun r = run_script({"-w40", "-p12", "-7", "t.txt"}, script);
        std::filesystem::current_path(here);
        EXPECT_EQ(r.oracle, "");
        return r.output;
    };
    const std::string seven = run(false);
    const std::string utf8 = run(true);
    EXPECT_EQ(show_bytes(utf8), show_bytes(seven));
}

} // namespace
