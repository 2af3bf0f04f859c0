// Keys as a user types or pastes them into the built editor on a pseudo-terminal, with -7 as a
// UTF-8 terminal needs it: characters whose UTF-8 bytes hold 0x8F or 0x9B are text whatever
// key follows them, Escape pressed before a key does no harm, and control sequences no key
// stands for type nothing. Every run ends with EXIT, and the bytes saved are the check.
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
                   const std::vector<std::string>& writes) {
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
    pid_t pid = spawn_on_pty(pty, words, d.path(), {"LC_ALL=C"}, err);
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
        "<ESC>[H",    "<ESC>OH",   "<ESC>[F",    "<ESC>OF",    "<ESC>[1;5C",
        "<ESC>[15~",  "<ESC>Oj",   "<ESC>Oo",    "<ESC>[200~", "<ESC>[1;2A",
        "<ESC>[3;5~", "<ESC>[?1c", "<ESC>O1;5P", "<ESC>[ q",   "<ESC><ESC>[H",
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

} // namespace
