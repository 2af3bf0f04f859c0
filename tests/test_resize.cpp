// The screen's size: taken from the terminal at start-up unless -p or -w fixes it, and
// followed when the terminal's size changes. The in-process runs give the sizes through the
// console seams; the runs of the built editor on a pseudo-terminal change its size with
// TIOCSWINSZ, which sends SIGWINCH.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/control.h"
#include "support/e2e.h"
#include "support/pty.h"
#include "window/record.h"

namespace {

// ---- The size at start-up ---------------------------------------------------------------

struct StartCase {
    const char* what;
    std::vector<std::string> args;
    ConsoleSize console; // what the terminal reports
    ConsoleSize environment;
    int rows, cols;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartSize : public testing::TestWithParam<StartCase> {};

TEST_P(StartSize, FollowsTheRules) {
    const StartCase& c = GetParam();
    TempDir dir;
    dir.write("a.txt", "text\n");
    std::vector<std::string> args = c.args;
    args.push_back(dir.file("a.txt"));
    Session s;
    size_set_sources([&] { return c.console; }, [&] { return c.environment; });
    s.keys(key_bytes("<F6> \"y\" <RET>")); // QUIT
    ASSERT_EQ(s.run(args), 0);
    EXPECT_EQ(scrrows, c.rows) << c.what;
    EXPECT_EQ(scrcols, c.cols) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Resize, StartSize,
    testing::Values(
        StartCase{"the terminal's size", {}, {40, 120}, {}, 40, 120},
        StartCase{"the terminal before LINES and COLUMNS", {}, {40, 120}, {48, 132}, 40, 120},
        StartCase{"LINES and COLUMNS when the terminal tells nothing", {}, {}, {48, 132}, 48, 132},
        StartCase{"only LINES set", {}, {}, {48, 0}, 48, 80},
        StartCase{"nothing known", {}, {}, {}, 24, 80},
        StartCase{"too small a terminal", {}, {5, 20}, {}, 8, 40},
        StartCase{"too large a terminal", {}, {2000, 1000}, {}, 999, 399},
        StartCase{"too small by the variables", {}, {}, {3, 10}, 8, 40},
        StartCase{"-p fixes the rows only", {"-p30"}, {40, 120}, {}, 30, 120},
        StartCase{"-w fixes the columns only", {"-w100"}, {40, 120}, {}, 40, 100},
        StartCase{"-p24 -w80 as ever", {"-p24", "-w80"}, {40, 120}, {48, 132}, 24, 80}),
    ByName());

struct EnvCase {
    const char* lines;
    const char* columns;
    ConsoleSize want;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << "LINES=" << (c.lines ? c.lines : "(unset)") << " COLUMNS="
        << (c.columns ? c.columns : "(unset)");
}

class EnvironmentSize : public testing::TestWithParam<EnvCase> {
  protected:
    void SetUp() override {
        for (const char* name : {"LINES", "COLUMNS"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
        size_set_sources(nullptr, nullptr);
    }
    void TearDown() override {
        unsetenv("LINES");
        unsetenv("COLUMNS");
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        clean_globals();
    }
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_P(EnvironmentSize, OnlyDecimalNumbersCount) {
    const EnvCase& c = GetParam();
    unsetenv("LINES");
    unsetenv("COLUMNS");
    if (c.lines)
        setenv("LINES", c.lines, 1);
    if (c.columns)
        setenv("COLUMNS", c.columns, 1);
    ConsoleSize got = environment_size();
    EXPECT_EQ(got.rows, c.want.rows);
    EXPECT_EQ(got.cols, c.want.cols);
}

INSTANTIATE_TEST_SUITE_P(Resize, EnvironmentSize,
                         testing::Values(EnvCase{"48", "132", {48, 132}},
                                         EnvCase{nullptr, nullptr, {0, 0}},
                                         EnvCase{"", "", {0, 0}},
                                         EnvCase{"4 8", "13x", {0, 0}},
                                         EnvCase{"-30", "+100", {0, 0}},
                                         EnvCase{"0", "007", {0, 7}}),
                         [](const testing::TestParamInfo<EnvCase>& p) {
                             auto value = [](const char* v) {
                                 std::string s = !v ? "unset" : !*v ? "empty" : "";
                                 for (; v && *v; v++)
                                     s += *v == '-' ? "minus" : *v == '+' ? "plus"
                                                                          : std::string(1, *v);
                                 return s;
                             };
                             return compact_name("LINES " + value(p.param.lines) + " COLUMNS " +
                                                 value(p.param.columns));
                         });

// ---- Following a change of size ---------------------------------------------------------

std::string long_file() {
    std::string t;
    for (int i = 1; i <= 120; i++)
        t += "line " + std::to_string(i) + (i % 7 == 0 ? std::string(150, '=') : "") + "\n";
    return t;
}

// A run in a folder of its own holding `files`, the names relative to it, so that two runs
// show the same status lines and neither sees what the other saved.
ScriptRun run_in(const std::vector<std::pair<std::string, std::string>>& files,
                 const std::vector<std::string>& args, const std::string& script,
                 ConsoleSize console = {}) {
    TempDir dir;
    for (const auto& [name, text] : files)
        dir.write(name, text);
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ScriptRun r = run_script(args, script, console);
    std::filesystem::current_path(here);
    return r;
}

struct Moment {
    const char* what;
    const char* before; // the keys that lead to the moment
    const char* after;  // keys that finish what was begun
};

struct Sized {
    Moment moment;
    ConsoleSize size;
};

void PrintTo(const Sized& s, std::ostream* os) {
    *os << s.moment.what << ", to " << s.size.rows << "x" << s.size.cols;
}

class ResizeAt : public testing::TestWithParam<Sized> {};

// The screen after the change equals the screen of a fresh start at the new size in the same
// state, and what was begun ends the same way.
TEST_P(ResizeAt, EqualsAFreshStart) {
    const Sized& p = GetParam();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", long_file()}, {"b.txt", "the second window\n"}};
    const std::vector<std::string> args = {"b.txt", "a.txt"};
    const std::string size =
        std::to_string(p.size.rows) + "x" + std::to_string(p.size.cols);
    const std::string tail = std::string(" <SCREEN> ") + p.moment.after + " <SCREEN> <C-Z>";
    ScriptRun resized =
        run_in(files, args, std::string(p.moment.before) + " <RESIZE " + size + ">" + tail);
    ScriptRun fresh = run_in(files, args, std::string(p.moment.before) + tail, p.size);
    ASSERT_EQ(resized.oracle, "") << p.moment.what;
    ASSERT_EQ(fresh.oracle, "") << p.moment.what;
    ASSERT_EQ(resized.at.size(), 2u);
    ASSERT_EQ(fresh.at.size(), 2u);
    EXPECT_EQ(resized.at[0], fresh.at[0]) << p.moment.what << " at " << size;
    EXPECT_EQ(resized.at[1], fresh.at[1]) << p.moment.what << " at " << size << ", afterwards";
    EXPECT_EQ(resized.status, 0);
}

const Moment moments[] = {
    {"idle", "<DOWN>*3 <RIGHT>*2", "\"x\""},
    {"after a message", "<DOWN>*2 <KP6>", "<DOWN>"}, // CUT: "Select not active"
    {"in the FIND prompt", "<DOWN>*3 <GOLD> <PF3> \"line 1\"", "\"2\" <RET>"},
    {"in a yes/no question", "<DOWN> <F6> \"ma\"", "<DEL> <DEL> \"n\" <RET>"},
    {"recording a key definition", "<DOWN> <C-K> <F7> <DOWN> \"q\"", "<F7> <F7>"},
    {"with a select range", "<KP.> <DOWN>*4 <RIGHT>", "<KP6>"},
};

std::vector<Sized> sized_moments() {
    std::vector<Sized> all;
    for (const Moment& m : moments)
        for (ConsoleSize s : {ConsoleSize{30, 100}, ConsoleSize{60, 200}, ConsoleSize{12, 40}})
            all.push_back({m, s});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Resize, ResizeAt, testing::ValuesIn(sized_moments()),
                         [](const testing::TestParamInfo<Sized>& p) {
                             return compact_name(std::string(p.param.moment.what) + " to " +
                                                 std::to_string(p.param.size.rows) + "x" +
                                                 std::to_string(p.param.size.cols));
                         });

// Rows of the screen as the oracle's emulator shows them at each <SCREEN>.
ScriptRun run_on(const std::vector<std::string>& args, const std::string& script) {
    ScriptRun r = run_script(args, script);
    EXPECT_EQ(r.oracle, "");
    return r;
}

TEST(Resize, KeepsTheTopLineWhileTheCursorLineFits) {
    TempDir dir;
    dir.write("a.txt", long_file());
    // 40 DOWNs scroll the 23-row window: "line 41" is the cursor line near its bottom.
    // F8 does nothing: it parts the screens taken before and after a change of size.
    ScriptRun r = run_on({dir.file("a.txt")},
                         "<DOWN>*40 <SCREEN> <F8> <RESIZE 40x90> <SCREEN> <F8> <RESIZE 10x90> <SCREEN>"
                         " <C-Z>");
    ASSERT_EQ(r.at.size(), 3u);
    const std::string top = r.at[0][0];
    ASSERT_NE(top, "line 1");
    EXPECT_EQ(r.at[1][0], top) << "grown: the top line stays";
    // Shrunk to 9 text rows the cursor line no longer fits under that top line: it goes to
    // the lower scroll margin (row 6 of rows 0 to 8).
    EXPECT_EQ(r.at[2][6], "line 41");
}

TEST(Resize, TheFirstByteOfACharacterBeingTypedIsShownOnce) {
    Utf8Locale utf8;
    TempDir dir;
    dir.write("a.txt", "bB\n");
    // The lead byte of a two-byte character waits for the rest when the size changes; the
    // command after it shows what stands in the text, once.
    ScriptRun r = run_on({"-7", dir.file("a.txt")},
                         "\"\\xc8\" <RESIZE 30x100> <SCREEN> <RIGHT> <SCREEN> <C-Z>");
    ASSERT_EQ(r.at.size(), 2u);
    EXPECT_EQ(r.at[1][0], "<C8>bB");
    EXPECT_EQ(dir.read("a.txt"), "\xc8" "bB\n");
}

TEST(Resize, TheCurrentWindowComesFirst) {
    TempDir dir;
    dir.write("a.txt", long_file());
    dir.write("b.txt", "the second window\n");
    // NEXTW onto a window on the screen leaves the layout as it was, with b.txt below.
    ScriptRun r = run_on({dir.file("b.txt"), dir.file("a.txt")},
                         "<GOLD> \"n\" <SCREEN> <F8> <RESIZE 30x100> <SCREEN> <C-Z>");
    ASSERT_EQ(r.at.size(), 2u);
    EXPECT_EQ(r.at[0][0], "line 1");
    EXPECT_EQ(r.at[1][0], "the second window");
    EXPECT_EQ(r.at[1][15], "line 1");
}

TEST(Resize, AWindowWithoutRoomComesBackWhenTheScreenGrows) {
    TempDir dir;
    for (const char* n : {"a", "b", "c"})
        dir.write(n, std::string("text of ") + n + "\n");
    ScriptRun r = run_on({dir.file("a"), dir.file("b"), dir.file("c")},
                         "<SCREEN> <F8> <RESIZE 8x60> <SCREEN> <F8> <RESIZE 24x60> <SCREEN> <C-Z>");
    ASSERT_EQ(r.at.size(), 3u);
    auto shows = [](const std::vector<std::string>& rows, const std::string& text) {
        for (const std::string& row : rows)
            if (row == text)
                return true;
        return false;
    };
    for (const char* n : {"a", "b", "c"})
        EXPECT_TRUE(shows(r.at[0], std::string("text of ") + n)) << n;
    EXPECT_TRUE(shows(r.at[1], "text of c")) << "the current window stays";
    EXPECT_FALSE(shows(r.at[1], "text of a")) << "no room for the second window at 8 rows";
    EXPECT_EQ(r.at[2], r.at[0]) << "back at 24 rows every window is shown as before";
}

TEST(Resize, AQuestionBeforeTheFirstLayoutIsAskedAgainAlone) {
    const std::vector<std::string> args = {"new.txt"};
    const std::string tail = " <SCREEN> \"y\" <RET> <SCREEN> \"typed\" <C-Z>";
    ScriptRun resized = run_in({}, args, "\"y\" <DEL> <RESIZE 30x100>" + tail);
    ScriptRun fresh = run_in({}, args, "\"y\" <DEL>" + tail, {30, 100});
    ASSERT_EQ(resized.oracle, "");
    ASSERT_EQ(fresh.oracle, "");
    ASSERT_EQ(resized.at.size(), 2u);
    EXPECT_EQ(resized.at, fresh.at);
    EXPECT_EQ(resized.at[0][29], "Error opening new.txt - proceed?");
    EXPECT_EQ(resized.at[1][29], "new.txt");
}

// Bytes sent when the editor is told of changes of size before a key, against a run without.
struct Told {
    std::string with, without;
};

Told told(const std::vector<std::string>& args, const std::string& resizes) {
    TempDir dir;
    dir.write("a.txt", long_file());
    std::vector<std::string> all = args;
    all.push_back(dir.file("a.txt"));
    ScriptRun with = run_script(all, "<DOWN> " + resizes + " <DOWN> <C-Z>");
    ScriptRun without = run_script(all, "<DOWN> <DOWN> <C-Z>");
    EXPECT_EQ(without.oracle, "");
    return {with.output, without.output};
}

TEST(Resize, WithBothDimensionsFixedNothingIsSent) {
    // The terminal becomes larger than the fixed screen, which the editor keeps filling the
    // same way, byte for byte.
    Told t = told({"-p24", "-w80"}, "<RESIZE 30x100>");
    EXPECT_EQ(show_bytes(t.with), show_bytes(t.without));
}

TEST(Resize, ChangesInQuickSuccessionGiveOneRepaint) {
    Told t = told({}, "<RESIZE 30x100> <RESIZE 12x50> <RESIZE 40x132>");
    auto count = [](const std::string& s, const std::string& what) {
        int n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            n++;
        return n;
    };
    const std::string wipe = "\x9br\x9b" "2J";
    EXPECT_EQ(count(t.without, wipe), 0);
    EXPECT_EQ(count(t.with, wipe), 1);
    // The one repaint is for the last size: a CUP to the control row 40 follows it.
    EXPECT_NE(t.with.find("\x9b" "40;1H"), std::string::npos);
}

TEST(Resize, AFixedDimensionStaysAndTheOtherFollows) {
    TempDir dir;
    dir.write("a.txt", long_file());
    // -p12 fixes the rows: the terminal given here keeps 12 rows, as the oracle needs the
    // emulator to be the size the editor draws.
    ScriptRun r = run_on({"-p12", dir.file("a.txt")}, "<RESIZE 12x132> <SCREEN> <C-Z>");
    ASSERT_EQ(r.at.size(), 1u);
    EXPECT_EQ(r.at[0][6], "line 7" + std::string(125, '=') + "◆");
}

// ---- The built editor on a pseudo-terminal ----------------------------------------------

void set_size(int fd, int rows, int cols) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(ioctl(fd, TIOCSWINSZ, &ws), 0);
}

// Read what the editor sends until `marker` has come after `from` and then until nothing
// more comes for half a second (the editor is then waiting for a key); feed it all to `vt`.
void settle(int fd, std::string& got, std::size_t from, const std::string& marker, VtScreen& vt,
            std::size_t& fed) {
    std::string tail = got.substr(from);
    read_until(fd, tail, marker);
    got = got.substr(0, from) + tail;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0)
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    vt.feed(std::string_view(got).substr(fed));
    fed = got.size();
}

struct PtyRun {
    Pty pty;
    pid_t pid = -1;
    std::string got;
    std::size_t fed = 0;
    TempDir err;
    int errfd = -1;
};

bool start(PtyRun& run, const TempDir& dir, const std::vector<std::string>& args, int rows,
           int cols, const std::vector<std::string>& env = {}) {
    if (!run.pty.open())
        return false;
    set_size(run.pty.master, rows, cols);
    run.errfd = ::open(run.err.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {editor_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    run.pid = spawn_on_pty(run.pty, argv, dir.path(), env, run.errfd);
    return run.pid > 0;
}

void type(PtyRun& run, const std::string& script) {
    std::string bytes = key_bytes(script);
    ASSERT_EQ(write(run.pty.master, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
}

// Type the keys that end the run (EXIT by default) and wait for its end.
int finish(PtyRun& run, const std::string& keys = "<C-Z>") {
    type(run, keys);
    std::string rest;
    read_until(run.pty.master, rest, "\x9b" "135;1H");
    int status = wait_status(run.pid);
    if (run.errfd >= 0)
        close(run.errfd);
    return status;
}

class ResizeOnPty : public testing::Test {
  protected:
    void SetUp() override {
        NEED_BINARY();
        dir.write("a.txt", long_file());
    }
    TempDir dir;
};

TEST_F(ResizeOnPty, StartsAtTheTerminalsSize) {
    PtyRun run;
    ASSERT_TRUE(start(run, dir, {"a.txt"}, 40, 120));
    VtScreen vt(40, 120);
    settle(run.pty.master, run.got, 0, "a.txt", vt, run.fed);
    // One window: text rows 0 to 38, its status line on the control row 39, where the first
    // screen's hint stands until the first key.
    EXPECT_EQ(vt.row(39), "F2 help  Ctrl-D save and leave  Ctrl-G Q quit");
    EXPECT_EQ(vt.row(6), "line 7" + std::string(113, '=') + "◆") << "text to column 119";
    EXPECT_EQ(finish(run), 0);
}

TEST_F(ResizeOnPty, TakesLinesAndColumnsWhenThePtyHasNoSize) {
    PtyRun run;
    ASSERT_TRUE(start(run, dir, {"a.txt"}, 0, 0, {"LINES=48", "COLUMNS=132"}));
    VtScreen vt(48, 132);
    settle(run.pty.master, run.got, 0, "a.txt", vt, run.fed);
    EXPECT_EQ(vt.row(47), "F2 help  Ctrl-D save and leave  Ctrl-G Q quit");
    EXPECT_EQ(vt.row(6), "line 7" + std::string(125, '=') + "◆");
    EXPECT_EQ(finish(run), 0);
}

struct PtyMoment {
    const char* what;
    const char* keys;
    const char* marker; // the last thing drawn: the control row
    const char* quit;   // keys that end the run from there without saving
};

void PrintTo(const PtyMoment& m, std::ostream* os) { *os << m.what; }

class ResizeOnPtyAt : public testing::TestWithParam<PtyMoment> {};

// Resized to 30x100 and then to 60x200, the screen equals that of the editor started at that
// size with the same keys.
TEST_P(ResizeOnPtyAt, EqualsAFreshStart) {
    NEED_BINARY();
    const PtyMoment& m = GetParam();
    TempDir dir;
    dir.write("a.txt", long_file());
    PtyRun run;
    ASSERT_TRUE(start(run, dir, {"a.txt"}, 24, 80));
    VtScreen vt(24, 80);
    // Keys typed before the editor has its terminal in raw mode would be lost.
    settle(run.pty.master, run.got, 0, "a.txt", vt, run.fed);
    type(run, m.keys);
    settle(run.pty.master, run.got, run.got.size(), m.marker, vt, run.fed);
    for (ConsoleSize size : {ConsoleSize{30, 100}, ConsoleSize{60, 200}}) {
        PtyRun fresh;
        ASSERT_TRUE(start(fresh, dir, {"a.txt"}, size.rows, size.cols));
        VtScreen want(size.rows, size.cols);
        settle(fresh.pty.master, fresh.got, 0, "a.txt", want, fresh.fed);
        type(fresh, m.keys);
        settle(fresh.pty.master, fresh.got, fresh.got.size(), m.marker, want, fresh.fed);

        const std::size_t from = run.got.size();
        vt.resize(size.rows, size.cols);
        set_size(run.pty.master, size.rows, size.cols); // the kernel sends SIGWINCH
        settle(run.pty.master, run.got, from, m.marker, vt, run.fed);
        EXPECT_EQ(vt.rows(), want.rows()) << m.what << " at " << size.rows << "x" << size.cols;
        EXPECT_EQ(vt.cursor_row(), want.cursor_row()) << m.what;
        EXPECT_EQ(vt.cursor_col(), want.cursor_col()) << m.what;
        EXPECT_EQ(finish(fresh, m.quit), 0);
    }
    // Whatever was begun goes on as before.
    EXPECT_EQ(finish(run, m.quit), 0) << m.what;
    EXPECT_EQ(dir.read("a.txt"), long_file());
}

INSTANTIATE_TEST_SUITE_P(
    Resize, ResizeOnPtyAt,
    testing::Values(PtyMoment{"idle", "<DOWN>*3 <KP6>", "Select not active",
                              "<F6> \"y\" <RET>"},
                    PtyMoment{"in the FIND prompt", "<DOWN>*3 <GOLD> <PF3> \"line 1\"",
                              "Search For: ", "<PF4> <F6> \"y\" <RET>"},
                    PtyMoment{"in a yes/no question", "<F6> \"ma\"", "Really quit? ",
                              "<DEL> <DEL> \"y\" <RET>"},
                    PtyMoment{"recording a key definition", "<C-K> <F7> <DOWN>",
                              "End definition with key being defined",
                              "<F7> <F6> \"y\" <RET>"}),
    ByName());

TEST_F(ResizeOnPty, WithBothDimensionsFixedAResizeSendsNothing) {
    PtyRun run;
    ASSERT_TRUE(start(run, dir, {"-p24", "-w80", "a.txt"}, 24, 80));
    VtScreen vt(24, 80);
    settle(run.pty.master, run.got, 0, "a.txt", vt, run.fed);
    const std::size_t from = run.got.size();
    set_size(run.pty.master, 30, 100);
    kill(run.pid, SIGWINCH);
    // The next key's bytes are the first to come, exactly those of one DOWN.
    type(run, "<DOWN>");
    settle(run.pty.master, run.got, from, "\x85", vt, run.fed);
    EXPECT_EQ(show_bytes(run.got.substr(from)), "<NEL>");
    EXPECT_EQ(finish(run), 0);
}

TEST_F(ResizeOnPty, ChangesWhileTheEditorCannotRunGiveOneRepaint) {
    PtyRun run;
    ASSERT_TRUE(start(run, dir, {"a.txt"}, 24, 80));
    VtScreen vt(24, 80);
    settle(run.pty.master, run.got, 0, "a.txt", vt, run.fed);
    const std::size_t from = run.got.size();
    kill(run.pid, SIGSTOP);
    int st = 0;
    ASSERT_EQ(waitpid(run.pid, &st, WUNTRACED), run.pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    set_size(run.pty.master, 30, 100);
    set_size(run.pty.master, 50, 132);
    kill(run.pid, SIGCONT);
    vt.resize(50, 132);
    settle(run.pty.master, run.got, from, "a.txt", vt, run.fed);
    const std::string after = run.got.substr(from);
    const std::size_t wipe = after.find("\x9br\x9b" "2J");
    ASSERT_NE(wipe, std::string::npos) << "a repaint";
    EXPECT_EQ(wipe, after.rfind("\x9br\x9b" "2J")) << "only one";
    EXPECT_EQ(vt.row(49), "F2 help  Ctrl-D save and leave  Ctrl-G Q quit") << "drawn again";
    EXPECT_EQ(finish(run), 0);
}

} // namespace
