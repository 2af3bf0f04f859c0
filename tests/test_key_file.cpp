// The key file: sequences a terminal sends taken as VT220 keys, keys bound to commands and
// text, a bad line reported by file and line with the rest still taken, a missing file
// silent; pliv-keys --learn writing a file that then works; the shipped file for a keyboard
// without a keypad reaching every command on the keypad card.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "control/main.h"
#include "keyboard/keyboard.h"
#include "support/driver.h"
#include "support/harness.h"
#include "support/pty.h"

namespace {

using edit_test::no_message;

// A config folder in a scratch folder, holding pliv/keys with `text`; the editor (in this
// process and the programs it starts) looks there while the object lives.
class KeyFileHome {
  public:
    explicit KeyFileHome(const std::string& text) {
        mkdir(dir.file("pliv").c_str(), 0700);
        dir.write("pliv/keys", text);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    ~KeyFileHome() { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }
    KeyFileHome(const KeyFileHome&) = delete;
    KeyFileHome& operator=(const KeyFileHome&) = delete;
    std::string name() const { return dir.file("pliv/keys"); }
    TempDir dir;

  private:
    std::string saved_;
};

class KeyFile : public CleanEditorTest {
  protected:
    // The words next_command gives for the bytes, until they are used up.
    Words words(const std::string& bytes) { return decode_bytes(bytes, ReadAs::words); }
};

TEST_F(KeyFile, SequencesAreVt220KeysAndKeysAreBound) {
    KeyFileHome home("# a comment, then an empty line\n"
                     "\n"
                     "ESC [ 1 5 ~ = KP2\n"
                     "ESC [ 1 5 ; 2 ~ = GOLD KP7\n"
                     "^E = KP9\n"
                     "ESC 7 = KP7\n"
                     "GOLD F7 = FIND \"a b\" NEWL\n"
                     "Ctrl-A = EOL \"#\"\n"
                     "  F8   =   RIGHT  \n");
    EXPECT_EQ(key_file_load(home.name()), "");
    EXPECT_EQ(words("\x1b[15~"), Words{EOL});
    EXPECT_EQ(words(keys::PF1 + "\x1b[15~"), Words{DELEL}) << "GOLD F5 is GOLD KP2";
    EXPECT_EQ(words("\x1b[15;2~"), Words{COMND}) << "a GOLD variant stays itself";
    EXPECT_EQ(words("\x05" + keys::PF1 + "\x05"), (Words{APEND, RPLCE}));
    EXPECT_EQ(words("\x1b[101;5u"), Words{APEND}) << "Ctrl-E from the protocol";
    EXPECT_EQ(words("\x1b" "7"), Words{PAGE});
    EXPECT_EQ(words("\x1b" "8"), Words{'8'}) << "ESC 8 is not in the file";
    EXPECT_EQ(words("\x1b[15\x1b[B"), Words{DOWN})
        << "bytes that begin a sequence of the file and leave it go to the decoder";
    EXPECT_EQ(words(keys::PF1 + keys::F7), (Words{FIND, 'a', ' ', 'b', NEWL}));
    EXPECT_EQ(words("\x01"), (Words{EOL, '#'}));
    EXPECT_EQ(words(keys::F8), Words{RIGHT});
    // The VT220's own sequences are unchanged.
    EXPECT_EQ(words(keys::KP2 + "\x1b[16~x"), (Words{EOL, 'x'}));
}

TEST_F(KeyFile, BadLinesAreReportedByTheFirstAndLeftOut) {
    struct Bad {
        const char* line;
        const char* why;
    };
    const Bad bad[] = {
        {"ESC [ 1 5 ~ KP2", "no \" = \" between two sides"},
        {"ESC [ 1 5 ~ = KP22", "\"KP22\" is no VT220 key"},
        {"ESC [ 1 5 ~ = Ctrl-A", "\"Ctrl-A\" is no VT220 key"},
        {"x y = KP2", "the bytes begin with text"},
        {"0xC2 0xA7 = KP2", "the bytes begin with text"},
        {"ESC [ 1 5 ab = KP2", "\"ESC [ 1 5 ab\" is no key and no bytes"},
        {"ESC ESCAPE = KP2", "\"ESC ESCAPE\" is no key and no bytes"},
        {"F7 = FIND \"ab", "a quote is not closed"},
        {"F7 = FINDS", "\"FINDS\" is no command"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line);
        editor_globals_clear();
        KeyFileHome home(std::string("F8 = RIGHT\n") + b.line + "\nF9 = LEFT\n" + b.line + "\n");
        EXPECT_EQ(key_file_load(home.name()), "Key file " + home.name() + " line 2: " + b.why);
        EXPECT_EQ(words(keys::F8 + keys::F9), (Words{RIGHT, LEFT}))
            << "the good lines count";
    }
    editor_globals_clear();
    EXPECT_EQ(key_file_load("/nonexistent/pliv-tests/keys"), "") << "no file, nothing to say";
}

// The editor reads the file at start: a binding works, a bad line shows on the control row
// until the first key, and with no file nothing is said.
TEST(KeyFileStart, TheEditorTakesItAndSaysWhatIsWrong) {
    KeyFileHome home("F8 = EOL \"!\"\nnonsense\n");
    Editor e;
    e.dir.write("f.txt", "end\n");
    std::size_t first = e.key(keys::F8);
    std::size_t next = e.key(keys::ctrl('Z'));
    ASSERT_EQ(e.run({"-p22", e.file("f.txt")}), 0);
    EXPECT_EQ(e.dir.read("f.txt"), "end!\n");
    EXPECT_EQ(e.screen(22, 80, first)->row(21).substr(0, 9), "Key file ");
    EXPECT_NE(e.screen(22, 80, first)->row(21).find("line 2: no \" = \""), std::string::npos)
        << e.screen(22, 80, first)->row(21);
    EXPECT_TRUE(no_message(*e.screen(22, 80, next), e.file("f.txt")));

    editor_globals_clear();
    KeyFileHome none("");
    unlink(none.name().c_str());
    Editor quiet;
    quiet.dir.write("f.txt", "end\n");
    std::size_t at = quiet.key(keys::ctrl('Z'));
    ASSERT_EQ(quiet.run({"-p22", quiet.file("f.txt")}), 0);
    EXPECT_TRUE(no_message(*quiet.screen(22, 80, at), quiet.file("f.txt")))
        << quiet.screen(22, 80, at)->row(21);
}

// Every command on the keypad card, alone and after GOLD, is reached with the shipped file
// for a keyboard without a keypad: by the control key the file gives its keypad key, after
// Ctrl-G for the GOLD command.
TEST_F(KeyFile, TheLaptopFileReachesEveryKeypadCommand) {
    const char* source = std::getenv("PLIV_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "PLIV_SOURCE_DIR is not set";
    const std::string name = std::string(source) + "/doc/laptop.keys";
    ASSERT_EQ(key_file_load(name), "");
    const char* const card[] = {"PF2", "PF3", "PF4", "KP7", "KP8", "KP9", "KP-", "KP4", "KP5",
                                "KP6", "KP,", "KP1", "KP2", "KP3", "Enter", "KP0", "KP."};
    for (const char* key : card) {
        SCOPED_TRACE(key);
        int number = 0;
        for (int i = 0; i < NTERMINAL_KEYS; i++)
            if (std::string(terminal_keys[i].name) == key)
                number = TERMINAL_KEY + 2 * i;
        std::string bytes;
        for (const KeySequence& s : key_sequences)
            if (s.key == number)
                bytes = s.bytes;
        ASSERT_FALSE(bytes.empty()) << "no key for it in the file";
        const unsigned char first = static_cast<unsigned char>(bytes[0]);
        EXPECT_TRUE(bytes.size() == 1 && first < 0x20) << "a control key, which every terminal sends";
        for (int gold : {0, 1}) {
            const Word* bound = key_bindings[number + gold];
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(words((gold ? "\x07" : "") + bytes), Words{bound[0]});
        }
    }
    EXPECT_EQ(words("\x07\x07\x10"), Words{COMND}) << "GOLD is Ctrl-G";
}

// ---- pliv-keys --learn -----------------------------------------------------------------------

bool write_all(int fd, const std::string& s) {
    return write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

// The learner on a pty: each question (or the question whether to replace the file) is
// answered with the next of `answers`; everything it wrote is returned.
std::string learn_on_pty(const std::string& config, const std::vector<std::string>& answers,
                         int& status) {
    Pty pty;
    std::string all;
    if (!pty.open())
        return all;
    const char* bin = std::getenv("PLIV_KEYS_BINARY");
    pid_t pid = spawn_on_pty(pty, {bin, "-7", "--learn"}, config, {"XDG_CONFIG_HOME=" + config},
                             open("/dev/null", O_WRONLY));
    for (const std::string& a : answers) {
        // The learner says nothing more until it has its answer, so a question ends what
        // is read.
        std::string chunk;
        const std::string want = a == "n" || a == "y" ? "(y/n) " : "or Return to skip: ";
        bool asked = read_until(pty.master, chunk, want);
        all += chunk;
        if (!asked)
            break;
        write_all(pty.master, a);
    }
    std::string rest;
    read_until(pty.master, rest, "\r\n\x1b>"); // the reset: the questions are over
    all += rest;
    status = wait_status(pid);
    return all;
}

TEST(KeysLearn, WritesAFileThatThenWorks) {
    if (!std::getenv("PLIV_KEYS_BINARY") || editor_binary().empty())
        GTEST_SKIP() << "PLIV_KEYS_BINARY or PLIV_BINARY is not set";
    TempDir config;
    // Keypad 0 comes first, then keypad 1 and keypad 2: F5 as keypad 2, Ctrl-E as keypad 1
    // (the others skipped, a letter refused).
    std::vector<std::string> answers = {"\r", "\x05", "\x1b[15~", "q"};
    for (int i = 4; i < NTERMINAL_KEYS - 1; i++)
        answers.push_back("\r");
    int status = -1;
    learn_on_pty(config.path(), answers, status);
    EXPECT_EQ(status, 0);
    const std::string file = config.read("pliv/keys");
    EXPECT_NE(file.find("\n^E = KP1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nESC [ 1 5 ~ = KP2\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("KP0"), std::string::npos) << file;
    EXPECT_EQ(file.find("KP3"), std::string::npos) << "a key that types text is no key" << file;

    // The editor takes the file: F5 is now keypad 2 (EOL), GOLD F5 DELEL.
    TempDir work;
    work.write("f.txt", "one two\nthree\n");
    Pty pty;
    ASSERT_TRUE(pty.open());
    pid_t pid = spawn_on_pty(pty, {editor_binary(), "-7", "f.txt"}, work.path(),
                             {"XDG_CONFIG_HOME=" + config.path(), "LC_ALL=C"},
                             open("/dev/null", O_WRONLY));
    std::string out;
    read_until(pty.master, out, "f.txt");
    write_all(pty.master, "\x1b[15~#" + keys::DOWN + keys::LEFT + keys::LEFT + keys::PF1 +
                              "\x1b[15~" + keys::ctrl('Z'));
    read_until(pty.master, out, "135;1H");
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(work.read("f.txt"), "one two#\nthr\n");

    // A second run does not write over the file without a yes.
    int again = -1;
    learn_on_pty(config.path(), {"n"}, again);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(config.read("pliv/keys"), file);
}

} // namespace
