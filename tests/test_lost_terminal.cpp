// When the editor must stop without the user (the terminal closed, a signal, the end of its
// input, a failing output), no typed text is lost: every changed window's text is in
// NAME.save, the edited file is untouched, the terminal mode is put back. The built editor
// runs on a real pseudo-terminal or through pipes for these.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/driver.h"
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
// Typed: a line break, a UTF-8 word, a character at the end of the next line. KP6 (CUT, with no
// select range) then puts a message up, which shows that every key before it was handled.
const std::string TYPED = "abc\r" + std::string("caf\xc3\xa9 ") + keys::DOWN + "!";
const std::string EDITED = "abc\ncaf\xc3\xa9 one\ntwo!\n";
const std::string HANDLED = "Select not active";
// The size is free in these runs: the reset ends on the normal screen again.
const std::string RESET_7BIT =
    "\x1b>\x1b[?2004l\x1b[<u\x1b[?1035r\x1b[?1061r\x1b[4l\x1b[m\x1b[r\x1b[135;1H\r\n\x1b[?1049l";

struct LostRun {
    int status = -1;
    std::string out; // what the terminal received
    std::string err;
    bool mode_restored = false;
};

// Whether the child ended within `seconds`, without reaping it.
bool ends_within(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; i++) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The editor on t.txt on a pty of its own: type `keys`, wait for the message that shows
// they were handled, then end it with `how` (0: close the terminal; else that signal).
// With `then`: those keys are typed after the message, and the end comes `pause` later
// while nobody reads the terminal; `ended_in_time` tells whether the editor ended within 5 s
// of it, still unread.
struct Then {
    std::string keys;
    int pause_ms = 0;
};

