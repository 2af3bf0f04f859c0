// When the editor must stop without the user (the terminal closed, a signal, the end of its
// input, a failing output), no typed text is lost: every changed window's text is in
// NAME.save, the edited file is untouched, the terminal mode is put back. The built editor
// runs on a real pseudo-terminal or through pipes for these.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/e2e.h"
#include "support/program.h"
#include "support/pty.h"

namespace {

std::string binary() { return editor_binary(); }

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

int mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

const std::string ORIGINAL = "one\ntwo\n";
// Typed: a line break, a UTF-8 word, a character at the end of the next line. KP3 (CHAR, not
// implemented) then puts a message up, which shows that every key before it was handled.
const std::string TYPED = "abc\r" + std::string("caf\xc3\xa9 ") + keys::DOWN + "!";
const std::string EDITED = "abc\ncaf\xc3\xa9 one\ntwo!\n";
const std::string HANDLED = "CHAR not implemented";
const std::string RESET_7BIT = "\x1b>\x1b[4l\x1b[m\x1b[r\x1b[135;1H\r\n";

struct LostRun {
    int status = -1;
    std::string out; // what the terminal received
    std::string err;
    bool mode_restored = false;
};

// The editor on t.txt on a pty of its own: type `keys`, wait for the message that shows
// they were handled, then end it with `how` (0: close the terminal; else that signal).
LostRun lose_terminal(const TempDir& d, const std::string& keys, int how) {
    LostRun r;
    Pty pty;
    int err[2];
    if (!pty.open() || pipe(err) != 0)
        return r;
    termios before{};
    tcgetattr(pty.slave, &before);
    std::string home = "HOME=" + d.file("home");
    pid_t pid = spawn_on_pty(pty, {binary(), "-7", "t.txt"}, d.path(), {home}, err[1]);
    close(err[1]);
    bool started = read_until(pty.master, r.out, "t.txt");
    std::string all = keys + keys::KP3;
    if (started && write(pty.master, all.data(), all.size()) == static_cast<ssize_t>(all.size()))
        read_until(pty.master, r.out, HANDLED);
    EXPECT_NE(r.out.find(HANDLED), std::string::npos) << show_bytes(r.out);
    if (how == 0)
        pty.hang_up();
    else
        kill(pid, how);
    r.err = drain(err[0]);
    close(err[0]);
    r.status = wait_status(pid);
    // What the editor sent on its way out is in the master's buffer by now.
    for (char buf[4096]; pty.master >= 0;) {
        pollfd p{pty.master, POLLIN, 0};
        ssize_t n = poll(&p, 1, 0) > 0 ? read(pty.master, buf, sizeof buf) : 0;
        if (n <= 0)
            break;
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    termios after{};
    r.mode_restored = tcgetattr(pty.slave, &after) == 0 && same_mode(before, after);
    return r;
}

struct LostCase {
    const char* what;
    int how;      // 0: the master side is closed
    int status;   // 128 + the signal
    bool tty;     // the terminal is still there afterwards
};

class LostTerminal : public testing::TestWithParam<LostCase> {};

TEST_P(LostTerminal, LeavesTheEditedTextInNameSaveAndTheFileUntouched) {
    NEED_BINARY();
    const LostCase& c = GetParam();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    ASSERT_EQ(chmod(d.file("t.txt").c_str(), 0640), 0);
    ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);

    LostRun r = lose_terminal(d, TYPED, c.how);

    // A hangup may reach the editor as the signal or as its failing read first.
    if (c.how == 0)
        EXPECT_TRUE(r.status == c.status || r.status == 2) << "status " << r.status;
    else
        EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(d.read("t.txt.save"), EDITED);
    EXPECT_EQ(mode_of(d.file("t.txt.save")), 0640) << "the file's own permission bits";
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
    EXPECT_FALSE(d.exists("t.Bu"));
    EXPECT_EQ(r.err, "t.txt: unsaved text written to t.txt.save\n");
    if (c.tty) {
        EXPECT_TRUE(r.mode_restored) << "echo and line editing are back";
        bool reset = r.out.size() >= RESET_7BIT.size() &&
                     r.out.compare(r.out.size() - RESET_7BIT.size(), std::string::npos,
                                   RESET_7BIT) == 0;
        EXPECT_EQ(reset, c.how != SIGHUP) << show_bytes(r.out.substr(r.out.size() - 40));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LostTerminal,
    testing::Values(LostCase{"terminal closed", 0, 128 + SIGHUP, false},
                    LostCase{"SIGHUP", SIGHUP, 128 + SIGHUP, true},
                    LostCase{"SIGTERM", SIGTERM, 128 + SIGTERM, true},
                    LostCase{"SIGINT", SIGINT, 128 + SIGINT, true},
                    LostCase{"SIGQUIT", SIGQUIT, 128 + SIGQUIT, true}),
    ByName());

TEST(LostTerminal, NothingChangedWritesNoFile) {
    NEED_BINARY();
    for (int how : {0, SIGTERM}) {
        SCOPED_TRACE(how);
        TempDir d;
        d.write("t.txt", ORIGINAL);
        ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);
        // A delete that deletes nothing (at the start of the text) and moving about change
        // no text.
        LostRun r = lose_terminal(d, keys::DEL + keys::DOWN + keys::RIGHT + keys::UP, how);
        EXPECT_FALSE(d.exists("t.txt.save"));
        EXPECT_FALSE(d.exists("home/t.txt.save"));
        EXPECT_EQ(d.read("t.txt"), ORIGINAL);
        if (how == SIGTERM) {
            EXPECT_EQ(r.status, 128 + SIGTERM);
            EXPECT_EQ(r.err, "pliv: SIGTERM came; no text had changed, so no file was written\n");
            EXPECT_TRUE(r.mode_restored);
        }
    }
}

// ---- Through pipes -----------------------------------------------------------------------

TEST(LostInput, EndOfPipedInputWritesEveryChangedWindowOnly) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    d.write("u.txt", "kept\n");
    // u.txt opens last and is current: type there, go to t.txt (GOLD N) and type there too,
    // then the input ends. A third window on v.txt, never changed, writes nothing.
    d.write("v.txt", "v\n");
    d.write("keys", "new " + keys::gold("N") + keys::gold("N") + "x\r");
    CommandRun run = run_command("cd '" + d.path() + "' && '" + binary() +
                                 "' v.txt t.txt u.txt <keys >out 2>err; echo status=$?");
    EXPECT_EQ(run.out, "status=2\n");
    EXPECT_EQ(d.read("u.txt.save"), "new kept\n");
    EXPECT_EQ(d.read("t.txt.save"), "x\none\ntwo\n");
    EXPECT_FALSE(d.exists("v.txt.save"));
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
    EXPECT_EQ(d.read("u.txt"), "kept\n");
    std::string err = d.read("err");
    EXPECT_NE(err.find("u.txt: unsaved text written to u.txt.save\n"), std::string::npos) << err;
    EXPECT_NE(err.find("t.txt: unsaved text written to t.txt.save\n"), std::string::npos) << err;
    EXPECT_EQ(err.size(), 2 * std::string("t.txt: unsaved text written to t.txt.save\n").size());
    // The terminal (here a pipe) is still there: it gets the reset.
    std::string out = d.read("out");
    std::string reset = parse_bytes("<ESC>><CSI>4l<CSI>m<CSI>r<CSI>135;1H<CR><LF>");
    ASSERT_GE(out.size(), reset.size());
    EXPECT_EQ(show_bytes(out.substr(out.size() - reset.size())), show_bytes(reset));
}

