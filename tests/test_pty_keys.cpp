// Keys as a user types or pastes them into the built editor on a pseudo-terminal, with -7 as a
// UTF-8 terminal needs it: characters whose UTF-8 bytes hold 0x8F or 0x9B are text whatever
// key follows them, Escape pressed before a key does no harm, control sequences no key
// stands for type nothing, the keys of a terminal with the keyboard protocol do what their
// VT220 keys and bytes do, and a bracketed paste is text. Every run ends with EXIT, and the
// bytes saved are the check.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/pty.h"

namespace {

struct PtyRun {
    int status = -1;
    std::string saved; // f.txt after the run
    std::string err;   // the editor's standard error
};

bool write_all(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// The editor on a pty of its own editing f.txt (holding `content`) with `options` before the
// name; each of `writes` reaches the terminal in one write, as one key press or one paste
// does, and Ctrl-Z (EXIT) follows them.
PtyRun edit_on_pty(const std::vector<std::string>& options, const std::string& content,
                   const std::vector<std::string>& writes, const char* locale = "LC_ALL=C") {
    PtyRun r;
    TempDir d;
    d.write("f.txt", content);
    Pty pty;
    if (!pty.open())
        return r;
    int err = open(d.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {editor_binary()};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("f.txt");
    pid_t pid = spawn_on_pty(pty, words, d.path(), {locale}, err);
    if (err >= 0)
        close(err);
    std::string out;
    read_until(pty.master, out, "f.txt"); // the status line: the editor is up
    for (const std::string& w : writes)
        write_all(pty.master, w);
    write_all(pty.master, keys::ctrl('Z'));
    read_until(pty.master, out, "135;1H"); // the reset at the end
    r.status = wait_status(pid);
    r.saved = d.read("f.txt");
    r.err = d.read("stderr");
    return r;
}

// The empty second line takes Down to its column 0 from any column.
const std::string FILE_TEXT = "end\n\nnext\n";

// ---- Characters holding 0x8F or 0x9B, typed and pasted, then another key ---------------

struct Character {
    const char* name;
    std::string bytes;
};

const Character characters[] = {
    {"Cyrillic ya", "\xd1\x8f"},
    {"Cyrillic El", "\xd0\x9b"},
    {"s acute", "\xc5\x9b"},
    {"e caron", "\xc4\x9b"},
    {"d caron", "\xc4\x8f"},
    {"hiragana ku", "\xe3\x81\x8f"},
    {"hiragana se", "\xe3\x81\x9b"},
    {"katakana ha", "\xe3\x83\x8f"},
    {"ideograph country", "\xe5\x9b\xbd"},
    {"ideograph power", "\xe5\x8a\x9b"},
};

struct Follower {
    const char* name;
    std::string keys;
    // The file saved after the character's bytes b were typed at the start of FILE_TEXT
    // and then the keys.
    std::string (*saved)(const std::string& b);
};

const Follower followers[] = {
    {"alone", "", [](const std::string& b) { return b + FILE_TEXT; }},
    // DELCH takes the last byte, as it takes one byte anywhere in this locale.
    {"Backspace", keys::DEL,
     [](const std::string& b) { return b.substr(0, b.size() - 1) + FILE_TEXT; }},
    {"Down then #", keys::DOWN + "#", [](const std::string& b) { return b + "end\n#\nnext\n"; }},
    // GOLD KP2 is DELEL: the rest of the line goes.
    {"PF1 KP2", keys::PF1 + keys::KP2, [](const std::string& b) { return b + "\n\nnext\n"; }},
    {"Return", keys::RET, [](const std::string& b) { return b + "\n" + FILE_TEXT; }},
    {"a letter", "q", [](const std::string& b) { return b + "q" + FILE_TEXT; }},
};

TEST(PtyKeys, CharactersEndingInSs3OrCsiBytesAreTextBeforeEveryKey) {
    NEED_BINARY();
    for (const Character& ch : characters)
        for (const Follower& f : followers)
            for (bool pasted : {false, true}) {
                SCOPED_TRACE(std::string(ch.name) + ", " + f.name + (pasted ? ", pasted" : ""));
                std::vector<std::string> writes = {ch.bytes, f.keys};
                if (pasted)
                    writes = {ch.bytes + f.keys};
                PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, writes);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(show_bytes(r.saved), show_bytes(f.saved(ch.bytes)));
            }
}

TEST(PtyKeys, APasteOfMixedScriptsIsSavedByteForByte) {
    NEED_BINARY();
    // Russian, Polish and Czech, Japanese and Chinese; the terminal sends CR for each line end.
    const std::string lines[] = {
        "\xd0\xaf \xd0\xbb\xd1\x8e\xd0\xb1\xd0\xbb\xd1\x8e \xd0\x9b\xd0\xb5\xd0\xbd\xd1\x83 "
        "\xd0\xb8 \xd0\xbc\xd0\xbe\xd1\x8e \xd0\xb7\xd0\xb5\xd0\xbc\xd0\xbb\xd1\x8e",
        "\xc5\x9bnieg, \xc4\x9b\xc5\xa1\xc4\x8d \xc4\x8f\xc3\xa1\x62\x65l",
        "\xe3\x81\x8f\xe3\x81\x9b\xe3\x83\x8f \xe5\x9b\xbd\xe5\x8a\x9b tab\there",
    };
    std::string paste, expect;
    for (const std::string& l : lines) {
        paste += l + "\r";
        expect += l + "\n";
    }
    PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, {paste});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(show_bytes(r.saved), show_bytes(expect + FILE_TEXT));
}

TEST(PtyKeys, SearchForYaEndsWithReturnAndFindsTheLine) {
    NEED_BINARY();
    // A search for the first byte alone would stop at the decoy (Cyrillic es).
    const std::string text = "first\ndecoy \xd1\x81\nthe \xd1\x8f line\n";
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        std::vector<std::string> writes = {keys::FIND, "\xd1\x8f", keys::RET, "#"};
        if (pasted)
            writes = {keys::FIND + "\xd1\x8f" + keys::RET + "#"};
        PtyRun r = edit_on_pty({"-7"}, text, writes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(show_bytes(r.saved), show_bytes("first\ndecoy \xd1\x81\nthe #\xd1\x8f line\n"));
    }
}

// ---- Escape before a key, and sequences no key stands for ------------------------------

struct Keys {
    const char* what;
    std::vector<std::string> writes;
    std::string saved;
};

// ESC, then a key and a mark, saves what the key and the mark alone save.
TEST(PtyKeys, EscapeBeforeAKeyLeavesTheKeyAsItIs) {
    NEED_BINARY();
    const std::string ESC = "\x1b";
    const Keys cases[] = {
        {"Down", {keys::DOWN, "#"}, "abend\n#\nnext\n"},
        {"Backspace", {keys::DEL, "#"}, "a#" + FILE_TEXT},
        {"PF1 then KP2", {keys::PF1, keys::KP2, "#"}, "ab#\n\nnext\n"},
        {"keypad 7 (PAGE)", {keys::KP7, "#"}, ""},
        {"ESC and Down", {ESC, keys::DOWN, "#"}, "abend\n#\nnext\n"},
        {"a letter", {"q"}, "abq" + FILE_TEXT},
    };
    for (const Keys& c : cases)
        for (bool pasted : {false, true}) {
            SCOPED_TRACE(std::string("ESC then ") + c.what + (pasted ? ", in one write" : ""));
            std::vector<std::string> writes = {"ab", ESC};
            writes.insert(writes.end(), c.writes.begin(), c.writes.end());
            std::vector<std::string> without = {"ab"};
            without.insert(without.end(), c.writes.begin(), c.writes.end());
            if (pasted) {
                std::string all;
                for (const std::string& w : writes)
                    all += w;
                writes = {all};
            }
            PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, writes);
            PtyRun plain = edit_on_pty({"-7"}, FILE_TEXT, without);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(show_bytes(r.saved), show_bytes(plain.saved));
            EXPECT_EQ(r.saved.find('\x1b'), std::string::npos);
            if (!c.saved.empty()) {
                EXPECT_EQ(show_bytes(r.saved), show_bytes(c.saved));
            }
        }
}

