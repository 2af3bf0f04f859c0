// Everyday runs (not the classic run, which fixes both -p and -w): the window follows its
// cursor sideways, CRLF files stay CRLF, a file that cannot be saved says so at open, view
// mode (-R), and the first screen's hint with its place among the start-up notices. Each
// behaviour is driven through the real entry point with the screen oracle watching, and the
// classic run is checked to keep the designed bytes and files.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/driver.h"
#include "support/e2e.h"
#include "support/harness.h"
#include "support/program.h"
#include "support/pty.h"

namespace {

// A line of 352 columns: "0000:xxx0008:xxx..." (each 8-column group names its column).
std::string long_line(int cols = 352) {
    std::string l;
    for (int c = 0; static_cast<int>(l.size()) < cols; c += 8) {
        char group[16];
        std::snprintf(group, sizeof group, "%04d:xxx", c);
        l += group;
    }
    return l.substr(0, static_cast<std::size_t>(cols));
}

// The key file in a scratch config folder for the editor run in this process.
class KeyFile {
  public:
    explicit KeyFile(const std::string& text) {
        mkdir(dir.file("pliv").c_str(), 0700);
        dir.write("pliv/keys", text);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    ~KeyFile() { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
    TempDir dir;

  private:
    std::string saved_;
};

const std::string HINT = "F2 help  Ctrl-D save and leave  Ctrl-G Q quit";
const std::string HINT_NARROW = "F2 help Ctrl-D save+exit Ctrl-G Q quit";

// ---- Point 1: the window follows its cursor sideways -------------------------------------

// EOL on a 352-column line in an 80-column window: the shift goes to a multiple of 8 that puts
// the cursor about half way, the typed text shows, and the line start brings the shift back to
// 0. The oracle checks the screen after every key.
TEST(AutoShift, TypingAtTheEndOfALongLineShowsIt) {
    TempDir dir;
    const std::string line = long_line();
    dir.write("a.txt", "short\n" + line + "\nend\n");
    ScriptRun r = run_script({dir.file("a.txt")},
                             "<DOWN> <KP2> <SCREEN> \"ZZ\" <SCREEN> <GOLD> <KP2> <SCREEN> <C-Z>");
    ASSERT_EQ(r.oracle, "");
    ASSERT_EQ(r.at.size(), 3u);
    // The cursor at column 352: shift (352 - 40) rounded down to 8 = 312.
    EXPECT_EQ(r.at[0][1], line.substr(312)) << "row 1 from column 312";
    EXPECT_EQ(r.at[0][0], "") << "the short line lies left of the shift";
    EXPECT_EQ(r.cursor_at[0], std::make_pair(1, 352 - 312));
    EXPECT_EQ(r.at[1][1], line.substr(312) + "ZZ");
    EXPECT_EQ(r.cursor_at[1], std::make_pair(1, 354 - 312));
    EXPECT_EQ(dir.read("a.txt"), "short\n" + line + "ZZ\nend\n");
    (void)r.at[2];
}

// The shift changes only when the cursor would leave the shown columns: moving inside them
// keeps a shift set by hand, moving left of it brings the cursor back into view.
TEST(AutoShift, AShiftSetByHandStaysUntilTheCursorLeavesTheColumns) {
    TempDir dir;
    dir.write("a.txt", long_line() + "\n");
    // Column 60 (shift 0), then SHIFT 16, which keeps it in view, then ten columns more inside
    // the shown ones; then SHIFT 100, which would hide it.
    ScriptRun r = run_script({dir.file("a.txt")},
                             "<RIGHT>*60 <GOLD> \"v\" \"16\" <RET> <SCREEN> <RIGHT>*10 <SCREEN> "
                             "<GOLD> \"v\" \"100\" <RET> <SCREEN> <C-Z>");
    ASSERT_EQ(r.oracle, "");
    ASSERT_EQ(r.at.size(), 3u);
    const std::string line = long_line();
    EXPECT_EQ(r.at[0][0], line.substr(16, 79) + "◆") << "the hand's shift stays";
    EXPECT_EQ(r.cursor_at[0], std::make_pair(0, 60 - 16));
    EXPECT_EQ(r.at[1][0], line.substr(16, 79) + "◆") << "a move inside keeps it";
    // Shift 100 hides column 70: the cursor is brought back, the shift going to 0 (it fits).
    EXPECT_EQ(r.at[2][0], line.substr(0, 79) + "◆");
    EXPECT_EQ(r.cursor_at[2], std::make_pair(0, 70));
}

// One repaint of the window per change of shift: typing along a long line redraws it once
// each time the cursor reaches the edge, never for a character that stays in view.
TEST(AutoShift, EachChangeOfShiftIsOneRepaint) {
    Editor e;
    e.dir.write("a.txt", "x\n");
    std::vector<std::size_t> at;
    for (int i = 0; i < 200; i++)
        at.push_back(e.key("a"));
    std::size_t end = e.key(keys::ctrl('Z'));
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    int repaints = 0;
    for (std::size_t i = 1; i < at.size(); i++) {
        SCOPED_TRACE(i);
        const std::string sent = e.sent(at[i - 1] + 1, at[i] + 1);
        // A redraw clears the window's rows (ED 1 from its last row) before drawing them.
        const std::size_t clear = sent.find("\x9b" "1J");
        if (clear != std::string::npos) {
            repaints++;
            EXPECT_EQ(sent.find("\x9b" "1J", clear + 1), std::string::npos) << "one repaint";
        } else {
            EXPECT_LE(sent.size(), 12u) << show_bytes(sent);
        }
    }
    // 200 columns through an 80-column window that moves by about half its width at a time.
    EXPECT_GE(repaints, 3);
    EXPECT_LE(repaints, 5);
    EXPECT_EQ(e.dir.read("a.txt"), std::string(200, 'a') + "x\n");
    auto v = e.screen(24, 80, end);
    EXPECT_LT(v->cursor_col(), 79);
    EXPECT_EQ(v->row(0).back(), 'x');
}

// A 780-column line of tabs and wide characters, in UTF-8 mode: EOL puts the cursor about
// half way (a shift that is a multiple of 8, wide characters cut by the left edge), a long way
// back and forth keeps it in view, and the screen equals a repaint after every key (the
// oracle).
TEST(AutoShift, WideCharactersAndTabsOnALongLine) {
    Utf8Locale utf8;
    TempDir dir;
    std::string line;
    for (int i = 0; i < 60; i++)
        line += std::string("ab\t中文") + (i % 3 ? "é" : "x");
    dir.write("u.txt", line + "\n");
    ScriptRun r = run_script({dir.file("u.txt")},
                             "<KP2> <SCREEN> \"国\" <LEFT>*300 <SCREEN> <KP2> <DEL>*3 <SCREEN> "
                             "<GOLD> <KP2> <C-Z>");
    ASSERT_EQ(r.oracle, "");
    ASSERT_EQ(r.at.size(), 3u);
    EXPECT_EQ(r.cursor_at[0].first, 0);
    EXPECT_GE(r.cursor_at[0].second, 40);
    EXPECT_LT(r.cursor_at[0].second, 48);
    EXPECT_GE(r.cursor_at[1].second, 0);
    EXPECT_LT(r.cursor_at[1].second, 79);
}

// The classic run keeps the design: EOL leaves the cursor on the diamond and typing there does
// not show, byte for byte as without the auto-shift.
TEST(AutoShift, TheClassicRunDoesNotShift) {
    TempDir dir;
    const std::string line = long_line();
    dir.write("a.txt", line + "\n");
    ScriptRun r = run_script({"-p24", "-w80", dir.file("a.txt")}, "<KP2> \"ZZ\" <SCREEN> <C-Z>");
    ASSERT_EQ(r.oracle, "");
    ASSERT_EQ(r.at.size(), 1u);
    EXPECT_EQ(r.at[0][0], line.substr(0, 79) + "◆");
    EXPECT_EQ(r.cursor_at[0], std::make_pair(0, 79));
    EXPECT_EQ(r.output.find("ZZ"), std::string::npos) << "nothing typed is drawn";
    EXPECT_EQ(dir.read("a.txt"), line + "ZZ\n");
}

// ---- Point 2: CRLF files stay CRLF --------------------------------------------------------

struct CrlfCase {
    std::string name;
    std::string file;   // as on disk before
    std::string keys;   // key script, ended with EXIT
    std::string saved;  // the file after
    bool crlf;          // the status line says [CRLF]
};

void PrintTo(const CrlfCase& c, std::ostream* os) { *os << c.name; }

class Crlf : public testing::TestWithParam<CrlfCase> {};

TEST_P(Crlf, SavesTheLineEndsItRead) {
    const CrlfCase& c = GetParam();
    TempDir dir;
    dir.write("w.txt", c.file);
    dir.write("lf.txt", "one\ntwo\n");
    dir.write("crlf.txt", "uno\r\ndos\r\n");
    // The last window opened is current; the status line stands on the control row only
    // after the hint gave way (first key).
    std::string keys = c.keys;
    if (std::size_t at = keys.find('@'); at != std::string::npos)
        keys.replace(at, 1, dir.path() + "/");
    ScriptRun r = run_script({dir.file("w.txt")}, "<RIGHT> <LEFT> <SCREEN> " + keys);
    ASSERT_EQ(r.oracle, "");
    ASSERT_FALSE(r.at.empty());
    const std::string status = r.at[0][23];
    EXPECT_EQ(status, dir.file("w.txt") + (c.crlf ? " [CRLF]" : "")) << status;
    EXPECT_EQ(show_bytes(dir.read("w.txt")), show_bytes(c.saved));
}

INSTANTIATE_TEST_SUITE_P(
    Everyday, Crlf,
    testing::Values(
        CrlfCase{"open and exit keeps every byte", "Line one\r\nLine two\r\n", "<C-Z>",
                 "Line one\r\nLine two\r\n", true},
        CrlfCase{"a last line without a line end keeps having none", "a\r\nb", "<C-Z>",
                 "a\r\nb", true},
        CrlfCase{"typing at the end and a new line", "Line one\r\nLine two\r\n",
                 "<KP2> \"XY\" <RET> \"Z\" <C-Z>", "Line oneXY\r\nZ\r\nLine two\r\n", true},
        CrlfCase{"a new last line after an open one ends in CR LF", "a\r\nb",
                 "<DOWN> <KP2> <RET> \"c\" <C-Z>", "a\r\nb\r\nc", true},
        CrlfCase{"SUBST changes the text, not the line ends", "a.b\r\nb.a\r\n",
                 "<GOLD> \"s\" \".\" <RET> \"-\" <RET> \"c\" <RET> <C-Z>", "a-b\r\nb-a\r\n",
                 true},
        CrlfCase{"cut and paste of lines", "1\r\n2\r\n3\r\n",
                 "<KP.> <DOWN> <KP6> <DOWN> <GOLD> <KP6> <C-Z>", "2\r\n1\r\n3\r\n", true},
        CrlfCase{"INCLD of an LF file: its lines take CR LF", "top\r\n",
                 "<GOLD> \"i\" \"@lf.txt\" <RET> <C-Z>", "one\r\ntwo\r\ntop\r\n", true},
        CrlfCase{"INCLD of a CRLF file takes its text", "top\r\n",
                 "<GOLD> \"i\" \"@crlf.txt\" <RET> <C-Z>", "uno\r\ndos\r\ntop\r\n", true},
        CrlfCase{"undo takes a change back whole", "Line one\r\nLine two\r\n",
                 "<KP2> \"XY\" <RET> \"Z\" <GOLD> \"u\" <GOLD> \"u\" <GOLD> \"u\" <C-Z>",
                 "Line one\r\nLine two\r\n", true},
        CrlfCase{"a mixed file is kept byte for byte", "a\r\nb\nc\r\n", "<KP2> \"!\" <C-Z>",
                 "a\r!\nb\nc\r\n", false},
        CrlfCase{"an LF line last makes a mixed file", "a\r\nb\r\nc\n", "<C-Z>",
                 "a\r\nb\r\nc\n", false},
        CrlfCase{"a CR alone at the end is no line end", "a\r", "<C-Z>", "a\r\n", false},
        CrlfCase{"an empty file is no CRLF file", "", "\"x\" <C-Z>", "x\n", false}),
    ByName());

// WRITE of a CRLF window writes CR LF too; in the classic run the CRs are text, as designed.
TEST(CrlfFiles, WriteAndTheClassicRun) {
    TempDir dir;
    dir.write("w.txt", "Line one\r\nLine two\r\n");
    ScriptRun r = run_script({dir.file("w.txt")},
                             "<GOLD> \"w\" \"" + dir.file("copy.txt") + "\" <RET> \"c\" <RET> "
                             "<GOLD> \"q\" \"y\" <RET>");
    ASSERT_EQ(r.oracle, "");
    EXPECT_EQ(show_bytes(dir.read("copy.txt")), show_bytes("Line one\r\nLine two\r\n"));

    ScriptRun classic = run_script({"-p24", "-w80", dir.file("w.txt")},
                                   "<KP2> \"XY\" <RET> \"Z\" <C-Z>");
    ASSERT_EQ(classic.oracle, "");
    EXPECT_EQ(show_bytes(dir.read("w.txt")), show_bytes("Line one\rXY\nZ\nLine two\r\n"));
}

// ---- Point 3: read-only files and view mode ---------------------------------------------

// As an ordinary user, a root-owned 0644 file says so at open; the classic run says nothing.
TEST(ReadOnly, AFileTheUserCannotSaveSaysSoAtOpen) {
    NEED_BINARY();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file another user cannot write";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.write("etc.conf", "setting=1\n");
    ASSERT_EQ(chmod(dir.file("etc.conf").c_str(), 0644), 0);
    // A folder of the user's own with a file of its own in it.
    ASSERT_EQ(mkdir(dir.file("own").c_str(), 0755), 0);
    dir.write("own/mine.txt", "ok\n");
    ASSERT_EQ(chown(dir.file("own").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.file("own/mine.txt").c_str(), 65534, 65534), 0);
    const std::string exe = editor_copy_for_anyone(dir.path());
    ASSERT_NE(exe, "");
    auto as_nobody = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
    };
    // The journal's folder is one the user may make (else "not journalled" would outrank the hint).
    const std::vector<std::string> env = {"LC_ALL=C", "HOME=" + dir.path(),
                                          "XDG_CONFIG_HOME=" + dir.path() + "/none",
                                          "XDG_STATE_HOME=" + dir.path() + "/own/state"};
    // GOLD Q and yes: leave without a save.
    const std::string quit = "\x1bOPqy\r";
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "everyday");
        std::vector<std::string> words = {exe};
        if (classic) {
            words.push_back("-p24");
            words.push_back("-w80");
        }
        words.push_back("etc.conf");
        ProgramRun r = run_program(words, quit, {.cwd = dir.path(), .env = env, .before_exec = as_nobody});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("etc.conf is read-only") != std::string::npos, !classic)
            << show_bytes(r.out);
        EXPECT_EQ(r.out.find(HINT), std::string::npos) << "the notice outranks the hint";
    }
    // A file of its own is no read-only file: the hint stands.
    ProgramRun mine =
        run_program({exe, "mine.txt"}, quit, {.cwd = dir.file("own"), .env = env, .before_exec = as_nobody});
    EXPECT_EQ(mine.out.find("is read-only"), std::string::npos);
    EXPECT_NE(mine.out.find(HINT), std::string::npos);
    EXPECT_EQ(dir.read("etc.conf"), "setting=1\n");
}

