// The change journal: whatever ends the editor (SIGKILL, a crash, a power cut), the next open
// gives back every change the screen had answered. The built editor runs on a pty of its own
// with a state folder of the test's; a run is killed after key k, started again, answers Y
// and saves, and the file must equal what a clean run of the first k keys saves.
// PLIV_KILL_RUNS=n (scripts/journal-kill-runs) makes the randomised form n runs long.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/harness.h"
#include "support/program.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;

const std::string ORIGINAL = "alpha beta\ngamma delta\n\nepsilon\n";
// COMND with a word it does not know changes nothing and answers on the control row: once
// that answer shows, every key typed before MARK has been handled.
const std::string MARK = keys::gold(keys::KP7) + "zq\r";
const std::string HANDLED = "Unknown command: zq";
const std::string QUESTION = "t.txt has unsaved changes from an earlier run - recover? ";

struct Limits {
    long long file_size = -1; // RLIMIT_FSIZE for the editor, -1: none
};

// The editor on t.txt in `dir`, on a pty of 24 by 80, keeping journals in `state`.
struct EditorRun {
    Pty pty;
    pid_t pid = -1;
    std::string out;

    bool start(const TempDir& dir, const std::string& state, const Limits& limits = {},
               const std::vector<std::string>& more_env = {}) {
        if (!pty.open())
            return false;
        winsize ws{};
        ws.ws_row = 24;
        ws.ws_col = 80;
        ioctl(pty.master, TIOCSWINSZ, &ws);
        std::vector<std::string> env = {"XDG_STATE_HOME=" + state, "LC_ALL=C"};
        env.insert(env.end(), more_env.begin(), more_env.end());
        pid = fork();
        if (pid == 0) {
            setsid();
            int fd = ::open(pty.name.c_str(), O_RDWR);
            if (fd < 0)
                _exit(121);
            ioctl(fd, TIOCSCTTY, 0);
            dup2(fd, 0);
            dup2(fd, 1);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 2);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            unsetenv("PLIV_JOURNAL");
            const long long fsize = limits.file_size;
            become_program({editor_binary(), "-7", "t.txt"},
                           ChildSetup{.cwd = dir.path(), .env = env, .before_exec = [fsize] {
                                          if (fsize >= 0) {
                                              rlimit r{static_cast<rlim_t>(fsize),
                                                       static_cast<rlim_t>(fsize)};
                                              setrlimit(RLIMIT_FSIZE, &r);
                                          }
                                      }});
        }
        return pid > 0 && read_until(pty.master, out, "t.txt");
    }
    void type(const std::string& s) {
        for (std::size_t at = 0; at < s.size();) {
            ssize_t n = write(pty.master, s.data() + at, s.size() - at);
            if (n <= 0)
                return;
            at += static_cast<std::size_t>(n);
        }
    }
    // Wait until `want` has come `times` times.
    bool wait(const std::string& want, int times = 1) {
        for (;;) {
            int seen = 0;
            for (std::size_t at = out.find(want); at != std::string::npos;
                 at = out.find(want, at + 1))
                seen++;
            if (seen >= times)
                return true;
            const std::size_t was = out.size();
            std::string more;
            if (!read_until(pty.master, more, want) && more.empty())
                return false;
            out += more;
            if (out.size() == was)
                return false;
        }
    }
    void resize(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(pty.master, TIOCSWINSZ, &ws);
    }
    int end_by(int sig) {
        kill(pid, sig);
        return wait_status(pid);
    }
    int finish() {
        int st = wait_status(pid);
        return st;
    }
};

// One command's keys; a resize is a key of its own.
struct Key {
    const char* name;
    std::string bytes;
    int rows = 0, cols = 0; // a resize to this size
};