TEST(PtyKeys, SequencesNoKeyStandsForTypeNothing) {
    NEED_BINARY();
    const char* const sequences[] = {
        "<ESC>OH",  "<ESC>OF",   "<ESC>[15~", "<ESC>Oj",     "<ESC>Oo",
        "<ESC>[201~", "<ESC>[?1c", "<ESC>O1;5P", "<ESC>[ q", "<ESC><ESC>OH",
    };
    for (const char* seq : sequences)
        for (const std::string& before : {std::string(), keys::PF1}) {
            SCOPED_TRACE(std::string(seq) + (before.empty() ? "" : " after GOLD"));
            // The mark after it is typed as it is: the sequence took no byte of it.
            PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, {before, parse_bytes(seq), "#"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(show_bytes(r.saved), show_bytes("#" + FILE_TEXT));
        }
}

// ---- An 8-bit terminal ---------------------------------------------------------------------

TEST(PtyKeys, WithoutSevenBitsCsiAndSs3StillBeginKeys) {
    NEED_BINARY();
    const Keys cases[] = {
        {"CSI A is Up",
         {keys::DOWN,
          "\x9b"
          "A",
          "#"},
         "#" + FILE_TEXT},
        {"SS3 B is Down",
         {"\x8f"
          "B",
          "#"},
         "end\n#\nnext\n"},
        {"ESC CSI B is Down",
         {"\x1b",
          "\x9b"
          "B",
          "#"},
         "end\n#\nnext\n"},
        {"CSI 1 5 ~ types nothing",
         {"\x9b"
          "15~",
          "#"},
         "#" + FILE_TEXT},
    };
    for (const Keys& c : cases) {
        SCOPED_TRACE(c.what);
        PtyRun r = edit_on_pty({}, FILE_TEXT, c.writes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(show_bytes(r.saved), show_bytes(c.saved));
    }
}


// ---- A terminal with the keyboard protocol ---------------------------------------------------
// The sequences as kitty sends them under the flags the editor pushes (measured): each key
// must save what its VT220 key or legacy bytes save.

struct ProtocolKeypadKey {
    const char* name;
    std::string vt220;
    std::string numlock_off;
    std::string numlock_on;
};

const ProtocolKeypadKey protocol_keypad[] = {
    {"keypad 0", keys::KP0, "\x1b[57425u", "\x1b[57399;129;48u"},
    {"keypad 1", keys::KP1, "\x1b[57424u", "\x1b[57400;129;49u"},
    {"keypad 2", keys::KP2, "\x1b[57420u", "\x1b[57401;129;50u"},
    {"keypad 3", keys::KP3, "\x1b[57422u", "\x1b[57402;129;51u"},
    {"keypad 4", keys::KP4, "\x1b[57417u", "\x1b[57403;129;52u"},
    {"keypad 5", keys::KP5, "\x1b[E", "\x1b[57404;129;53u"},
    {"keypad 6", keys::KP6, "\x1b[57418u", "\x1b[57405;129;54u"},
    {"keypad 7", keys::KP7, "\x1b[57423u", "\x1b[57406;129;55u"},
    {"keypad 8", keys::KP8, "\x1b[57419u", "\x1b[57407;129;56u"},
    {"keypad 9", keys::KP9, "\x1b[57421u", "\x1b[57408;129;57u"},
    {"keypad period", keys::KPPERIOD, "\x1b[57426u", "\x1b[57409;129;46u"},
    {"keypad minus", keys::KPMINUS, "\x1b[57412u", "\x1b[57412;129;45u"},
    {"keypad plus as the comma", keys::KPCOMMA, "\x1b[57413u", "\x1b[57413;129;43u"},
    {"keypad Enter", keys::KPENTER, "\x1b[57414u", "\x1b[57414;129u"},
    {"keypad slash as PF2", keys::PF2, "\x1b[57410u", "\x1b[57410;129;47u"},
    {"keypad star as PF3", keys::PF3, "\x1b[57411u", "\x1b[57411;129;42u"},
    {"NumLock as PF1", keys::PF1, "\x1b[57360u", "\x1b[57360;129u"},
};

// Each keypad key, in both NumLock states, alone and after GOLD, amid moves and typing that
// show where it left the cursor and the text: the file saved is the VT220 key's.
TEST(PtyKeys, TheProtocolKeypadInBothNumLockStatesIsTheVt220Keypad) {
    NEED_BINARY();
    const std::string text = "one two three\nfour five\n\nsix\nseven eight\n";
    for (const ProtocolKeypadKey& k : protocol_keypad)
        for (bool gold : {false, true}) {
            auto writes = [&](const std::string& key, const std::string& gold_key) {
                std::vector<std::string> w = {keys::DOWN, keys::RIGHT};
                if (gold)
                    w.push_back(gold_key);
                w.insert(w.end(), {key, keys::KP0, "#", keys::KP2, "!"});
                return w;
            };
            PtyRun vt220 = edit_on_pty({"-7"}, text, writes(k.vt220, keys::PF1));
            ASSERT_EQ(vt220.status, 0) << vt220.err;
            for (bool on : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + (on ? ", NumLock on" : ", NumLock off") +
                             (gold ? ", after GOLD" : ""));
                const std::string& key = on ? k.numlock_on : k.numlock_off;
                const std::string& gold_key = on ? "\x1b[57360;129u" : "\x1b[57360u";
                PtyRun r = edit_on_pty({"-7"}, text, writes(key, gold_key));
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(show_bytes(r.saved), show_bytes(vt220.saved));
            }
        }
}

struct ProtocolKey {
    const char* name;
    std::vector<std::string> legacy;   // the bytes a terminal without the protocol sends
    std::vector<std::string> protocol; // the same keys under the protocol
};

// Text, shifted text, control keys, Return, Tab, Backspace and Escape behave as their legacy
// bytes; the PC's editing keys with modifiers as the VT220's; release and modifier reports
// do nothing.
TEST(PtyKeys, ProtocolKeysDoWhatTheirLegacyBytesDo) {
    NEED_BINARY();
    const ProtocolKey cases[] = {
        {"letters", {"h", "i"}, {"\x1b[104;;104u", "\x1b[105;;105u"}},
        {"shifted letters and signs", {"H", "!"}, {"\x1b[104;2;72u", "\x1b[49;2;33u"}},
        {"shifted without its text", {"Q"}, {"\x1b[113:81;2u"}},
        {"a space", {"a b"}, {"a", "\x1b[32;;32u", "b"}},
        {"Ctrl-U after EOL", {keys::KP2, keys::ctrl('U'), "#"}, {keys::KP2, "\x1b[117;5u", "#"}},
        {"Ctrl-D saves and ends", {"ab", keys::ctrl('D')}, {"ab", "\x1b[100;5u"}},
        {"Ctrl-G is GOLD", {keys::ctrl('G'), keys::KP2}, {"\x1b[103;5u", keys::KP2}},
        {"Ctrl with a digit does nothing", {"#"}, {"\x1b[49;5u", "#"}},
        {"Return", {keys::RET, "#"}, {"\x1b[13u", "#"}},
        {"Tab", {"\t#"}, {"\x1b[9u", "#"}},
        {"Backspace", {"xy", keys::DEL}, {"xy", "\x1b[127u"}},
        {"Escape before a key", {"\x1b", keys::DOWN, "#"}, {"\x1b[27u", keys::DOWN, "#"}},
        {"Ctrl-Right and Shift-Down", {keys::RIGHT, keys::DOWN, "#"},
         {"\x1b[1;5C", "\x1b[1;2B", "#"}},
        {"Delete with Ctrl is Remove", {keys::PF3, keys::SELECT, keys::RIGHT, keys::REMOVE},
         {"\x1b[13~", "\x1b[4;5~", "\x1b[C", "\x1b[3;5~"}},
        {"End is Select, then F1 KP2", {keys::SELECT, keys::KP2, keys::REMOVE},
         {"\x1b[F", "\x1b[57420u", "\x1b[3~"}},
        {"release, repeat and modifier reports", {"#"},
         {"\x1b[57441;2u", "\x1b[97;1:3u", "\x1b[57442;5:3u", "\x1b[57423;1:2u", "#"}},
        {"text below 256 as its byte", {"\xe9"}, {"\x1b[233;;233u"}},
        {"text beyond 255 is dropped outside UTF-8", {"#"}, {"\x1b[1078;;1078u", "#"}},
    };
    for (const ProtocolKey& c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun legacy = edit_on_pty({"-7"}, FILE_TEXT, c.legacy);
        PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, c.protocol);
        EXPECT_EQ(legacy.status, 0) << legacy.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(show_bytes(r.saved), show_bytes(legacy.saved));
    }
}