LostRun lose_terminal(const TempDir& d, const std::string& keys, int how, const Then& then = {},
                      bool* ended_in_time = nullptr, const std::string& more_env = "") {
    LostRun r;
    Pty pty;
    int err[2];
    if (!pty.open() || pipe(err) != 0)
        return r;
    termios before{};
    tcgetattr(pty.slave, &before);
    std::string home = "HOME=" + d.file("home");
    std::vector<std::string> env = {home};
    if (!more_env.empty())
        env.push_back(more_env);
    pid_t pid = spawn_on_pty(pty, {binary(), "-7", "t.txt"}, d.path(), env, err[1]);
    close(err[1]);
    bool started = read_until(pty.master, r.out, "t.txt");
    std::string all = keys + keys::KP6;
    if (started && write(pty.master, all.data(), all.size()) == static_cast<ssize_t>(all.size()))
        read_until(pty.master, r.out, HANDLED);
    EXPECT_NE(r.out.find(HANDLED), std::string::npos) << show_bytes(r.out);
    if (!then.keys.empty()) {
        // Few enough bytes for the terminal's input buffer: the editor may stop reading them.
        EXPECT_EQ(write(pty.master, then.keys.data(), then.keys.size()),
                  static_cast<ssize_t>(then.keys.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(then.pause_ms));
    }
    if (how == 0)
        pty.hang_up();
    else
        kill(pid, how);
    if (ended_in_time) {
        *ended_in_time = ends_within(pid, 5);
        if (!*ended_in_time)
            kill(pid, SIGKILL); // the output it holds would keep it for ever
    }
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
        // A hangup with the terminal still there resets it too.
        EXPECT_TRUE(reset) << show_bytes(r.out.substr(r.out.size() - 40));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LostTerminal,
    testing::Values(LostCase{"terminal closed", 0, 128 + SIGHUP, false},
                    LostCase{"SIGHUP", SIGHUP, 128 + SIGHUP, true},
                    LostCase{"SIGTERM", SIGTERM, 128 + SIGTERM, true},
                    LostCase{"SIGINT", SIGINT, 128 + SIGINT, true},
                    LostCase{"SIGQUIT", SIGQUIT, 128 + SIGQUIT, true},
                    // Those whose default action would end the editor unasked.
                    LostCase{"SIGUSR1", SIGUSR1, 128 + SIGUSR1, true},
                    LostCase{"SIGUSR2", SIGUSR2, 128 + SIGUSR2, true},
                    LostCase{"SIGALRM", SIGALRM, 128 + SIGALRM, true},
                    LostCase{"SIGVTALRM", SIGVTALRM, 128 + SIGVTALRM, true},
                    LostCase{"SIGPROF", SIGPROF, 128 + SIGPROF, true},
                    LostCase{"SIGXCPU", SIGXCPU, 128 + SIGXCPU, true},
                    LostCase{"SIGPWR", SIGPWR, 128 + SIGPWR, true}),
    ByName());

// A fatal signal leaves the terminal usable: the whole reset string, as the normal way out
// sends it (the last bytes the terminal gets, back on the normal screen), and the console mode restored; the text is
// rescued as for a hangup, standard error says where, and the editor dies by that signal.
class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, ResetsTheTerminalRescuesTheTextAndDiesByIt) {
    NEED_BINARY();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);
    rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0); // the editor inherits it
    // Without a change journal the text goes to the emergency file.
    LostRun r = lose_terminal(d, TYPED, GetParam(), {}, nullptr, "PLIV_JOURNAL=off");
    EXPECT_EQ(r.status, 128 + GetParam());
    EXPECT_TRUE(r.mode_restored) << "echo and line editing are back";
    ASSERT_GE(r.out.size(), RESET_7BIT.size());
    EXPECT_EQ(show_bytes(r.out.substr(r.out.size() - RESET_7BIT.size())), show_bytes(RESET_7BIT));
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
    EXPECT_EQ(d.read("t.txt.save"), EDITED);
    EXPECT_EQ(r.err, "t.txt: unsaved text written to t.txt.save\n");
    // With one, the changes are in the journal already: the next open offers them back.
    TempDir j;
    j.write("t.txt", ORIGINAL);
    ASSERT_EQ(mkdir(j.file("home").c_str(), 0700), 0);
    LostRun kept = lose_terminal(j, TYPED, GetParam(), {}, nullptr,
                                 "XDG_STATE_HOME=" + j.file("home"));
    EXPECT_EQ(kept.status, 128 + GetParam());
    EXPECT_TRUE(kept.mode_restored);
    EXPECT_FALSE(j.exists("t.txt.save"));
    EXPECT_EQ(kept.err, "t.txt: unsaved changes kept in its journal; open it again to recover them\n");
    EXPECT_TRUE(j.exists("home/pliv"));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, testing::Values(SIGSEGV, SIGBUS, SIGABRT, SIGFPE),
                         [](const testing::TestParamInfo<int>& p) {
                             return std::string(sigabbrev_np(p.param));
                         });

TEST(LostTerminal, NothingChangedWritesNoFile) {
    NEED_BINARY();
    rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0); // the editor inherits it
    for (int how : {0, SIGTERM, SIGUSR1, SIGSEGV}) {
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
        if (how != 0) {
            EXPECT_EQ(r.status, 128 + how);
            EXPECT_EQ(r.err, "pliv: " + std::string(sigabbrev_np(how)).insert(0, "SIG") +
                                 " came; no text had changed, so no file was written\n");
            EXPECT_TRUE(r.mode_restored);
        }
    }
}

// A key definition typed out: Ctrl-K, the key, its keys, the key again.
std::string define(const std::string& key, const std::string& keys) {
    return keys::ctrl('K') + key + keys + key;
}

// A playback reads no key for as long as it runs: each signal that ends a run ends a long
// one in the middle too, with the text typed so far rescued. Ctrl-E plays back 600,000
// typed characters on one line (Ctrl-A is 100 of them, Ctrl-B 50 times Ctrl-A, Ctrl-E 120
// times Ctrl-B), which takes the editor several seconds.
class LongPlayback : public testing::TestWithParam<int> {};