std::vector<Key> key_set() {
    using namespace keys;
    return {
        {"a", "a"}, {"x", "x"}, {"space", " "}, {"e", "e"}, {"RET", "\r"}, {"DEL", DEL},
        {"LEFT", LEFT}, {"RIGHT", RIGHT}, {"UP", UP}, {"DOWN", DOWN},
        {"DELW", KPMINUS}, {"DELC", KPCOMMA}, {"DELL", PF4}, {"UNDL", gold(PF4)},
        {"UNDW", gold(KPMINUS)}, {"UNDC", gold(KPCOMMA)}, {"SELCT", KPPERIOD}, {"CUT", KP6},
        {"PASTE", gold(KP6)}, {"LINE", KP0}, {"WORD", KP1}, {"EOL", KP2}, {"CHGCS", gold(KP1)},
        {"DELEL", gold(KP2)}, {"OPENL", gold(KP0)}, {"TOP", gold(KP5)}, {"BOTOM", gold(KP4)},
        {"UNDO", gold("U")}, {"UNDO2", gold("U")}, {"REDO", gold("R")},
        {"SUBST", gold("S") + "a\rxy\rC\r"}, {"SUBST_E", gold("S") + "e\r\rC\r"},
        {"INCLD", gold("I") + "inc.txt\r"},
        {"paste", "\x1b[200~pa\rst e\x1b[201~"},
        {"DEFIN", ctrl('K') + F7 + "zz" + DEL + F7}, {"playback", F7},
        {"resize", "", 30, 100}, {"resize_back", "", 24, 80},
    };
}

void send(EditorRun& r, const Key& k) {
    if (k.rows)
        r.resize(k.rows, k.cols);
    else
        r.type(k.bytes);
}

void prepare(const TempDir& d) {
    d.write("t.txt", ORIGINAL);
    d.write("inc.txt", "included one\nincluded two\n");
    fs::create_directory(d.file("state"));
}

// The file a clean run of `keys` saves.
std::string clean_run(const std::vector<Key>& keys) {
    TempDir d;
    prepare(d);
    EditorRun r;
    EXPECT_TRUE(r.start(d, d.file("state")));
    for (const Key& k : keys)
        send(r, k);
    r.type(MARK);
    EXPECT_TRUE(r.wait(HANDLED));
    r.type(keys::ctrl('Z'));
    EXPECT_EQ(r.finish(), 0);
    return d.read("t.txt");
}

std::vector<std::string> journals(const std::string& state) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state + "/pliv", ec))
        found.push_back(e.path().string());
    return found;
}

// Start again on the folder a killed run left: answer the question (when one comes) with
// `answer`, then EXIT; the saved file. With `keep_file` the text is written to out.txt and the
// run QUITs instead, so that the file stays the very one the journal names; out.txt then.
// The output in `shown`.
std::string recover(const TempDir& d, bool expect_question, std::string* shown = nullptr,
                    const std::string& answer = "Y", bool keep_file = false) {
    EditorRun r;
    EXPECT_TRUE(r.start(d, d.file("state")));
    // The status line, or the question that comes before it: a text changed and changed back
    // (typed and deleted) is still asked about, and recovering it gives the same text.
    const bool asked = r.out.find("t.txt has unsaved") != std::string::npos;
    if (expect_question) {
        EXPECT_TRUE(asked) << show_bytes(r.out);
    }
    if (asked) {
        EXPECT_TRUE(r.wait("recover? ")) << show_bytes(r.out);
        r.type(answer + "\r");
    }
    r.type(MARK);
    EXPECT_TRUE(r.wait(HANDLED));
    if (shown)
        *shown = r.out;
    if (keep_file) {
        fs::remove(d.file("out.txt"));
        r.type(keys::gold("W") + "out.txt\rC\r" + MARK);
        EXPECT_TRUE(r.wait(HANDLED, 2));
        r.type(keys::gold("Q") + "Y\r");
        EXPECT_EQ(r.finish(), 0);
        return d.read("out.txt");
    }
    r.type(keys::ctrl('Z'));
    EXPECT_EQ(r.finish(), 0);
    return d.read("t.txt");
}

// ---- Killed after key k -----------------------------------------------------------------

struct KillCase {
    unsigned seed;
    int nkeys;
    int signal;
    std::string name;
};

