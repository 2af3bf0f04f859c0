// Start-up: the option check, the banner and the usage line, driven through the real entry
// point with a fake console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace {

const std::string usage = "Usage: pliv [-p24 -w80 -7 -o -R -dnode] [+N] file ...\n";

struct BadOption {
    std::vector<std::string> args;
    std::string message;
};

// The arguments as a test name: "-p 30" is p_30, a lone "-" is dash.
std::string options_name(const std::vector<std::string>& args) {
    std::string words;
    for (const std::string& a : args)
        words += (a == "-" ? "dash" : a) + " ";
    return compact_name(words);
}

void PrintTo(const BadOption& o, std::ostream* os) {
    for (const std::string& a : o.args)
        *os << a << ' ';
}

class BadOptions : public testing::TestWithParam<BadOption> {};

// The bad option is tried before and after the file names, one of which does not exist
// (opening it would ask about it): nothing but the message and the usage line comes out, on
// standard error, and the status is 1.
TEST_P(BadOptions, PrintMessageAndUsageAndTouchNothing) {
    for (bool options_first : {true, false}) {
        SCOPED_TRACE(options_first ? "options first" : "files first");
        TempDir dir;
        dir.write("a.txt", "keep\n");
        Session s;
        std::vector<std::string> files = {dir.file("a.txt"), dir.file("new.txt")};
        std::vector<std::string> args = GetParam().args;
        args.insert(options_first ? args.end() : args.begin(), files.begin(), files.end());
        s.keys("y\r\x1a");
        int status = run_in_folder_keeping_stderr(s, dir, args);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(show_bytes(s.output), "");
        EXPECT_EQ(show_bytes(dir.read("stderr")), show_bytes(GetParam().message + usage));
        EXPECT_EQ(s.bytes_read(), 0);
        EXPECT_EQ(dir.read("a.txt"), "keep\n");
        EXPECT_FALSE(dir.exists("a.Bu"));
        EXPECT_FALSE(dir.exists("new.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, BadOptions,
                         testing::Values(BadOption{{"-x"}, "Illegal switch -x\n"},
                                         BadOption{{"-p7"}, "Screen length error - 7\n"},
                                         BadOption{{"-w400"}, "Screen width error - 400\n"},
                                         BadOption{{"-p"}, "Screen length error - 0\n"},
                                         BadOption{{"-jfile"}, "Illegal switch -jfile\n"},
                                         BadOption{{"-rfile"}, "Illegal switch -rfile\n"},
                                         BadOption{{"-"}, "Illegal switch -\n"},
                                         BadOption{{"-x", "-p3"}, "Illegal switch -x\n"},
                                         BadOption{{"-p", "30"}, "Screen length error - 0\n"},
                                         BadOption{{"-P24"}, "Illegal switch -P24\n"},
                                         BadOption{{"--helpme"}, "Illegal switch --helpme\n"},
                                         BadOption{{"-r"}, "Illegal switch -r\n"}),
                         [](const testing::TestParamInfo<BadOption>& p) {
                             return options_name(p.param.args);
                         });

const std::string banner = "Pliv T0.3\r\n";

// The set-up and reset strings with the control sequence introducer given; `alternate` for a
// run whose size is free (neither -p nor -w), which draws on the alternate screen.
std::string setup(const std::string& csi, bool alternate = false) {
    return (alternate ? csi + "?1049h" : "") + "\x1b=" + csi + "H" + csi + "2J" + csi + "4l" +
           csi + "m" + csi + "?6l\x1b)0" + csi + "?4l" + csi + "r" + modes_on(csi);
}
std::string reset(const std::string& csi, bool alternate = false) {
    return "\x1b>" + modes_off(csi) + csi + "4l" + csi + "m" + csi + "r" + csi + "135;1H\r\n" +
           (alternate ? csi + "?1049l" : "");
}

// Options only: nothing to edit, so the usage line and status 1, before the terminal is set
// up or a key is read.
TEST(Startup, WithoutFileNamesPrintsTheUsageLineOnly) {
    const std::vector<std::string> cases[] = {{}, {"-7"}, {"-p30", "-w100", "-o"}, {"-d"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.size());
        TempDir dir;
        Session s;
        s.keys("\x1a");
        EXPECT_EQ(run_in_folder_keeping_stderr(s, dir, args), 1);
        EXPECT_EQ(show_bytes(s.output), "");
        EXPECT_EQ(show_bytes(dir.read("stderr")), show_bytes(usage));
        EXPECT_EQ(s.bytes_read(), 0);
    }
}

TEST(Startup, DeclinedFilesLeaveNothingToEdit) {
    TempDir dir;
    Session s;
    s.keys("n\rN\r\x1a");
    EXPECT_EQ(s.run({dir.file("x"), dir.file("y")}), 0);
    EXPECT_EQ(s.bytes_read(), 4);
    const std::string r = reset("\x9b", true);
    ASSERT_GE(s.output.size(), r.size());
    EXPECT_EQ(show_bytes(s.output.substr(s.output.size() - r.size())), show_bytes(r));
    EXPECT_FALSE(dir.exists("x"));
}

// Accepted options, checked by what they change: the row of the status line (rows), where a
// long line is cut (columns), the form of the control sequences (-7) and whether typing in the
// middle of a line may use insert mode (-o).
struct GoodOption {
    std::vector<std::string> args; // "FILE" stands for the file's name
    int rows;
    int cols;
    bool seven;
    bool noinsdel;
};

void PrintTo(const GoodOption& o, std::ostream* os) {
    for (const std::string& a : o.args)
        *os << a << ' ';
}

class GoodOptions : public testing::TestWithParam<GoodOption> {};

TEST_P(GoodOptions, AreAccepted) {
    const GoodOption& o = GetParam();
    TempDir dir;
    const std::string name = dir.file("a.txt");
    dir.write("a.txt", std::string(500, 'a') + "\nshort\n");
    Session s;
    // Type a character into the middle of the short line, then EXIT.
    s.keys(keys::DOWN + keys::RIGHT + "z" + keys::ctrl('Z'));
    std::vector<std::string> args;
    for (const std::string& a : o.args)
        args.push_back(a == "FILE" ? name : a);
    ASSERT_EQ(s.run(args), 0);
    EXPECT_EQ(dir.read("a.txt"), std::string(500, 'a') + "\nszhort\n");

    const std::string csi = o.seven ? "\x1b[" : "\x9b";
    // Only a size left free (neither -p nor -w) draws on the alternate screen.
    bool alternate = true;
    for (const std::string& a : o.args)
        alternate = alternate && a.rfind("-p", 0) != 0 && a.rfind("-w", 0) != 0;
    ASSERT_EQ(show_bytes(s.output.substr(0, banner.size() + setup(csi, alternate).size())),
              show_bytes(banner + setup(csi, alternate)));
    const std::string r = reset(csi, alternate);
    ASSERT_GE(s.output.size(), r.size());
    EXPECT_EQ(show_bytes(s.output.substr(s.output.size() - r.size())), show_bytes(r));
    EXPECT_EQ(s.output.find("?1049") != std::string::npos, alternate);
    EXPECT_EQ(s.output.find(o.seven ? "\x9b" : "\x1b["), std::string::npos);
    // The status line of the only window is on the last row.
    EXPECT_NE(s.output.find(csi + std::to_string(o.rows) + ";1H" + csi + "K" + csi + "1m" + csi +
                            "7m" + name),
              std::string::npos);
    EXPECT_EQ(s.output.find(csi + "4h") == std::string::npos, o.noinsdel);

    VtScreen v(o.rows, o.cols);
    v.feed(s.output.substr(0, s.output.rfind("\x1b>")));
    EXPECT_EQ(v.row(0), std::string(o.cols - 1, 'a') + "◆");
    EXPECT_EQ(v.row(1), "szhort");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, GoodOptions,
    testing::Values(GoodOption{{"FILE"}, 24, 80, false, false},
                    GoodOption{{"-p8", "FILE"}, 8, 80, false, false},
                    GoodOption{{"-p999", "FILE"}, 999, 80, false, false},
                    GoodOption{{"-w40", "FILE"}, 24, 40, false, false},
                    GoodOption{{"-w399", "FILE"}, 24, 399, false, false},
                    GoodOption{{"-p24x", "FILE"}, 24, 80, false, false},
                    GoodOption{{"-p+30", "FILE"}, 30, 80, false, false},
                    GoodOption{{"-dnode", "FILE"}, 24, 80, false, false},
                    GoodOption{{"-d", "FILE"}, 24, 80, false, false},
                    GoodOption{{"-7abc", "FILE"}, 24, 80, true, false},
                    GoodOption{{"-oxyz", "FILE"}, 24, 80, false, true},
                    GoodOption{{"FILE", "-w132"}, 24, 132, false, false},
                    GoodOption{{"-p30", "FILE", "-p10", "-w50"}, 10, 50, false, false},
                    GoodOption{{"-7", "-o", "-p12", "FILE", "-w60"}, 12, 60, true, true}),
    [](const testing::TestParamInfo<GoodOption>& p) { return options_name(p.param.args); });

TEST(Startup, OptionsThatChangeNothingGiveTheSameBytes) {
    TempDir dir;
    dir.write("a.txt", "abc\ndef\n");
    auto run = [&](std::vector<std::string> args) {
        Session s;
        s.keys(keys::DOWN + "z" + keys::ctrl('Z'));
        EXPECT_EQ(s.run(args), 0);
        return s.output;
    };
    const std::string name = dir.file("a.txt");
    const std::string plain = run({"-p24", "-w80", name});
    for (auto args : {std::vector<std::string>{"-dnode", "-p24", "-w80", name},
                      {"-p24", name, "-w80", "-d"},
                      {"-w80", "-p24", name},
                      {"-d-7", "-p24", "-w80", name}}) {
        SCOPED_TRACE(args[0]);
        dir.write("a.txt", "abc\ndef\n");
        EXPECT_EQ(show_bytes(run(args)), show_bytes(plain));
    }
    // The size the terminal has by default, given: on the normal screen; left to the terminal,
    // on the alternate screen (that run is no classic run, so its other bytes differ too).
    dir.write("a.txt", "abc\ndef\n");
    const std::string free = show_bytes(run({name}));
    for (const char* alternate : {"<CSI>?1049h", "<CSI>?1049l"}) {
        EXPECT_NE(free.find(alternate), std::string::npos) << alternate;
        EXPECT_EQ(show_bytes(plain).find(alternate), std::string::npos) << alternate;
    }
}

TEST(Startup, FilesOpenInOrderWithTheLastCurrentAtTheTop) {
    TempDir dir;
    dir.write("a", "A\n");
    dir.write("b", "B\n");
    dir.write("c", "C\n");
    Session s;
    std::vector<std::string> at_start;
    s.on_read = [&] {
        if (s.bytes_read() == 0) {
            VtScreen v(24, 80);
            v.feed(s.output);
            at_start = v.rows();
        }
    };
    // NEXTW follows the ring from c: a, then b.
    s.keys("1" + keys::gold("N") + "2" + keys::gold("N") + "3" + keys::ctrl('Z'));
    ASSERT_EQ(s.run({"-p24", "-w80", dir.file("a"), dir.file("b"), dir.file("c")}), 0);
    EXPECT_EQ(dir.read("c"), "1C\n");
    EXPECT_EQ(dir.read("a"), "2A\n");
    EXPECT_EQ(dir.read("b"), "3B\n");

    // 24 rows, three windows: 7 text rows and a status line each, c first.
    std::vector<std::string> want(24, "");
    want[0] = "C";
    want[1] = "[EOB]";
    want[7] = dir.file("c");
    want[8] = "A";
    want[9] = "[EOB]";
    want[15] = dir.file("a");
    want[16] = "B";
    want[17] = "[EOB]";
    want[23] = dir.file("b");
    EXPECT_EQ(at_start, want);
}

TEST(Startup, MissingFilesAreAskedAboutInCommandLineOrder) {
    TempDir dir;
    Session s;
    std::vector<std::string> asked;
    s.on_read = [&] {
        VtScreen v(24, 80);
        v.feed(s.output);
        asked.push_back(v.row(23));
    };
    s.keys("y\ry\r\x1a");
    ASSERT_EQ(s.run({dir.file("p"), dir.file("q")}), 0);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Error opening " + dir.file("p") + " - proceed?");
    EXPECT_EQ(asked[2], "Error opening " + dir.file("q") + " - proceed?");
    EXPECT_TRUE(dir.exists("p"));
    EXPECT_TRUE(dir.exists("q"));
}

TEST(Startup, InternalErrorPrintsItsNumberAndEndsWithStatus3) {
    Session s; // clean globals, the bytes sent kept, the exit thrown
    EXPECT_EQ(exit_status([] { internal_error(36); }), 3);
    EXPECT_EQ(show_bytes(s.output), show_bytes("\r\nInternal error #36\r\n"));
}

TEST(Startup, TextToIntReadsLikeTheCLibraryAndClamps) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"24", 24},
        {"  -5x", -5},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"2147483648", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_to_int(c.text), c.value) << c.text;
}



