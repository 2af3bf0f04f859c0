// Key decoding: every recognised sequence after every introducer, alone and after GOLD; the
// bytes that leave the tree; the GOLD prefix; the printable key names. Keys are fed through
// the console input seam and read with read_key (decode_key where the NUL result matters).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/main.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "text/text.h"

namespace {

// The terminal keys and their bytes after an introducer, with their key numbers alone.
struct DesignKey {
    const char* name;
    const char* bytes;
    int number;
};
const DesignKey design_keys[] = {
    {"KP0", "p", 55},
    {"KP1", "q", 57},
    {"KP2", "r", 59},
    {"KP3", "s", 61},
    {"KP4", "t", 63},
    {"KP5", "u", 65},
    {"KP6", "v", 67},
    {"KP7", "w", 69},
    {"KP8", "x", 71},
    {"KP9", "y", 73},
    {"KP-", "m", 75},
    {"KP,", "l", 77},
    {"KP.", "n", 79},
    {"Enter", "M", 81},
    {"PF1", "P", 83},
    {"PF2", "Q", 85},
    {"PF3", "R", 87},
    {"PF4", "S", 89},
    {"Up", "A", 91},
    {"Down", "B", 93},
    {"Right", "C", 95},
    {"Left", "D", 97},
    {"Find", "1~", 99},
    {"Insert Here", "2~", 101},
    {"Remove", "3~", 103},
    {"Select", "4~", 105},
    {"Prev Screen", "5~", 107},
    {"Next Screen", "6~", 109},
    {"F6", "17~", 111},
    {"F7", "18~", 113},
    {"F8", "19~", 115},
    {"F9", "20~", 117},
    {"F10", "21~", 119},
    {"F11", "23~", 121},
    {"F12", "24~", 123},
    {"F13", "25~", 125},
    {"F14", "26~", 127},
    {"Help", "28~", 129},
    {"Do", "29~", 131},
    {"F17", "31~", 133},
    {"F18", "32~", 135},
    {"F19", "33~", 137},
    {"F20", "34~", 139},
};
static_assert(std::size(design_keys) == 43);

class Decode : public CleanEditorTest {
  protected:
    // Every key code read_key gives for the bytes, until they are used up; -1 at the end
    // when the input ended inside a key (a GOLD prefix or an unfinished sequence).
    Words read_keys(const std::string& bytes) { return decode_bytes(bytes, ReadAs::keys); }
};

constexpr int K = KEY_BASE;

// ---- Every recognised sequence ---------------------------------------------------------

struct Introducer {
    const char* name;
    const char* bytes;
};

class EveryContinuation : public Decode, public testing::WithParamInterface<Introducer> {};

// PF1 is a GOLD prefix and would never come back as a key of its own, so here it is
// unbound and Ctrl-G is the GOLD key.
TEST_P(EveryContinuation, AloneAndAfterGold) {
    key_bindings[83] = key_bindings[84] = nullptr;
    const std::string intro = GetParam().bytes;
    const std::string gold = keys::ctrl('G');
    for (const DesignKey& k : design_keys) {
        SCOPED_TRACE(std::string(k.name) + " = " + show_bytes(intro + k.bytes));
        EXPECT_EQ(read_keys(intro + k.bytes), Words{K + k.number});
        EXPECT_EQ(read_keys(gold + intro + k.bytes), Words{K + k.number + 1});
    }
}

TEST_P(EveryContinuation, OneStreamOfAllKeysLeavesNothingBetweenKeys) {
    key_bindings[83] = key_bindings[84] = nullptr;
    const std::string intro = GetParam().bytes;
    std::string stream;
    Words expect;
    for (const DesignKey& k : design_keys) {
        stream += intro + k.bytes + keys::ctrl('G') + intro + k.bytes + "x";
        expect.insert(expect.end(), {K + k.number, K + k.number + 1, 'x'});
    }
    EXPECT_EQ(read_keys(stream), expect);
}

TEST_P(EveryContinuation, Pf1IsGold) {
    const std::string intro = GetParam().bytes;
    EXPECT_EQ(read_keys(intro + "Pa"), Words{K + 27});
    EXPECT_EQ(read_keys(intro + "P" + intro + "P" + intro + "A"), Words{K + 92});
    EXPECT_EQ(read_keys(intro + "P"), Words{-1});
}

INSTANTIATE_TEST_SUITE_P(Keys, EveryContinuation,
                         testing::Values(Introducer{"EscO", "\x1bO"},
                                         Introducer{"EscBracket", "\x1b["},
                                         Introducer{"SS3", "\x8f"}, Introducer{"CSI", "\x9b"}),
                         ByName());

// ---- Single bytes and sequences that leave the tree ------------------------------------

struct Case {
    const char* what;
    const char* input; // byte notation
    Words expect;
};

const Case cases[] = {
    {"DEL is a key, never the character 127", "<DEL>", {K + 53}},
    {"DEL after GOLD", "<ESC>OP<DEL>", {K + 54}},
    {"ESC then a letter gives the letter", "<ESC>x", {'x'}},
    {"ESC ESC then a letter gives the letter", "<ESC><ESC>x", {'x'}},
    {"Insert Here", "<ESC>[2~", {K + 101}},
    {"Insert Here after GOLD", "<ESC>OP<ESC>[2~", {K + 102}},
    {"ESC then a bound control character", "<ESC><CR>", {K + 13}},
    {"ESC then an unbound control character", "<ESC><x01>", {1}},
    {"ESC [ P is PF1 and takes the next key to GOLD", "<ESC>[P<ESC>[A", {K + 92}},
    {"ESC O 2 ~ is Insert Here", "<ESC>O2~", {K + 101}},
    {"Help and Do", "<ESC>[28~<ESC>[29~", {K + 129, K + 131}},
    {"F7 is decoded though unbound", "<ESC>[18~", {K + 113}},
    {"GOLD a and GOLD A", "<ESC>OPa<ESC>OPA", {K + 27, K + 27}},
    {"GOLD z and GOLD Z", "<ESC>OPz<ESC>OPZ", {K + 52, K + 52}},
    {"GOLD around the letter ranges", "<ESC>OP@<ESC>OP[<ESC>OP`<ESC>OP{", {'@', '[', '`', '{'}},
    {"GOLD 5 loses the GOLD", "<ESC>OP5a", {'5', 'a'}},
    {"GOLD then a byte above 0x7F", "<ESC>OP<xC1>", {char_code(0xC1)}},
    {"GOLD then an unbound control character", "<ESC>OP<x01>", {1}},
    {"GOLD then a bound control character", "<ESC>OP<CR>", {K + 13}},
    {"GOLD NUL x: NUL drops the GOLD", "<ESC>OP<NUL>x", {'x'}},
    {"NUL is skipped", "<NUL>a<NUL><NUL>b", {'a', 'b'}},
    {"GOLD survives a sequence broken by a letter", "<ESC>OP<ESC>x", {K + 50}},
    {"GOLD GOLD x is GOLD x", "<ESC>OP<ESC>OPx", {K + 50}},
    {"Ctrl-G is GOLD", "<x07>x", {K + 50}},
    {"Ctrl-G then PF1 keeps GOLD pending", "<x07><ESC>OP<DEL>", {K + 54}},
    {"PF1 then Ctrl-G keeps GOLD pending", "<ESC>OP<x07><DEL>", {K + 54}},
    {"the bound control characters", "<x04><LF><CR><x1A>", {K + 4, K + 10, K + 13, K + 26}},
    {"Ctrl-A, Tab, Ctrl-\\ and Ctrl-_ are unbound", "<x01><HT><x1C><x1F>", {1, 9, 28, 31}},
    {"printable characters", "a Z~", {'a', ' ', 'Z', '~'}},
};

TEST_F(Decode, Cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.input);
        EXPECT_EQ(read_keys(parse_bytes(c.input)), c.expect);
    }
}