// -R: every change says "NAME is read-only" and changes nothing; movement, FIND, SELCT and
// WRITE to another name work; EXIT leaves at once and writes nothing, not even a backup.
TEST(ViewMode, RefusesChangesAndLeavesWithoutSaving) {
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "everyday");
        Editor e;
        e.dir.write("v.txt", "alpha\nbeta\n");
        e.dir.write("w.txt", "other\n");
        std::size_t typed = e.key("x");
        std::size_t deleted = e.key(keys::PF4); // DELL
        std::size_t moved = e.key(keys::DOWN);
        e.key(keys::gold("W") + e.file("out.txt") + "\rc\r");
        // A window opened later (OPENW) is read-only too.
        std::size_t opening = e.key(keys::gold("O") + e.file("w.txt") + "\r");
        e.key("y");
        std::size_t end = e.key(keys::ctrl('Z'));
        std::vector<std::string> args = {"-R", e.file("v.txt")};
        if (classic)
            args.insert(args.begin(), {"-p24", "-w80"});
        ASSERT_EQ(e.run(args), 0);
        const std::string notice = e.file("v.txt") + " is read-only";
        EXPECT_EQ(e.screen(24, 80, deleted)->row(23), notice) << "after typing";
        EXPECT_EQ(e.screen(24, 80, moved)->row(23), notice) << "after DELL";
        EXPECT_EQ(e.screen(24, 80, opening)->row(1), "beta");
        EXPECT_EQ(e.screen(24, 80, opening)->cursor_row(), 1) << "DOWN moved";
        EXPECT_EQ(e.screen(24, 80, end)->row(23), e.file("w.txt") + " is read-only");
        EXPECT_EQ(e.dir.read("w.txt"), "other\n");
        EXPECT_FALSE(e.dir.exists("w.Bu"));
        EXPECT_EQ(e.dir.read("v.txt"), "alpha\nbeta\n");
        EXPECT_EQ(e.dir.read("out.txt"), "alpha\nbeta\n") << "WRITE to another name";
        EXPECT_FALSE(e.dir.exists("v.Bu")) << "EXIT saved nothing";
        (void)typed;
        // Outside the classic run the start says so too.
        EXPECT_EQ(e.screen(24, 80, typed)->row(23) == notice, !classic);
    }
}