// ---- Opening at a line --------------------------------------------------------------------

// "+N" puts the cursor of the next file on line N (the last line past the end, "+" alone the
// last line): an X typed at once lands at the start of that line. Only the next file name
// takes it, and a file whose name has other characters after the plus is opened as ever.
TEST(OpenAtLine, PlusNPutsTheCursorOfTheNextFileOnLineN) {
    const std::string five = "1\n2\n3\n4\n5\n";
    struct Case {
        const char* what;
        std::vector<std::string> args; // "A" and "B" stand for the two files
        std::string a, b;              // the files after X, NEXTW, Y and EXIT
    };
    const Case cases[] = {
        {"no +N", {"A"}, "X1\n2\n3\n4\n5\n", ""},
        {"+1", {"+1", "A"}, "X1\n2\n3\n4\n5\n", ""},
        {"the middle line", {"+3", "A"}, "1\n2\nX3\n4\n5\n", ""},
        {"the last line", {"+5", "A"}, "1\n2\n3\n4\nX5\n", ""},
        {"past the end", {"+99", "A"}, "1\n2\n3\n4\nX5\n", ""},
        {"far past the end", {"+99999999999", "A"}, "1\n2\n3\n4\nX5\n", ""},
        {"+ alone", {"+", "A"}, "1\n2\n3\n4\nX5\n", ""},
        {"+0", {"+0", "A"}, "X1\n2\n3\n4\n5\n", ""},
        // The current window is the last one opened: X goes to B, Y (after NEXTW) to A.
        {"before the second of two files", {"A", "+4", "B"}, "Y1\n2\n3\n4\n5\n",
         "1\n2\n3\nX4\n5\n"},
        {"before the first of two files only", {"+2", "A", "B"}, "1\nY2\n3\n4\n5\n",
         "X1\n2\n3\n4\n5\n"},
        {"with an option between", {"+3", "-w80", "A"}, "1\n2\nX3\n4\n5\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.txt", five);
        dir.write("b.txt", five);
        std::vector<std::string> args;
        bool two = false;
        for (const std::string& a : c.args) {
            two = two || a == "B";
            args.push_back(a == "A" ? dir.file("a.txt") : a == "B" ? dir.file("b.txt") : a);
        }
        Session s;
        s.keys(two ? std::string("X\x07nY\x1a") : std::string("X\x1a")); // Ctrl-G n: NEXTW
        EXPECT_EQ(s.run(args), 0);
        EXPECT_EQ(dir.read("a.txt"), c.a);
        if (two) {
            EXPECT_EQ(dir.read("b.txt"), c.b);
        }
    }
}

// "+N" names no file: with nothing else it gets the usage line, like options alone.
TEST(OpenAtLine, APlusNAloneIsNoFileName) {
    for (const char* arg : {"+5", "+"}) {
        SCOPED_TRACE(arg);
        TempDir dir;
        Session s;
        EXPECT_EQ(run_in_folder_keeping_stderr(s, dir, {arg}), 1);
        EXPECT_EQ(show_bytes(dir.read("stderr")), show_bytes(usage));
    }
}

// A file whose name begins with a plus but holds other characters too is a file name.
TEST(OpenAtLine, APlusNameWithOtherCharactersIsAFile) {
    TempDir dir;
    dir.write("+5x", "plus\n");
    Session s;
    s.keys(std::string("X\x1a"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int status = s.run({"+5x"});
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("+5x"), "Xplus\n");
}

} // namespace