// Every byte from 0x80 but SS3 and CSI comes as the character it is, alone, after GOLD and
// after a sequence it does not continue; none is a command code.
TEST_F(Decode, HighBytesOtherThanSs3AndCsiComeAsCharacters) {
    for (int c = 0x80; c <= 0xff; c++) {
        if (c == 0x8f || c == 0x9b)
            continue;
        SCOPED_TRACE(c);
        const std::string byte(1, static_cast<char>(c));
        const Words text = {char_code(c)};
        EXPECT_EQ(code_char(text[0]), c);
        EXPECT_GE(text[0], COMMAND_BASE + NCOMMANDS);
        EXPECT_LT(text[0], KEY_BASE);
        EXPECT_EQ(read_keys(byte), text);
        EXPECT_EQ(read_keys(keys::PF1 + byte), text);
        EXPECT_EQ(read_keys("\x1b[" + byte), text);
    }
}

// ---- A byte that cannot continue, and sequences no key stands for ----------------------

struct FormCase {
    const char* what;
    const char* input;      // byte notation
    Words eight; // the codes from an 8-bit terminal
    Words seven; // the codes with -7
};

const int SS3_TEXT = char_code(0x8f);
const int CSI_TEXT = char_code(0x9b);

const FormCase form_cases[] = {
    // A key's first byte where the sequence cannot go on starts the next key.
    {"ESC ESC [ B is Down", "<ESC><ESC>[B", {K + 93}, {K + 93}},
    {"ESC ESC O P x is GOLD X", "<ESC><ESC>OPx", {K + 50}, {K + 50}},
    {"ESC DEL is Delete", "<ESC><DEL>", {K + 53}, {K + 53}},
    {"ESC [ DEL is Delete", "<ESC>[<DEL>", {K + 53}, {K + 53}},
    {"an ESC inside a sequence starts the next key", "<ESC>O<ESC>[A", {K + 91}, {K + 91}},
    {"an ESC among parameters starts the next key", "<ESC>[1;<ESC>[B", {K + 93}, {K + 93}},
    {"DEL among parameters is Delete", "<ESC>[1;5<DEL>x", {K + 53, 'x'}, {K + 53, 'x'}},
    {"ESC after a digit level", "<ESC>[2<ESC>OPa", {K + 27}, {K + 27}},
    // SS3 and CSI are introducers from an 8-bit terminal only.
    {"CSI A", "<CSI>A", {K + 91}, {CSI_TEXT, 'A'}},
    {"SS3 P x", "<SS3>Px", {K + 50}, {SS3_TEXT, 'P', 'x'}},
    {"ESC CSI A", "<ESC><CSI>A", {K + 91}, {CSI_TEXT, 'A'}},
    {"SS3 CSI B", "<SS3><CSI>B", {K + 93}, {SS3_TEXT, CSI_TEXT, 'B'}},
    {"CSI among parameters", "<ESC>[1;<CSI>A", {K + 91}, {CSI_TEXT, 'A'}},
    {"UTF-8 ya then Down",
     "<xD1><x8F><ESC>[B",
     {char_code(0xd1), K + 93},
     {char_code(0xd1), SS3_TEXT, K + 93}},
    {"UTF-8 e caron then A",
     "<xC4><x9B>A",
     {char_code(0xc4), K + 91},
     {char_code(0xc4), CSI_TEXT, 'A'}},
    // Complete sequences no key stands for are consumed whole.
    {"Home ESC O H", "<ESC>OHx", {'x'}, {'x'}},
    {"End ESC O F", "<ESC>OFx", {'x'}, {'x'}},
    {"F5", "<ESC>[15~x", {'x'}, {'x'}},
    {"keypad * and /", "<ESC>Oj<ESC>Oox", {'x'}, {'x'}},
    {"a paste's end with no start", "<ESC>[201~x", {'x'}, {'x'}},
    {"a private parameter", "<ESC>[?1;2cx", {'x'}, {'x'}},
    {"an intermediate byte", "<ESC>[ qx", {'x'}, {'x'}},
    {"a parameter breaking a digit level", "<ESC>[2x<ESC>[17xy", {'y'}, {'y'}},
    {"SS3 with parameters", "<ESC>O1;5Px", {'x'}, {'x'}},
    {"8-bit CSI with a digit level left", "<CSI>27~x", {'x'}, {CSI_TEXT, '2', '7', '~', 'x'}},
    {"8-bit SS3 with an unknown final", "<SS3>zx", {'x'}, {SS3_TEXT, 'z', 'x'}},
    {"GOLD then an unknown key drops the GOLD", "<ESC>OP<ESC>OHa", {'a'}, {'a'}},
    // Other bytes that cannot continue keep standing alone.
    {"a letter after ESC", "<ESC>x", {'x'}, {'x'}},
    {"an unbound control character among parameters", "<ESC>[1;5<x01>", {1}, {1}},
    {"a bound control character among parameters", "<ESC>[2<CR>", {K + 13}, {K + 13}},
    {"a high byte after a digit level", "<ESC>[2<xC3>", {char_code(0xc3)}, {char_code(0xc3)}},
};