// -R refuses the commands that change text whichever way they come: SUBS after a FIND, FILL
// of a select range, and COMND's lines that stand for a changing key.
struct ViewRefusal {
    std::string name;
    std::string keys;
    friend void PrintTo(const ViewRefusal& c, std::ostream* os) { *os << c.name; }
};

class ViewModeRefuses : public ::testing::TestWithParam<ViewRefusal> {};

TEST_P(ViewModeRefuses, TheChangeAndSaysSo) {
    Editor e;
    e.dir.write("v.txt", "alpha beta\ngamma\n");
    e.dir.write("w.txt", "other\n");
    const std::string keys =
        [&] {
            std::string k = GetParam().keys;
            const std::string at = "W.TXT";
            if (std::size_t p = k.find(at); p != std::string::npos)
                k.replace(p, at.size(), e.file("w.txt"));
            return k;
        }();
    e.key(keys::DOWN); // past the start's notice, which says the same
    e.key(keys);
    std::size_t done = e.key(keys::ctrl('Z')); // the screen before it: after the keys
    ASSERT_EQ(e.run({"-R", e.file("v.txt")}), 0);
    EXPECT_EQ(e.screen(24, 80, done)->row(23), e.file("v.txt") + " is read-only");
    EXPECT_EQ(e.screen(24, 80, done)->row(0), "alpha beta");
    EXPECT_EQ(e.dir.read("v.txt"), "alpha beta\ngamma\n");
    EXPECT_FALSE(e.dir.exists("v.Bu"));
}