TEST_P(LongPlayback, EndsOnTheSignalWithTheTextTypedSoFar) {
    NEED_BINARY();
    const int sig = GetParam();
    TempDir d;
    d.write("t.txt", ORIGINAL);
    ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);
    const std::string a = keys::ctrl('A'), b = keys::ctrl('B'), e = keys::ctrl('E');
    std::string definitions = define(a, std::string(100, 'x'));
    definitions += define(b, edit_test::rep(a, 50)) + define(e, edit_test::rep(b, 120));
    const int typed = 100 * 50 * 120;
    bool ended = false;
    LostRun r = lose_terminal(d, definitions, sig, Then{e, 300}, &ended);
    EXPECT_TRUE(ended) << "still running 5 s after the signal";
    EXPECT_EQ(r.status, 128 + sig);
    std::string saved = d.read("t.txt.save");
    std::size_t xs = saved.find_first_not_of('x');
    EXPECT_GT(xs, 0u) << "the playback had begun";
    EXPECT_LT(xs, static_cast<std::size_t>(typed)) << "the playback ran to its end";
    EXPECT_EQ(saved.substr(xs == std::string::npos ? saved.size() : xs), ORIGINAL);
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
    EXPECT_TRUE(r.mode_restored);
}

INSTANTIATE_TEST_SUITE_P(Signals, LongPlayback, testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& p) {
                             return p.param == SIGHUP    ? "SIGHUP"
                                    : p.param == SIGTERM ? "SIGTERM"
                                    : p.param == SIGINT  ? "SIGINT"
                                                         : "SIGQUIT";
                         });

// The terminal stops reading (a frozen link) while the editor has a long redraw to send: the
// write blocks. A SIGTERM ends it anyway, the text is rescued and the editor ends while the
// terminal is still not read; the reset it could not send is given up.
TEST(LostTerminal, SignalEndsAWriteTheTerminalDoesNotTake) {
    NEED_BINARY();
    TempDir d;
    std::string many;
    for (int i = 0; i < 3000; i++)
        many += std::string(70, static_cast<char>('a' + i % 26)) + "\n";
    d.write("t.txt", many);
    ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);
    // The typed "!" changes the text; then 120 screens of 70-column lines, far more than a
    // terminal buffers.
    std::string pages;
    for (int i = 0; i < 120; i++)
        pages += keys::NEXT;
    bool ended = false;
    LostRun r = lose_terminal(d, "!", SIGTERM, Then{pages, 1000}, &ended);
    EXPECT_TRUE(ended) << "the signal waited for the terminal to read";
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(d.read("t.txt.save"), "!" + many);
    EXPECT_EQ(d.read("t.txt"), many);
    EXPECT_EQ(r.err, "t.txt: unsaved text written to t.txt.save\n");
    EXPECT_TRUE(r.mode_restored);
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
    // The terminal (here a pipe) is still there: it gets the reset, back on the normal screen
    // before the lines on standard error.
    std::string out = d.read("out");
    std::string reset = parse_bytes(
        "<ESC>><CSI>?2004l<CSI><u<CSI>?1035r<CSI>?1061r<CSI>4l<CSI>m<CSI>r<CSI>135;1H<CR><LF><CSI>?1049l");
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