TEST_F(Decode, ByteThatCannotContinueAndUnknownSequences) {
    for (const FormCase& c : form_cases)
        for (int seven : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + ": " + c.input + (seven ? " with -7" : ""));
            editor_globals_clear();
            seven_bit_keys = seven;
            EXPECT_EQ(read_keys(parse_bytes(c.input)), seven ? c.seven : c.eight);
        }
}

// The keyboard protocol's sequences at the edges of what is read: each gives the keys listed.
TEST_F(Decode, KeyboardProtocolSequences) {
    struct ProtocolCase {
        const char* what;
        std::string input;
        Words keys;
    };
    const std::string digits(70, '1');
    const ProtocolCase protocol_cases[] = {
        {"a letter's text after GOLD is the GOLD letter", "\x1bOP\x1b[97;;97u", {K + 27}},
        {"Ctrl with a letter after GOLD is the control key", "\x1bOP\x1b[109;5u", {K + 13}},
        {"several code points, one key each", "\x1b[97;;98:99ux", {'b', 'c', 'x'}},
        {"controls in the text are dropped", "\x1b[97;;9:98:127ux", {'b', 'x'}},
        {"a sequence longer than is kept is unknown", "\x1b[" + digits + "ux", {'x'}},
        {"too many fields", "\x1b[97;1;97;1ux", {'x'}},
        {"a number beyond the last code point", "\x1b[1114112ux", {'x'}},
        {"a private marker", "\x1b[?97ux", {'x'}},
        {"Ctrl with a digit", "\x1b[49;5ux", {'x'}},
        {"Ctrl-@ and Ctrl-[ type nothing", "\x1b[64;5u\x1b[91;5ux", {'x'}},
        {"an ESC inside starts the next key", "\x1b[97;5\x1b[B", {K + 93}},
        {"a key with modifiers after GOLD", "\x1bOP\x1b[1;2B", {K + 94}},
        {"Home with modifiers", "\x1b[1;3H", {K + 99}},
        {"the VT220's numbers with modifiers", "\x1b[29;2~\x1b[34;5~", {K + 131, K + 139}},
        {"a parameter on a final letter other than 1", "\x1b[2;5Ax", {'x'}},
        {"F5 with modifiers stays unknown", "\x1b[15;5~x", {'x'}},
        {"the private keys with no meaning", "\x1b[57358u\x1b[57428ux", {'x'}},
        {"keypad Enter with a shifted field", "\x1b[57414:57414;2u", {K + 81}},
        {"8-bit CSI", "\x9b" "97;;97u", {'a'}},
        {"Shift pressed alone between GOLD and its letter", "\x1bOP\x1b[57441;2u\x1b[117;2;85u",
         {K + 47}},
        {"a release between GOLD and its letter", "\x1bOP\x1b[120;1:3u\x1b[117u", {K + 47}},
        {"Ctrl pressed alone between GOLD and a Ctrl key", "\x1bOP\x1b[57442;5u\x1b[107;5u",
         {K + 11}},
        {"lone modifiers, lock keys and releases are no key",
         "\x1b[57441;2u\x1b[57454u\x1b[57442;5:3u\x1b[1;1:3A\x1b[3;1:3~\x1b[57359ux", {'x'}},
    };
    for (const ProtocolCase& c : protocol_cases) {
        SCOPED_TRACE(c.what);
        editor_globals_clear();
        EXPECT_EQ(read_keys(c.input), c.keys);
    }
}

