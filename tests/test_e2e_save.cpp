// Data safety at EXIT: the file holds exactly the text, the previous version is kept under the
// backup name, and a save that fails keeps the window with its text, says why, leaves the
// previous version in place, and a later EXIT still saves every edit.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/e2e.h"
#include "support/program.h"

#include "window/record.h"

namespace {

struct Saved {
    const char* what;
    const char* start;   // file content before the run; null: no such file
    const char* keys;
    const char* expect;  // file content after the run
};

class ExitSaves : public testing::TestWithParam<Saved> {};

TEST_P(ExitSaves, ExactlyTheTextWithABackupOfThePreviousVersion) {
    const Saved& c = GetParam();
    TempDir dir;
    if (c.start)
        dir.write("f.txt", c.start);
    ScriptRun run = run_script({dir.file("f.txt")}, c.keys);
    EXPECT_EQ(run.oracle, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(show_bytes(dir.read("f.txt")), show_bytes(c.expect)) << c.what;
    if (c.start)
        EXPECT_EQ(show_bytes(dir.read("f.Bu")), show_bytes(c.start)) << c.what;
    else
        EXPECT_FALSE(dir.exists("f.Bu")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Save, ExitSaves,
    testing::Values(
        Saved{"unchanged", "a\n\tb\n", "<C-Z>", "a\n\tb\n"},
        Saved{"last line without its line end", "a\nb", "<C-Z>", "a\nb\n"},
        Saved{"every byte but NUL kept", "\x01\x1b\x7f\xff\t\r x\n", "<C-Z>",
              "\x01\x1b\x7f\xff\t\r x\n"},
        Saved{"empty file", "", "<C-Z>", ""},
        Saved{"every line deleted", "a\nb\n", "<PF4> <PF4> <F10>", ""},
        Saved{"typed, split and joined", "ab\ncd\n",
              "<RIGHT> \"X\" <RET> <KP2> <KP,> <KP2> \"!\" <C-Z>", "aX\nbcd!\n"},
        Saved{"a new file", nullptr, "\"y\" <RET> \"new\" <RET> \"text\" <C-Z>", "new\ntext\n"},
        Saved{"GOLD E", "x\n", "\"y\" <GOLD> \"e\"", "yx\n"}),
    ByName());

// The text of a window, one line end after every line.
std::string window_text(const Window* w) {
    std::string t;
    for (const Line* l = w->eob.next; l != &w->eob; l = l->next)
        t += std::string(line_text(l)) + "\n";
    return t;
}

// A failed save: the file size limit makes every write past `limit` bytes fail (also for
// root, whom a read-only folder would not stop). The failure leaves the file and its backup
// name as they were. The limit is lifted at the key after the first EXIT, so the second
// EXIT must save the text with every edit made in between.
TEST(SaveFails, WindowAndTextStayAndTheNextExitSavesEverything) {
    TempDir dir;
    const std::string old = "old version\n";
    dir.write("f.txt", old);
    KeyScript ks = parse_keys("<GOLD> <KP4> \"a longer text than the file may grow to\" <C-Z> "
                              "<SCREEN> <RET> \"more\" <C-Z>");

    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    struct rlimit small = was;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    VtScreen vt(24, 80);
    Session s;
    s.keys(ks.bytes());
    ScreenOracle oracle(s, vt, ks.boundaries());
    std::string text_after_failure, file_after_failure, shown;
    bool backup_after_failure = true;
    bool window_kept = false;
    oracle.at_key = [&](int keys) {
        if (keys == static_cast<int>(ks.marks[0])) {
            setrlimit(RLIMIT_FSIZE, &was);
            window_kept = curwin != nullptr;
            if (curwin)
                text_after_failure = window_text(curwin);
            file_after_failure = dir.read("f.txt");
            backup_after_failure = dir.exists("f.Bu");
            shown = s.output;
        }
    };
    int status = s.run({dir.file("f.txt")});
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_EQ(oracle.failure, "");
    ASSERT_TRUE(window_kept) << "the window stays when its file cannot be written";
    EXPECT_EQ(text_after_failure, "old version\na longer text than the file may grow to\n");
    EXPECT_NE(shown.find("Error writing output file " + dir.file("f.txt")), std::string::npos)
        << "the failure is reported";
    EXPECT_EQ(file_after_failure, old) << "a failed save changes nothing";
    EXPECT_FALSE(backup_after_failure) << "a failed save changes nothing";
    EXPECT_EQ(dir.read("f.Bu"), old) << "the successful save keeps the previous version";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("f.txt"), "old version\na longer text than the file may grow to\nmore\n");
}

TEST(SaveFails, FileThatCannotBeCreatedKeepsTheWindow) {
    TempDir dir;
    std::string name = dir.file("no-such-folder/f.txt");
    ScriptRun run = run_script({name}, "\"y\" <RET> \"kept\" <C-Z> <SCREEN> <GOLD> \"q\" \"y\" <RET>");
    EXPECT_EQ(run.oracle, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.at.size(), 1u);
    EXPECT_EQ(run.at[0][0], "kept");
    EXPECT_NE(run.output.find("Error opening output file " + name), std::string::npos);
}

TEST(SaveFails, ReadOnlyFolderKeepsThePreviousVersionUnderItsOwnName) {
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    TempDir dir;
    dir.write("f.txt", "old\n");
    chmod(dir.path().c_str(), 0555);
    ScriptRun run = run_script({dir.file("f.txt")}, "\"new \" <C-Z> <SCREEN> <GOLD> \"q\" \"y\" <RET>");
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.oracle, "");
    ASSERT_EQ(run.at.size(), 1u);
    EXPECT_EQ(run.at[0][0], "new old");
    EXPECT_NE(run.output.find("Error opening output file"), std::string::npos);
    EXPECT_EQ(dir.read("f.txt"), "old\n");
}

// A file that lies directly in a temporary folder ($TMPDIR here, a scratch folder) is
// someone's temporary copy, as sudoedit makes one: a save keeps no backup beside it, also
// when it is rewritten in place (a second hard link) or reached through a link. A file in a
// folder below it keeps its backup as everywhere.
TEST(SaveBackup, NoneForAFileDirectlyInATemporaryFolder) {
    NEED_BINARY();
    struct Case {
        const char* what;
        const char* name; // as the editor is given it, from the temporary folder
        const char* file; // the file the save writes
        const char* backup;
        bool kept;
    };
    const Case cases[] = {
        {"directly inside", "site.conf", "site.conf", "site.Bu", false},
        {"in place, with a second link", "linked.conf", "linked.conf", "linked.Bu", false},
        {"through a link from below", "sub/link.conf", "target.conf", "target.Bu", false},
        {"in a folder below", "sub/own.conf", "sub/own.conf", "sub/own.Bu", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ASSERT_EQ(mkdir(tmp.file("sub").c_str(), 0700), 0);
        tmp.write(c.file, "old\n");
        if (std::string(c.name) == "linked.conf") {
            ASSERT_EQ(link(tmp.file("linked.conf").c_str(), tmp.file("sub/other").c_str()), 0);
        }
        if (std::string(c.name) == "sub/link.conf") {
            ASSERT_EQ(symlink("../target.conf", tmp.file("sub/link.conf").c_str()), 0);
        }
        ProgramRun r = run_program({editor_binary(), "-p24", "-w80", c.name}, "new " + keys::ctrl('Z'),
                                   {.cwd = tmp.path(),
                                    .env = {"TMPDIR=" + tmp.path(), "HOME=" + tmp.path(),
                                            "XDG_CONFIG_HOME=" + tmp.path(), "LC_ALL=C"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tmp.read(c.file), "new old\n");
        EXPECT_EQ(tmp.exists(c.backup), c.kept);
        if (c.kept) {
            EXPECT_EQ(tmp.read(c.backup), "old\n");
        }
    }
}

} // namespace
