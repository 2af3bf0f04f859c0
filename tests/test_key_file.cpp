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
#include "support/program.h"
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
                     "Ctrl-A = EOL \"#\"  # a quoted # is text, this one a comment\n"
                     "  F8   =   RIGHT  \n"
                     "ESC [ 1 4 ~ = KP2  # F4\n"
                     "F9 = LEFT#no blank before the comment\n");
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
    EXPECT_EQ(words("\x1b[14~"), Words{EOL}) << "a comment after the key";
    EXPECT_EQ(words(keys::F9), Words{LEFT});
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
        // Only what is wrong is quoted, never the comment after it.
        {"ESC [ 1 5 ~ = KP22  # F5", "\"KP22\" is no VT220 key"},
        {"F7 = FINDS # look", "\"FINDS\" is no command"},
        {"F7 = \"a # b", "a quote is not closed"},
        {"ESC [ 1 5 ~ # = KP2", "no \" = \" between two sides"},
        // Nothing takes over the paste markers, nor the start of a longer key.
        {"ESC [ 2 0 0 ~ = KP7", "the bytes mark the start or end of a paste"},
        {"ESC [ 2 0 1 ~ = KP7", "the bytes mark the start or end of a paste"},
        {"CSI 2 0 0 ~ = KP7", "the bytes mark the start or end of a paste"},
        {"ESC [ = PF1", "the bytes begin the sequences of other keys"},
        {"CSI 1 ; = PF1", "the bytes begin the sequences of other keys"},
        {"ESC [ 1 5 = PF1", "the bytes begin the sequences of other keys"},
        {"ESC O = PF1", "the bytes begin the sequences of other keys"},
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
    ASSERT_EQ(e.run({"-p22", "-w80", e.file("f.txt")}), 0);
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
    ASSERT_EQ(quiet.run({"-p22", "-w80", quiet.file("f.txt")}), 0);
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

// The tester from the test environment, or the one the build compiled in.
const char* keys_binary() {
    const char* p = std::getenv("PLIV_KEYS_BINARY");
    if (p && *p)
        return p;
#ifdef PLIV_KEYS_BINARY_BUILT
    return PLIV_KEYS_BINARY_BUILT;
#else
    return nullptr;
#endif
}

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
    const char* bin = keys_binary();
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
    if (!keys_binary() || editor_binary().empty())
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

// Each question takes one key press, read by its form: a Ctrl key pressed alone before
// Ctrl-P is no answer, and two Returns at once answer two questions. Escape twice stops and
// offers to write what was learnt so far.
TEST(KeysLearn, OnePressPerQuestionAndEscapeTwiceStops) {
    if (!keys_binary())
        GTEST_SKIP() << "PLIV_KEYS_BINARY is not set";
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "written" : "not written");
        TempDir config;
        Pty pty;
        ASSERT_TRUE(pty.open());
        pid_t pid = spawn_on_pty(pty, {keys_binary(), "-7", "--learn"},
                                 config.path(), {"XDG_CONFIG_HOME=" + config.path()},
                                 open("/dev/null", O_WRONLY));
        std::string out;
        EXPECT_TRUE(read_until(pty.master, out, "Escape twice stops."));
        EXPECT_TRUE(read_until(pty.master, out,
                               "1 of 43: press the key you want as keypad 0, or Return to skip: "));
        write_all(pty.master, "\x1b[57442;5u\x1b[112;5u"); // Ctrl alone, then Ctrl-P
        EXPECT_TRUE(read_until(pty.master, out, "2 of 43: "));
        write_all(pty.master, "\r\r");
        EXPECT_TRUE(read_until(pty.master, out, "4 of 43: "));
        write_all(pty.master, "\x1b"); // Escape alone: nothing follows it
        EXPECT_TRUE(read_until(pty.master, out, "(Escape: once more stops) "));
        write_all(pty.master, "\x1b[27u"); // the protocol's Escape
        const std::string question =
            "stopped: write the 1 key learnt so far to " + config.file("pliv/keys") + "? (y/n) ";
        EXPECT_TRUE(read_until(pty.master, out, question)) << out;
        write_all(pty.master, write ? "\x1b[121u" : "n"); // y as the protocol sends it
        std::string rest;
        read_until(pty.master, rest, write ? "written" : "left as it was");
        EXPECT_EQ(wait_status(pid), write ? 0 : 1) << rest;
        if (write) {
            const std::string file = config.read("pliv/keys");
            EXPECT_NE(file.find("\nESC [ 1 1 2 ; 5 u = KP0\n"), std::string::npos) << file;
            EXPECT_EQ(file.find("KP1"), std::string::npos) << file;
            EXPECT_EQ(file.find("5 7 4 4 2"), std::string::npos) << file;
        } else {
            EXPECT_FALSE(config.exists("pliv/keys"));
        }
    }
}