// Text beyond one key code waits in a queue that the globals' reset empties.
TEST_F(Decode, QueuedTextIsDroppedWithTheGlobals) {
    utf8_mode = true;
    feed("\x1b[233;;233ux");
    EXPECT_EQ(decode_key(0), char_code(0xc3));
    editor_globals_clear();
    EXPECT_EQ(decode_key(0), 'x');
}

TEST_F(Decode, DecodeKeyNamesAnUnknownSequence) {
    feed(parse_bytes("<ESC>[15~<ESC>[201~<ESC>OHx"));
    EXPECT_EQ(decode_key(0), KEY_UNKNOWN);
    EXPECT_EQ(decode_key(1), KEY_UNKNOWN);
    EXPECT_EQ(decode_key(0), KEY_UNKNOWN);
    EXPECT_EQ(decode_key(0), 'x');
    EXPECT_EQ(key_code_name(KEY_UNKNOWN), "unknown key");
}

// With -7 every byte from 0x80 is text: alone, after GOLD and where a sequence stops.
TEST_F(Decode, WithSevenBitsEveryHighByteIsText) {
    seven_bit_keys = 1;
    for (int c = 0x80; c <= 0xff; c++) {
        SCOPED_TRACE(c);
        const std::string byte(1, static_cast<char>(c));
        const Words text = {char_code(c)};
        EXPECT_EQ(read_keys(byte), text);
        EXPECT_EQ(read_keys(keys::PF1 + byte), text);
        EXPECT_EQ(read_keys("\x1b[" + byte), text);
        EXPECT_EQ(read_keys("\x1b[1;" + byte), text);
    }
}

