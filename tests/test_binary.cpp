// The built editor as a program of its own (PLIV_BINARY): through pipes (the exact bytes of a
// session, the exit status, the files), on a pseudo-terminal (raw mode while it runs, the
// previous mode restored, CR LF line ends), and with -7 under tmux. What an unplanned end
// leaves behind (a hangup, a signal, the end of input) is in test_lost_terminal.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/program.h"
#include "support/pty.h"

namespace {

std::string binary() { return editor_binary(); }

void wait_for(pid_t pid, int& status_out) { status_out = wait_status(pid); }

// Run the editor in `cwd` with stdin, stdout and stderr on pipes.
ProgramRun run_piped(const std::vector<std::string>& args, const std::string& input,
                     const std::string& cwd) {
    std::vector<std::string> words = {binary()};
    words.insert(words.end(), args.begin(), args.end());
    return run_program(words, input, {.cwd = cwd});
}

// The same session in-process, in a folder of its own: the program must send the very bytes
// the in-process run sends.
std::string in_process_bytes(const std::vector<std::string>& args, const std::string& keys,
                             const TempDir& dir) {
    char here[4096];
    if (!getcwd(here, sizeof here))
        return "";
    if (chdir(dir.path().c_str()) != 0)
        return "";
    Session s;
    s.keys(keys);
    s.run(args);
    if (chdir(here) != 0)
        return "";
    return s.output;
}

TEST(BinaryPipe, SessionSendsTheSameBytesAsInProcessAndSavesTheFile) {
    NEED_BINARY();
    const std::string keys = key_bytes("\"new \" <DOWN> <KP2> \"!\" <C-Z>");
    TempDir a, b;
    for (const TempDir* d : {&a, &b})
        d->write("t.txt", "first\nsecond\n");

    ProgramRun r = run_piped({"t.txt"}, keys, a.path());
    std::string expected = in_process_bytes({"t.txt"}, keys, b);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(show_bytes(r.out), show_bytes(expected));
    EXPECT_EQ(r.out.rfind("Pliv T0.3\r\n", 0), 0u) << show_bytes(r.out);
    std::string reset = parse_bytes(
        "<ESC>><CSI>?2004l<CSI><u<CSI>?1035r<CSI>?1061r<CSI>4l<CSI>m<CSI>r<CSI>135;1H<CR><LF><CSI>?1049l");
    ASSERT_GE(r.out.size(), reset.size());
    EXPECT_EQ(show_bytes(r.out.substr(r.out.size() - reset.size())), show_bytes(reset));
    EXPECT_EQ(a.read("t.txt"), "new first\nsecond!\n");
    EXPECT_EQ(a.read("t.Bu"), "first\nsecond\n");
}

TEST(BinaryPipe, BadOptionPrintsUsageAndFailsWithoutTouchingTheTerminal) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", "keep\n");
    ProgramRun r = run_piped({"-w400", "t.txt"}, "", d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Screen width error - 400\n"
                     "Usage: pliv [-p24 -w80 -7 -o -R -dnode] [+N] file ...\n");
    EXPECT_EQ(d.read("t.txt"), "keep\n");
}