INSTANTIATE_TEST_SUITE_P(
    Everyday, ViewModeRefuses,
    ::testing::Values(
        ViewRefusal{"subs_at_a_match", keys::UP + keys::FIND + "beta" + keys::RET + keys::gold(keys::KPENTER)},
        ViewRefusal{"fill_of_a_range", keys::UP + keys::KPPERIOD + keys::DOWN + keys::DOWN + keys::gold(keys::KP8)},
        ViewRefusal{"comnd_substitute", keys::gold(keys::KP7) + "substitute /beta/zeta/" + keys::RET},
        ViewRefusal{"comnd_include", keys::gold(keys::KP7) + "include W.TXT" + keys::RET}),
    ByName());

// ---- Point 4: the first screen's hint and the start-up notices ---------------------------

TEST(StartHint, StandsUntilTheFirstKeyThenTheStatusLineIsBack) {
    Editor e;
    e.dir.write("a.txt", "text\n");
    std::size_t first = e.key(keys::DOWN);
    std::size_t end = e.key(keys::ctrl('Z'));
    ASSERT_EQ(e.run({e.file("a.txt")}), 0);
    EXPECT_EQ(e.screen(24, 80, first)->row(23), HINT);
    EXPECT_LT(HINT.size(), 60u);
    EXPECT_EQ(e.screen(24, 80, end)->row(23), e.file("a.txt"));
    EXPECT_EQ(e.dir.read("a.txt"), "text\n") << "the key after the hint does what it does";
}