TEST_F(Decode, DecodeKeyGivesZeroForNulWithOrWithoutGold) {
    feed(std::string("\0\0a", 3));
    EXPECT_EQ(decode_key(0), 0);
    EXPECT_EQ(decode_key(1), 0);
    EXPECT_EQ(decode_key(1), K + 27);
}

TEST_F(Decode, EndOfInputInsideASequenceEndsTheRun) {
    for (const char* input : {"", "<ESC>", "<ESC>[", "<CSI>2", "<ESC>OP", "<x07>"}) {
        SCOPED_TRACE(input);
        feed(parse_bytes(input));
        try {
            read_key();
            ADD_FAILURE() << "read_key returned";
        } catch (const EditorExit& e) {
            EXPECT_EQ(e.status, 2);
        }
    }
}

// ---- The binding table decides what a prefix and a bound control character are ---------

TEST_F(Decode, BindingsDecidePrefixesAndControlCharacters) {
    static const Word empty[] = {0};
    static const Word gold_then_more[] = {GOLD, 'x', 0};
    static const Word gold_second[] = {FIND, GOLD, 0};
    key_bindings[1] = empty;            // Ctrl-A bound to nothing still counts as bound
    key_bindings[113] = gold_then_more; // F7: a sequence starting with GOLD is a prefix
    key_bindings[115] = gold_second;    // F8: GOLD later in the sequence is no prefix
    key_bindings[83] = nullptr;         // PF1 unbound is an ordinary key
    EXPECT_EQ(read_keys("\x01"), Words{K + 1});
    EXPECT_EQ(read_keys(keys::F7 + "a"), Words{K + 27});
    EXPECT_EQ(read_keys("\x1b[19~a"), (Words{K + 115, 'a'}));
    EXPECT_EQ(read_keys(keys::PF1 + "a"), (Words{K + 83, 'a'}));
    EXPECT_EQ(read_keys("\x07" + keys::PF1 + "a"), Words{K + 27}); // GOLD PF1 still GOLD
}

// ---- Names for a key tester ------------------------------------------------------------

TEST_F(Decode, TerminalKeyTableMatchesTheKeys) {
    ASSERT_EQ(NTERMINAL_KEYS, 44);
    EXPECT_STREQ(terminal_keys[0].name, "Delete");
    EXPECT_STREQ(terminal_keys[0].bytes, "\x7f");
    for (int i = 0; i < 43; i++) {
        const DesignKey& k = design_keys[i];
        SCOPED_TRACE(k.name);
        EXPECT_STREQ(terminal_keys[i + 1].name, k.name);
        EXPECT_STREQ(terminal_keys[i + 1].bytes, k.bytes);
        EXPECT_EQ(TERMINAL_KEY + 2 * (i + 1), k.number);
        EXPECT_EQ(key_name(k.number), k.name);
        EXPECT_EQ(key_name(k.number + 1), std::string("GOLD ") + k.name);
    }
}