std::vector<KillCase> kill_cases() {
    std::vector<KillCase> cases;
    const char* runs = std::getenv("PLIV_KILL_RUNS");
    const int n = runs ? std::atoi(runs) : 0;
    const int signals[] = {SIGKILL, SIGSEGV, SIGABRT};
    const char* names[] = {"SIGKILL", "SIGSEGV", "SIGABRT"};
    const int total = n > 0 ? n : 9;
    for (int i = 0; i < total; ++i) {
        KillCase c{static_cast<unsigned>(1000 + i), 8 + (i * 7) % 40, signals[i % 3], ""};
        c.name = std::string(names[i % 3]) + "_seed" + std::to_string(c.seed) + "_k" +
                 std::to_string(c.nkeys);
        cases.push_back(c);
    }
    return cases;
}

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledEditor : public testing::TestWithParam<KillCase> {};

TEST_P(KilledEditor, RecoversTheTextOfEveryKeyTheScreenAnswered) {
    NEED_BINARY();
    const KillCase& c = GetParam();
    const std::vector<Key> all = key_set();
    std::mt19937 rng(c.seed);
    std::vector<Key> keys;
    std::string trail;
    for (int i = 0; i < c.nkeys; ++i) {
        keys.push_back(all[rng() % all.size()]);
        trail += std::string(keys.back().name) + " ";
    }
    SCOPED_TRACE(trail);
    const std::string expected = clean_run(keys);

    TempDir d;
    prepare(d);
    {
        EditorRun r;
        ASSERT_TRUE(r.start(d, d.file("state")));
        for (const Key& k : keys)
            send(r, k);
        r.type(MARK);
        ASSERT_TRUE(r.wait(HANDLED));
        EXPECT_EQ(r.end_by(c.signal), 128 + c.signal);
    }
    EXPECT_EQ(d.read("t.txt"), ORIGINAL); // nothing was saved
    const bool changed = expected != ORIGINAL;
    EXPECT_EQ(recover(d, changed), expected);
    // A clean end leaves no journal behind.
    EXPECT_TRUE(journals(d.file("state")).empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledEditor, testing::ValuesIn(kill_cases()),
                         [](const testing::TestParamInfo<KillCase>& i) { return i.param.name; });

// ---- UNDO and REDO of the history's own records -------------------------------------------

// A substitution is undone by writing its texts back at the places it changed, and Lines a
// CUT moved into its buffer stay there until UNDO claims them or the buffer lets them go:
// each way, the journal must hold exactly what UNDO and REDO changed.
struct UndoCase {
    const char* name;
    std::vector<std::string> keys;
};

std::vector<UndoCase> undo_cases() {
    using namespace keys;
    const std::string undo = gold("U"), redo = gold("R");
    const std::string long_b(120, 'q'); // past the line's block: UNDO and REDO make new ones
    const std::string cut2 = gold(KP5) + KPPERIOD + DOWN + DOWN + KP6; // TOP, two lines cut
    return {
        {"subst_undo_redo", {gold("S") + "a\rxy\rC\r", undo, redo}},
        {"subst_grows_past_block", {gold("S") + "a\r" + long_b + "\rC\r", undo, redo, "z"}},
        {"subst_to_nothing_undone", {"w", gold("S") + "e\r\rC\r", undo}},
        {"two_substs_undone_together", {gold("S") + "a\rA\rC\r", gold("S") + "l\rLL\rC\r",
                                        undo, undo, redo}},
        {"cut_undo_redo", {cut2, undo, redo}},
        {"cut_undone_after_typing", {"w", cut2, undo}},
        {"cut_then_cut_again_frees_the_buffer", {cut2, cut2, undo, undo, redo}},
        {"cut_paste_undo", {cut2, gold(KP6), gold(KP6), undo, undo, undo, redo}},
        {"cut_after_subst", {gold("S") + "a\r" + long_b + "\rC\r", cut2, undo, undo, redo}},
    };
}

class UndoJournal : public testing::TestWithParam<UndoCase> {};

TEST_P(UndoJournal, RecoversWhatUndoAndRedoLeft) {
    NEED_BINARY();
    std::vector<Key> keys;
    for (const std::string& k : GetParam().keys)
        keys.push_back({"key", k});
    const std::string expected = clean_run(keys);
    TempDir d;
    prepare(d);
    {
        EditorRun r;
        ASSERT_TRUE(r.start(d, d.file("state")));
        for (const Key& k : keys)
            send(r, k);
        r.type(MARK);
        ASSERT_TRUE(r.wait(HANDLED));
        EXPECT_EQ(r.end_by(SIGKILL), 128 + SIGKILL);
    }
    EXPECT_EQ(recover(d, expected != ORIGINAL), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, UndoJournal, testing::ValuesIn(undo_cases()),
                         [](const testing::TestParamInfo<UndoCase>& i) { return i.param.name; });

// ---- The fixed paths ----------------------------------------------------------------------

// A killed run whose keys are `first` (handled), then `second` (handled); the journal's size
// after each, and the text a clean run of `first` saves.
struct TwoStage {
    std::string journal;
    long long after_first = 0, after_second = 0;
};

TwoStage kill_after_two(const TempDir& d, const std::string& first, const std::string& second,
                        int pause_ms = 0) {
    TwoStage t;
    EditorRun r;
    EXPECT_TRUE(r.start(d, d.file("state")));
    r.type(first + MARK);
    EXPECT_TRUE(r.wait(HANDLED));
    if (pause_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    auto js = journals(d.file("state"));
    EXPECT_EQ(js.size(), 1u);
    if (js.size() != 1)
        return t;
    t.journal = js[0];
    t.after_first = static_cast<long long>(fs::file_size(t.journal));
    r.type(second + MARK);
    EXPECT_TRUE(r.wait(HANDLED, 2));
    t.after_second = static_cast<long long>(fs::file_size(t.journal));
    r.end_by(SIGKILL);
    return t;
}

std::string file_bytes(const std::string& path) {
    TempDir none;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string s;
    if (!f)
        return s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

void put_bytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    chmod(path.c_str(), 0600);
}

TEST(Journal, IsKeptUnderTheStateFolderPrivatelyAndGoesAtACleanEnd) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    EditorRun r;
    ASSERT_TRUE(r.start(d, d.file("state")));
    // The header is there before any change.
    auto js = journals(d.file("state"));
    ASSERT_EQ(js.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat((d.file("state") + "/pliv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(js[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file_bytes(js[0]).rfind("pliv journal 1\npath ", 0), 0u);
    // Nothing beside the user's file.
    r.type("abc" + MARK);
    ASSERT_TRUE(r.wait(HANDLED));
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 3);
    r.type(keys::gold("Q") + "Y\r");
    EXPECT_EQ(r.finish(), 0);
    EXPECT_TRUE(journals(d.file("state")).empty());
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
}

TEST(Journal, ATypedCharacterCostsAFewBytes) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    TwoStage t = kill_after_two(d, "q", std::string(50, 'w'));
    const double per = static_cast<double>(t.after_second - t.after_first) / 50;
    EXPECT_LE(per, 64.0);
    EXPECT_GT(per, 0.0);
}

// The Lines a CUT leaves in its buffer are counted out of the text like any others: the
// journal records the cut and its UNDO as splices, never the whole text.
TEST(Journal, ACutOfLinesAndItsUndoCostAFewBytesInALargeText) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "line " + std::to_string(i) + " of a text too long to be written again\n";
    d.write("t.txt", big);
    const std::string cut2 = keys::gold(keys::KP5) + keys::KPPERIOD + keys::DOWN + keys::DOWN +
                             keys::KP6;
    TwoStage t = kill_after_two(d, "q", cut2 + keys::gold("U") + keys::gold("R"));
    EXPECT_GT(t.after_second, t.after_first);
    EXPECT_LE(t.after_second - t.after_first, 2000);
}

TEST(Journal, AnsweringNoKeepsTheJournalForTheNextOpenUntilASave) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    kill_after_two(d, "one ", "two ");
    const std::string edited = "one two " + ORIGINAL;
    EXPECT_EQ(recover(d, true, nullptr, "N"), ORIGINAL); // EXIT saves nothing: unchanged
    // Asked again; this time taken.
    EXPECT_EQ(recover(d, true), edited);
    EXPECT_TRUE(journals(d.file("state")).empty());
}

TEST(Journal, APowerCutRecoversTheTextOfTheLastFlush) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    // A pause of more than a second flushes the journal; what is written after it and lost
    // with the power cut is cut off.
    TwoStage t = kill_after_two(d, "kept ", "lost ", 1600);
    std::string bytes = file_bytes(t.journal);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(t.after_first));
    put_bytes(t.journal, bytes.substr(0, static_cast<std::size_t>(t.after_first)));
    EXPECT_EQ(recover(d, true), "kept " + ORIGINAL);
}