// --help and --version answer on standard output and end with status 0, wherever they stand
// among other arguments, before any file is opened or the terminal is touched.
TEST(BinaryPipe, HelpAndVersionPrintToStandardOutputAndSucceed) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", "keep\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string usage = "Usage: pliv [-p24 -w80 -7 -o -R -dnode] [+N] file ...\n";
    for (const Case& c : {Case{{"--help"}, usage}, Case{{"t.txt", "--help"}, usage},
                          Case{{"--version"}, "pliv T0.3\n"},
                          Case{{"-7", "--version", "t.txt"}, "pliv T0.3\n"}}) {
        SCOPED_TRACE(c.args[0]);
        ProgramRun r = run_piped(c.args, "", d.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        if (c.out == usage) {
            // A few lines more: how to leave, where HELP is, the manual.
            EXPECT_NE(r.out.find("Ctrl-D"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Ctrl-G Q"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("F2"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("man pliv"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
    }
    EXPECT_EQ(d.read("t.txt"), "keep\n");
    EXPECT_FALSE(d.exists("t.Bu"));
}

// ---- Pseudo-terminal ---------------------------------------------------------------------

// The editor on the pty in `cwd`, its standard error in the file "stderr" there.
pid_t spawn_on_pty(const Pty& pty, const std::vector<std::string>& args, const std::string& cwd) {
    int err = open((cwd + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {binary()};
    words.insert(words.end(), args.begin(), args.end());
    pid_t pid = spawn_on_pty(pty, words, cwd, {}, err);
    if (err >= 0)
        close(err);
    return pid;
}

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

TEST(BinaryPty, RawModeWhileEditingThePreviousModeAfterwards) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", "one\ntwo\n");
    Pty pty;
    ASSERT_TRUE(pty.open());
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON) << "the new terminal starts in cooked mode";

    pid_t pid = spawn_on_pty(pty, {"-7", "t.txt"}, d.path());
    std::string out;
    ASSERT_TRUE(read_until(pty.master, out, "t.txt")) << show_bytes(out);

    termios during;
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << "no line editing, echo or signals";
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON)) << "Return and Ctrl-S arrive unchanged";
    EXPECT_FALSE(during.c_oflag & OPOST) << "no output processing";

    // Ctrl-S and Return reach the editor as they are: Ctrl-S is typed into the text.
    std::string keys = key_bytes("\"\\x13\" <RET> <C-Z>");
    ASSERT_EQ(write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    read_until(pty.master, out, "135;1H\r\n");
    int status;
    wait_for(pid, status);
    EXPECT_EQ(status, 0);

    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_mode(before, after)) << "the previous mode is restored";

    // The editor's own CR LF, not doubled by the terminal's output processing.
    EXPECT_EQ(out.rfind("Pliv T0.3\r\n", 0), 0u) << show_bytes(out.substr(0, 40));
    EXPECT_EQ(out.find("\r\r\n"), std::string::npos);
    EXPECT_EQ(d.read("t.txt"), "\x13\none\ntwo\n");
}

// ---- tmux ---------------------------------------------------------------------------------

TEST(BinaryTmux, SevenBitControlsShowTheFileAndTakeKeys) {
    NEED_BINARY();
    if (run_command("command -v tmux").status != 0)
        GTEST_SKIP() << "tmux is not installed";
    TempDir d;
    d.write("t.txt", "alpha\n\tbeta\x01\n");
    std::string sock = "pliv-test-" + std::to_string(getpid());
    d.write("tmux.conf", ""); // no configuration: tmux as it starts
    std::string tmux = "tmux -L " + sock + " -f " + d.file("tmux.conf") + " ";
    std::string start = tmux + "new-session -d -x 80 -y 24 -s t 'cd " + d.path() + " && " +
                        binary() + " -7 t.txt; echo status=$?; sleep 30'";
    ASSERT_EQ(system(start.c_str()), 0);

    std::string screen;
    for (int i = 0; i < 200 && screen.find("[EOB]") == std::string::npos; i++) {
        usleep(50000);
        screen = run_command(tmux + "capture-pane -p -t t").out;
    }
    std::vector<std::string> rows;
    for (std::size_t at = 0; at <= screen.size();) {
        std::size_t nl = screen.find('\n', at);
        if (nl == std::string::npos)
            nl = screen.size();
        std::string r = screen.substr(at, nl - at);
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        rows.push_back(r);
        at = nl + 1;
    }
    ASSERT_GE(rows.size(), 24u) << screen;
    EXPECT_EQ(rows[0], "alpha");
    EXPECT_EQ(rows[1], "        beta^A");
    EXPECT_EQ(rows[2], "[EOB]");
    EXPECT_EQ(rows[23], "F2 help  Ctrl-D save and leave  Ctrl-G Q quit") << "until the first key";

    // Keys through tmux: the keypad and cursor keys in their 7-bit forms.
    ASSERT_EQ(system((tmux + "send-keys -t t Down X C-z").c_str()), 0);
    std::string after;
    for (int i = 0; i < 200 && after.find("status=") == std::string::npos; i++) {
        usleep(50000);
        after = run_command(tmux + "capture-pane -p -t t").out;
    }
    EXPECT_EQ(system((tmux + "kill-server").c_str()), 0);
    EXPECT_NE(after.find("status=0"), std::string::npos) << after;
    EXPECT_EQ(d.read("t.txt"), "alpha\nX\tbeta\x01\n");
}

} // namespace