TEST(LostInput, EndOfInputWithNothingChangedSaysSo) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    d.write("keys", keys::DOWN);
    CommandRun run = run_command("cd '" + d.path() + "' && '" + binary() +
                                 "' t.txt <keys >out 2>err; echo status=$?");
    EXPECT_EQ(run.out, "status=2\n");
    EXPECT_EQ(d.read("err"),
              "pliv: console input ended; no text had changed, so no file was written\n");
    EXPECT_FALSE(d.exists("t.txt.save"));
}

// Output that can no longer be written (the reader of the editor's output is gone) ends the
// run the same way, at the next key read.
TEST(LostInput, FailingOutputWritesTheChangedText) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    Child c = spawn_piped({binary(), "t.txt"}, {.cwd = d.path()});
    ASSERT_GE(c.pid, 0);
    std::string shown;
    ASSERT_TRUE(read_until(c.out, shown, "t.txt"));
    close(c.out); // nobody reads the output any more
    // The typed character is inserted, its echo fails, the next read ends the run.
    ASSERT_EQ(write(c.in, "z", 1), 1);
    std::string errors = drain(c.err);
    close(c.err);
    int status = wait_status(c.pid);
    close(c.in);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(d.read("t.txt.save"), "zone\ntwo\n");
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
    EXPECT_EQ(errors, "t.txt: unsaved text written to t.txt.save\n");
}

} // namespace