// ---- What is read as the key file -----------------------------------------------------

// Only a plain file of at most 1 MB is read; anything else under the name is said to be a bad
// key file and left out, while a missing file says nothing.
TEST_F(KeyFile, OnlyAPlainFileOfSaneSizeIsRead) {
    KeyFileHome home("");
    const std::string bad = "Key file " + home.name() + " is not a plain file of at most 1 MB";
    std::string big = "F8 = RIGHT\n";
    big += std::string((1 << 20) + 1 - big.size(), '#');
    home.dir.write("pliv/keys", big);
    EXPECT_EQ(key_file_load(home.name()), bad);
    EXPECT_NE(words(keys::F8), Words{RIGHT}) << "nothing of it was taken";

    editor_globals_clear();
    big.resize(1 << 20);
    home.dir.write("pliv/keys", big);
    EXPECT_EQ(key_file_load(home.name()), "") << "1 MB is still read";
    EXPECT_EQ(words(keys::F8), Words{RIGHT});

    editor_globals_clear();
    unlink(home.name().c_str());
    ASSERT_EQ(mkdir(home.name().c_str(), 0700), 0);
    EXPECT_EQ(key_file_load(home.name()), bad) << "a folder";
}

// A FIFO as the key file: the editor starts at once, names it on the control row and runs
// without it (it used to wait for a writer for ever, the terminal raw and nothing drawn).
TEST(KeyFileStart, AFifoIsNamedAndLeftOut) {
    NEED_BINARY();
    TempDir config;
    ASSERT_EQ(mkdir(config.file("pliv").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(config.file("pliv/keys").c_str(), 0600), 0);
    TempDir work;
    work.write("f.txt", "end\n");
    Pty pty;
    ASSERT_TRUE(pty.open());
    int null = open("/dev/null", O_WRONLY);
    pid_t pid = spawn_on_pty(pty, {editor_binary(), "-7", "-p24", "-w80", "f.txt"}, work.path(),
                             {"XDG_CONFIG_HOME=" + config.path(), "HOME=" + work.path(), "LC_ALL=C"},
                             null);
    close(null);
    std::string out;
    const std::string said = "is not a plain file of at most 1 MB";
    EXPECT_TRUE(read_until(pty.master, out, said)) << show_bytes(out);
    write_all(pty.master, "x" + keys::ctrl('Z'));
    read_until(pty.master, out, "135;1H");
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(work.read("f.txt"), "xend\n");
}

// Through the real editor: a line that would take over the paste's start marker is refused
// and named at start, so a pasted Ctrl-D is text and no EXIT; the line with a comment after
// its key is taken.
TEST(KeyFileStart, APasteMarkerStaysAPasteAndACommentEndsALine) {
    NEED_BINARY();
    TempDir config;
    ASSERT_EQ(mkdir(config.file("pliv").c_str(), 0700), 0);
    config.write("pliv/keys", "ESC [ 2 0 0 ~ = KP7\n"
                              "ESC [ 1 5 ~ = KP2  # F5 goes to the end of the line\n");
    TempDir work;
    work.write("f.txt", "ab\ncd\n");
    const std::string keys = "\x1b[15~!" + std::string("\x1b[200~x\x04y\x1b[201~") + keys::ctrl('Z');
    ProgramRun r = run_program({editor_binary(), "-7", "-p24", "-w80", "f.txt"}, keys,
                               {.cwd = work.path(),
                                .env = {"XDG_CONFIG_HOME=" + config.path(),
                                        "HOME=" + work.path(), "LC_ALL=C"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(show_bytes(work.read("f.txt")), show_bytes("ab!x\x04y\ncd\n"));
    EXPECT_NE(r.out.find("line 1: the bytes mark the start"), std::string::npos)
        << show_bytes(r.out);
}

} // namespace