TEST(Journal, ACutOrDamagedLastCommandIsDroppedAndTheRestRecovered) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    // The second stage is one command (a paste), so one commit.
    TwoStage t = kill_after_two(d, "first", "\x1b[200~ second\x1b[201~");
    const std::string bytes = file_bytes(t.journal);
    ASSERT_GT(t.after_second, t.after_first);
    for (long long at = t.after_first; at <= t.after_second; ++at) {
        for (int flip = 0; flip < 2; ++flip) {
            if (flip && at == t.after_second)
                continue;
            SCOPED_TRACE((flip ? "flipped byte " : "cut at ") + std::to_string(at));
            std::string damaged = bytes;
            if (flip)
                damaged[static_cast<std::size_t>(at)] ^= 0x20;
            else
                damaged.resize(static_cast<std::size_t>(at));
            put_bytes(t.journal, damaged);
            std::string shown;
            const bool whole = !flip && at == t.after_second;
            EXPECT_EQ(recover(d, true, &shown, "Y", true),
                      (whole ? "first second" : "first") + ORIGINAL);
            EXPECT_EQ(shown.find("damaged changes at the end of its journal dropped") !=
                          std::string::npos,
                      !whole && (flip || at > t.after_first));
        }
    }
    EXPECT_EQ(d.read("t.txt"), ORIGINAL);
}