TEST_F(Decode, KeyNames) {
    struct Name {
        int number;
        const char* name;
    };
    for (const Name& n : {Name{0, ""}, Name{1, "Ctrl-A"}, Name{7, "Ctrl-G"}, Name{26, "Ctrl-Z"},
                          Name{27, "GOLD A"}, Name{52, "GOLD Z"}, Name{53, "Delete"},
                          Name{54, "GOLD Delete"}, Name{69, "KP7"}, Name{84, "GOLD PF1"},
                          Name{119, "F10"}, Name{140, "GOLD F20"}, Name{141, ""}, Name{-1, ""}}) {
        SCOPED_TRACE(n.number);
        EXPECT_EQ(key_name(n.number), n.name);
    }
    struct CodeName {
        int code;
        const char* name;
    };
    for (const CodeName& n :
         {CodeName{1, "Ctrl-A"}, CodeName{26, "Ctrl-Z"}, CodeName{27, "ESC"},
          CodeName{28, "Ctrl-\\"}, CodeName{31, "Ctrl-_"}, CodeName{32, "Space"},
          CodeName{'a', "a"}, CodeName{'~', "~"}, CodeName{char_code(0xc1), "<xC1>"},
          CodeName{0xc1, ""}, CodeName{127, "<x7F>"},
          CodeName{K + 13, "Ctrl-M"}, CodeName{K + 30, "GOLD D"}, CodeName{K + 84, "GOLD PF1"},
          CodeName{K + 99, "Find"}, CodeName{0, ""}, CodeName{KEY_PASTE, "paste"},
          CodeName{KEY_UNKNOWN, "unknown key"}}) {
        SCOPED_TRACE(n.code);
        EXPECT_EQ(key_code_name(n.code), n.name);
    }
}

// In every state that waits for a key (the next command, the key after GOLD, an answer to
// a question, HELP's card, the keys DEFIN records) a modifier key pressed alone and the
// release of any key are no key at all: the session with them between every two keys sends
// exactly the bytes of the session without them and leaves the same file.
TEST(NoKeyReports, ChangeNothingInAnyStateThatWaitsForAKey) {
    const std::string reports7 =
        std::string("\x1b[57441;2u") + "\x1b[57442;5u" + "\x1b[97;1:3u" + "\x1b[57441;2:3u";
    const std::string reports8 = reports7 + "\x9b" "57443;3u"; // an 8-bit terminal's form too
    struct WaitCase {
        const char* what;
        std::vector<std::string> keys; // one key press each
        const char* file;              // the file's text at the end
    };
    const WaitCase waits[] = {
        {"GOLD then Shift-U is UNDO", {"a", "b", keys::PF1, "\x1b[117;2;85u", keys::ctrl('Z')},
         "x\n"},
        {"GOLD then u as a protocol key", {"a", keys::PF1, "\x1b[117u", keys::ctrl('Z')}, "x\n"},
        {"HELP's card waits for a real key", {keys::PF2, "z", "q", keys::ctrl('Z')}, "qx\n"},
        {"DEFIN records real keys only",
         {keys::ctrl('K'), keys::F7, "k", keys::F7, keys::F7, keys::ctrl('Z')}, "kx\n"},
        {"a question waits for a real answer",
         {"w", keys::PF1, "q", "y", "\r"}, "x\n"},
    };
    for (const char* seven : {"", "-7"}) {
        for (const WaitCase& c : waits) {
            SCOPED_TRACE(std::string(c.what) + " " + seven);
            std::string plain, noisy;
            for (const std::string& k : c.keys) {
                plain += k;
                noisy += (*seven ? reports7 : reports8) + k;
            }
            TempDir dir; // the same name in both runs, shown on the status line
            auto run = [&](const std::string& bytes, std::string& file) {
                dir.write("f", "x\n");
                Session s;
                s.keys(bytes);
                std::vector<std::string> args{"-p24", "-w80", dir.file("f")};
                if (*seven)
                    args.insert(args.begin(), seven);
                EXPECT_EQ(s.run(args), 0);
                EXPECT_TRUE(s.input_exhausted());
                file = dir.exists("f") ? dir.read("f") : "";
                return s.output;
            };
            std::string plain_file, noisy_file;
            const std::string plain_out = run(plain, plain_file);
            const std::string noisy_out = run(noisy, noisy_file);
            EXPECT_EQ(plain_file, c.file);
            EXPECT_EQ(noisy_file, c.file);
            EXPECT_EQ(show_bytes(noisy_out), show_bytes(plain_out));
        }
    }
}

} // namespace