namespace {

// ---- Told about the emergency file -----------------------------------------------------------

// Opening a file beside which its emergency file lies, newer than the file, says so on the
// control row; the file itself is read as always. An older emergency file, or none, says
// nothing.
struct NoticeCase {
    const char* name;
    bool file;       // t.txt exists
    int save_age;    // seconds t.txt.save is older than t.txt (negative: newer); 0: no .save
    bool told;
};

class EmergencyNotice : public testing::TestWithParam<NoticeCase> {};

// Gives `path` the time of `seconds` ago. A file written just before the editor runs can
// carry the same time as the emergency file the run writes: file times move in ticks of a
// few milliseconds.
void set_age(const std::string& path, int seconds) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct timeval times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

TEST_P(EmergencyNotice, OpeningTheFileSaysWhetherUnsavedTextWaits) {
    const NoticeCase& c = GetParam();
    TempDir d;
    if (c.file)
        d.write("t.txt", ORIGINAL);
    if (c.save_age != 0) {
        d.write("t.txt.save", "rescued\n");
        if (c.file) {
            set_age(d.file("t.txt.save"), 100 + c.save_age);
            set_age(d.file("t.txt"), 100);
        }
    }
    const std::string name = d.file("t.txt");
    Session s;
    s.keys(std::string(c.file ? "" : "y\r") + keys::gold("Q") + "y\r"); // a missing file is asked about

    EXPECT_EQ(s.run({"-w399", name}), 0);
    VtScreen vt(24, 399);
    vt.feed(s.output.substr(0, s.output.find("Really quit?")));
    const std::string notice = name + ".save holds unsaved text from an earlier run";
    EXPECT_EQ(s.output.find(notice) != std::string::npos, c.told) << show_bytes(s.output);
    if (c.file) {
        EXPECT_NE(vt.row(0).find("one"), std::string::npos) << "the file's own text is shown";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, EmergencyNotice,
    testing::Values(NoticeCase{"newer", true, -10, true}, NoticeCase{"older", true, 10, false},
                    NoticeCase{"none", true, 0, false},
                    NoticeCase{"only_the_emergency_file", false, -10, true}),
    ByName());

// A name of 255 bytes leaves no room for ".save": the emergency file gets a shortened name,
// starting with the file's, that the standard error line gives; opening the file again
// tells of it.
TEST(LostInput, AFileNameTooLongForSaveGetsAShortenedEmergencyName) {
    NEED_BINARY();
    TempDir d;
    const std::string name(255, 'n');
    d.write(name, ORIGINAL);
    set_age(d.file(name), 100); // the emergency file is newer whatever the clock's tick
    d.write("keys", "new ");
    CommandRun run = run_command("cd '" + d.path() + "' && '" + binary() + "' " + name +
                                 " <keys >out 2>err; echo status=$?");
    EXPECT_EQ(run.out, "status=2\n");
    const std::string err = d.read("err");
    const std::string prefix = name + ": unsaved text written to ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::string where = err.substr(prefix.size(), err.size() - prefix.size() - 1);
    EXPECT_LE(where.size(), 255u);
    EXPECT_EQ(where.rfind(name.substr(0, 200), 0), 0u) << where;
    EXPECT_EQ(where.substr(where.size() - 5), ".save");
    EXPECT_EQ(d.read(where), "new one\ntwo\n");
    EXPECT_EQ(d.read(name), ORIGINAL);

    Session s;
    s.keys(keys::gold("Q") + "y\r");
    EXPECT_EQ(s.run({"-w399", d.file(name)}), 0);
    EXPECT_NE(s.output.find(d.file(where) + " holds unsaved text from an earlier run"),
              std::string::npos);
}

// A long UTF-8 name is shortened on a character boundary: 83 three-byte characters and
// ".txt" leave room for 78 of them before the tag, never 78 and two bytes of the next.
TEST(LostInput, AShortenedEmergencyNameCutsNoCharacterInTwo) {
    NEED_BINARY();
    TempDir d;
    std::string name;
    for (int i = 0; i < 83; i++)
        name += "\xe4\xb8\xad";
    name += ".txt";
    d.write(name, ORIGINAL);
    d.write("keys", "new ");
    CommandRun run = run_command("cd '" + d.path() + "' && LC_ALL=C.UTF-8 '" + binary() + "' " +
                                 name + " <keys >out 2>err; echo status=$?");
    EXPECT_EQ(run.out, "status=2\n");
    const std::string err = d.read("err");
    const std::string prefix = name + ": unsaved text written to ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::string where = err.substr(prefix.size(), err.size() - prefix.size() - 1);
    ASSERT_EQ(where.size(), 78 * 3 + 9 + 5u) << where;
    EXPECT_EQ(where.substr(0, 78 * 3), name.substr(0, 78 * 3));
    EXPECT_EQ(where[78 * 3], '~');
    EXPECT_EQ(where.substr(where.size() - 5), ".save");
    EXPECT_EQ(d.read(where), "new one\ntwo\n");
}

} // namespace