// What another program or user put where a journal goes is read by no one and named.
struct Foreign {
    const char* name;
    void (*make)(const std::string& path, const std::string& bytes);
    const char* why;
};

const Foreign foreign_cases[] = {
    {"symlink",
     [](const std::string& p, const std::string& b) {
         // The journal itself, out of the folder, and a link to it in its place.
         const std::string real = fs::path(p).parent_path().parent_path().parent_path() / "real";
         put_bytes(real, b);
         ASSERT_EQ(symlink(real.c_str(), p.c_str()), 0);
     },
     "it is a symbolic link"},
    {"fifo", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "it is no plain file"},
    {"other_user",
     [](const std::string& p, const std::string& b) {
         put_bytes(p, b);
         if (chown(p.c_str(), 4242, 4242) != 0)
             return;
     },
     "it belongs to another user"},
    {"no_journal", [](const std::string& p, const std::string&) { put_bytes(p, "hello\n"); },
     "it is no journal"},
    {"later_version",
     [](const std::string& p, const std::string&) { put_bytes(p, "pliv journal 9\nanything"); },
     "it was written by a later version"},
};

void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class ForeignJournal : public testing::TestWithParam<Foreign> {};

TEST_P(ForeignJournal, IsLeftAloneWithAMessage) {
    NEED_BINARY();
    const Foreign& c = GetParam();
    if (std::string(c.name) == "other_user" && geteuid() != 0)
        GTEST_SKIP() << "making another user's file needs the superuser";
    TempDir d;
    prepare(d);
    TwoStage t = kill_after_two(d, "lost? ", "no ");
    const std::string bytes = file_bytes(t.journal);
    fs::remove(t.journal);
    c.make(t.journal, bytes);
    std::string shown;
    EXPECT_EQ(recover(d, false, &shown), ORIGINAL);
    EXPECT_NE(shown.find(c.why), std::string::npos) << show_bytes(shown);
    EXPECT_NE(shown.find("left alone"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignJournal, testing::ValuesIn(foreign_cases),
                         [](const testing::TestParamInfo<Foreign>& i) { return i.param.name; });

TEST(Journal, AFolderThatCannotBeMadeOrAFullDiskIsSaidOnceAndEditingGoesOn) {
    NEED_BINARY();
    {
        TempDir d;
        prepare(d);
        d.write("state/pliv", "a file where the folder goes");
        EditorRun r;
        ASSERT_TRUE(r.start(d, d.file("state")));
        ASSERT_TRUE(r.wait("Changes to t.txt are not journalled: its folder is no folder"));
        r.type("ok " + keys::ctrl('Z'));
        EXPECT_EQ(r.finish(), 0);
        EXPECT_EQ(d.read("t.txt"), "ok " + ORIGINAL);
    }
    {
        // A size limit lets the header and the first changes through, and the file's own
        // save, but not thirty typed characters' records.
        TempDir d;
        prepare(d);
        EditorRun r;
        ASSERT_TRUE(r.start(d, d.file("state"), Limits{.file_size = 420}));
        const std::string typed(30, 'o');
        r.type(typed);
        ASSERT_TRUE(r.wait("Changes to t.txt are not journalled: File too large"));
        r.type(keys::ctrl('Z'));
        EXPECT_EQ(r.finish(), 0);
        EXPECT_EQ(d.read("t.txt"), typed + ORIGINAL);
    }
}

TEST(Journal, ASecondEditorIsToldTheFileIsBeingEdited) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    EditorRun first;
    ASSERT_TRUE(first.start(d, d.file("state")));
    EditorRun second;
    ASSERT_TRUE(second.start(d, d.file("state")));
    EXPECT_TRUE(second.wait("t.txt is also being edited by pliv process " +
                            std::to_string(first.pid)));
    second.type(keys::gold("Q") + "Y\r");
    first.type(keys::gold("Q") + "Y\r");
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(journals(d.file("state")).empty());
}

TEST(Journal, TurnedOffForARunByTheEnvironment) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    EditorRun r;
    ASSERT_TRUE(r.start(d, d.file("state"), {}, {"PLIV_JOURNAL=off"}));
    r.type("x" + MARK);
    ASSERT_TRUE(r.wait(HANDLED));
    EXPECT_TRUE(journals(d.file("state")).empty());
    r.end_by(SIGKILL);
}