// In UTF-8 mode the text of a key is typed as its UTF-8 bytes, several code points too.
TEST(PtyKeys, ProtocolTextIsUtf8InUtf8Mode) {
    NEED_BINARY();
    const ProtocolKey cases[] = {
        {"e acute", {"\xc3\xa9"}, {"\x1b[233;;233u"}},
        {"Cyrillic zhe, shifted", {"\xd0\x96"}, {"\x1b[1078:1046;2;1046u"}},
        {"an ideograph", {"\xe5\x9b\xbd"}, {"\x1b[22269;;22269u"}},
        {"beyond the first plane", {"\xf0\x9f\x98\x80"}, {"\x1b[128512;;128512u"}},
        {"two code points", {"a\xcc\x81"}, {"\x1b[97;;97:769u"}},
    };
    for (const ProtocolKey& c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun legacy = edit_on_pty({}, FILE_TEXT, c.legacy, "LC_ALL=C.UTF-8");
        PtyRun r = edit_on_pty({}, FILE_TEXT, c.protocol, "LC_ALL=C.UTF-8");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(show_bytes(legacy.saved), show_bytes(c.legacy[0] + FILE_TEXT));
        EXPECT_EQ(show_bytes(r.saved), show_bytes(legacy.saved));
    }
}

// ---- Bracketed paste ---------------------------------------------------------------------------

// What a terminal sends for a paste holding keys that would end the editor or begin GOLD,
// with CR LF line ends: all of it is text, in one write or spread over many.
TEST(PtyKeys, APasteHoldingKeysLandsAsText) {
    NEED_BINARY();
    const std::string text = "exit\x1a and\x04 gold\x1bOP\r\nline\x1b[A two\r\n\tend";
    const std::string saved = "exit\x1a and\x04 gold\x1bOP\nline\x1b[A two\n\tend" + FILE_TEXT;
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "byte by byte" : "in one write");
        std::vector<std::string> writes;
        const std::string all = "\x1b[200~" + text + "\x1b[201~";
        if (split)
            for (char c : all)
                writes.emplace_back(1, c);
        else
            writes = {all};
        PtyRun r = edit_on_pty({"-7"}, FILE_TEXT, writes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(show_bytes(r.saved), show_bytes(saved));
    }
}

} // namespace