struct HintCase {
    std::string name;
    std::vector<std::string> args; // FILE stands for the file's name
    std::string key_file;          // "" : none
    bool missing = false;          // the file does not exist (a question at open)
    int cols = 80;
    std::string row;               // the control row before the first key; "" : the status line
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class StartNotices : public testing::TestWithParam<HintCase> {};

TEST_P(StartNotices, TheControlRowShowsOneThing) {
    const HintCase& c = GetParam();
    std::optional<KeyFile> keys;
    if (!c.key_file.empty())
        keys.emplace(c.key_file);
    Editor e;
    if (!c.missing)
        e.dir.write("a.txt", "text\n");
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "FILE" ? e.file("a.txt") : a);
    if (c.missing)
        e.key("y\r");
    std::size_t first = e.key(keys::DOWN);
    e.key(keys::gold("Q") + "y\r");
    ASSERT_EQ(e.run(args), 0);
    std::string want = c.row == "STATUS" ? e.file("a.txt") : c.row;
    if (want.rfind("FILE", 0) == 0)
        want = e.file("a.txt") + want.substr(4);
    if (want.rfind("Key file ", 0) == 0)
        want = "Key file " + keys->dir.file("pliv/keys") + want.substr(8);
    EXPECT_EQ(e.screen(24, c.cols, first)->row(23), want);
}