TEST(Journal, TheFileChangedSinceGoesToAnEmergencyFile) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    kill_after_two(d, "mine ", "too ");
    d.write("t.txt", "someone else's\n");
    EditorRun r;
    ASSERT_TRUE(r.start(d, d.file("state")));
    ASSERT_TRUE(r.wait("t.txt changed on disk - write its unsaved changes to t.txt.save? "));
    r.type("Y\r" + MARK);
    ASSERT_TRUE(r.wait(HANDLED));
    r.type(keys::ctrl('Z'));
    EXPECT_EQ(r.finish(), 0);
    EXPECT_EQ(d.read("t.txt"), "someone else's\n");
    EXPECT_EQ(d.read("t.txt.save"), "mine too " + ORIGINAL);
}

TEST(Journal, SeveralWindowsOfTheFileRecoverTheFirstAndRescueTheOthers) {
    NEED_BINARY();
    TempDir d;
    prepare(d);
    {
        EditorRun r;
        ASSERT_TRUE(r.start(d, d.file("state")));
        // Window one, then a second window of the same file (OPENW), each changed.
        r.type("one " + keys::gold("O") + "t.txt\r" + "two " + MARK);
        ASSERT_TRUE(r.wait(HANDLED));
        EXPECT_EQ(journals(d.file("state")).size(), 2u);
        r.end_by(SIGKILL);
    }
    std::string shown;
    EXPECT_EQ(recover(d, true, &shown), "one " + ORIGINAL);
    EXPECT_NE(shown.find("t.txt: unsaved text of an earlier run written to t.txt.save"),
              std::string::npos)
        << show_bytes(shown);
    EXPECT_EQ(d.read("t.txt.save"), "two " + ORIGINAL);
    EXPECT_TRUE(journals(d.file("state")).empty());
}

// An editor that has ended but whose parent has not reaped it yet (a zombie still takes a
// signal) edits nothing: its journal is an ended run's, offered for recovery, and no "also
// being edited" is said of it.
TEST(JournalOwner, AnEndedProcessNotYetReapedIsNoLongerAlive) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0); // ended, kept
    EXPECT_FALSE(process_alive(pid));
    EXPECT_TRUE(process_alive(getpid()));
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
}

} // namespace