INSTANTIATE_TEST_SUITE_P(
    Everyday, StartNotices,
    testing::Values(
        HintCase{"the hint", {"FILE"}, "", false, 80, HINT},
        HintCase{"the hint on a narrow screen", {"-w40", "FILE"}, "", false, 40, HINT_NARROW},
        HintCase{"no hint in the classic run", {"-p24", "-w80", "FILE"}, "", false, 80, "STATUS"},
        HintCase{"the key file turns it off", {"FILE"}, "# quiet\nset hint off\n", false, 80,
                 "STATUS"},
        HintCase{"a key-file error outranks it", {"FILE"}, "nonsense\n", false, 80,
                 "Key file line 1: no \" = \" between two sides"},
        HintCase{"a key-file error outranks read-only", {"-R", "FILE"}, "nonsense\n", false, 80,
                 "Key file line 1: no \" = \" between two sides"},
        HintCase{"read-only outranks the hint", {"-R", "FILE"}, "", false, 80,
                 "FILE is read-only"},
        HintCase{"after a question no hint", {"FILE"}, "", true, 80, "STATUS"}),
    ByName());

// ---- The built editor on a pseudo-terminal ----------------------------------------------

// What the program sends until it has been quiet for 700 ms (it then waits for a key).
std::string read_quiet(int fd) {
    std::string got;
    char buf[4096];
    for (int waited = 0; waited < 10000;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 700) <= 0) {
            if (!got.empty())
                break;
            waited += 700;
            continue;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// A CRLF file with a 352-column line, edited at the end of that line on a 24x80 terminal:
// the everyday run shows what is typed and keeps CR LF; the classic run types blind and
// saves the designed bytes (the text after the CR, an LF line end).
TEST(EverydayOnPty, ALongLineOfACrlfFileInTheBuiltEditor) {
    NEED_BINARY();
    const std::string line = long_line();
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "everyday");
        TempDir dir;
        dir.write("w.txt", "Line one\r\n" + line + "\r\n");
        Pty pty;
        ASSERT_TRUE(pty.open());
        struct winsize ws = {};
        ws.ws_row = 24;
        ws.ws_col = 80;
        ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
        std::vector<std::string> argv = {editor_binary()};
        if (classic)
            argv.insert(argv.end(), {"-p24", "-w80"});
        argv.push_back("w.txt");
        pid_t pid = spawn_on_pty(pty, argv, dir.path(),
                                 {"LC_ALL=C", "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path()},
                                 -1);
        ASSERT_GT(pid, 0);
        std::string got = read_quiet(pty.master);
        VtScreen vt(24, 80);
        vt.feed(got);
        EXPECT_EQ(vt.row(23), classic ? "w.txt" : HINT);
        const std::string keys = key_bytes("<DOWN> <KP2> \"ZZ\"");
        ASSERT_EQ(write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        vt.feed(read_quiet(pty.master));
        if (classic) {
            EXPECT_EQ(vt.row(1), line.substr(0, 79) + "◆");
            EXPECT_EQ(vt.row(23), "w.txt");
        } else {
            EXPECT_EQ(vt.row(1), line.substr(312) + "ZZ");
            EXPECT_EQ(vt.row(0), "") << "the first line lies left of the shift";
            EXPECT_EQ(vt.row(23), "w.txt [CRLF]");
        }
        ASSERT_EQ(write(pty.master, "\x1a", 1), 1);
        (void)read_quiet(pty.master);
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_EQ(show_bytes(dir.read("w.txt")),
                  show_bytes(classic ? "Line one\r\n" + line + "\rZZ\n"
                                     : "Line one\r\n" + line + "ZZ\r\n"));
        EXPECT_EQ(show_bytes(dir.read("w.Bu")), show_bytes("Line one\r\n" + line + "\r\n"));
    }
}

} // namespace
