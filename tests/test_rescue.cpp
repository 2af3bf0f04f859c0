// The emergency save: which windows count as changed (every change to their text, and
// nothing else), and how the emergency file is made: a new name beside the file, never over
// anything nor through a link, with the file's permission bits, and in the current or the
// home folder when the file's own folder cannot take it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using keys::gold;

const std::string EXIT_KEY = keys::ctrl('Z');
const std::string TEXT = "Ab cd\nef\n";

struct ChangeCase {
    const char* what;
    std::string keys;
    std::string saved; // the emergency file's text; "" when none may be written
};

// Each run ends by running out of keys, the end of console input.
const ChangeCase change_cases[] = {
    {"typing", "x", "xAb cd\nef\n"},
    {"a line break", keys::RET, "\nAb cd\nef\n"},
    {"DELC", keys::KPCOMMA, "b cd\nef\n"},
    {"DELL and UNDL, back to the same text", keys::PF4 + gold(keys::PF4), TEXT},
    {"cut and paste elsewhere", keys::KPPERIOD + keys::RIGHT + keys::KP6 + keys::DOWN + gold(keys::KP6),
     "b cd\nAef\n"},
    {"SUBST", gold("S") + "cd" + keys::RET + "XY" + keys::RET + "C" + keys::RET, "Ab XY\nef\n"},
    {"CHGCS", keys::KPPERIOD + keys::RIGHT + keys::RIGHT + gold(keys::KP1), "aB cd\nef\n"},
    {"INCLD", keys::DOWN + gold("I") + "more.txt" + keys::RET, "Ab cd\nm1\nm2\nef\n"},
    // WRITE copies the text elsewhere: the window's own file still lacks the change.
    {"WRITE after typing", "x" + gold("W") + "out.txt" + keys::RET + "C" + keys::RET,
     "xAb cd\nef\n"},

    {"moving about", keys::DOWN + keys::RIGHT + keys::UP + keys::LEFT + keys::NEXT, ""},
    {"DELCH at the start of the text", keys::DEL, ""},
    {"DELEL at the end of a line", keys::KP2 + gold(keys::KP2), ""},
    {"UNDC and PASTE with nothing deleted", gold(keys::KPCOMMA) + gold(keys::KP6), ""},
    {"SUBST without a match", gold("S") + "zz" + keys::RET + "y" + keys::RET + "C" + keys::RET,
     ""},
    {"CHGCS on no letters", keys::RIGHT + keys::RIGHT + keys::KPPERIOD + keys::RIGHT +
                                gold(keys::KP1), ""},
    {"WRITE of the text", gold("W") + "out.txt" + keys::RET + "C" + keys::RET, ""},
    {"INCLD of a missing file", gold("I") + "missing.txt" + keys::RET, ""},
};

TEST(ChangedWindows, EveryChangeAndNothingElseLeavesAnEmergencyFile) {
    for (const ChangeCase& c : change_cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.txt", TEXT);
        dir.write("more.txt", "m1\nm2\n");
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0); // the names typed at prompts are in here
        Session s;
        s.keys(c.keys);
        int status = s.run({"a.txt"});
        ASSERT_EQ(chdir(here), 0);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(dir.read("a.txt"), TEXT);
        EXPECT_EQ(dir.exists("a.txt.save"), !c.saved.empty());
        if (!c.saved.empty()) {
            EXPECT_EQ(dir.read("a.txt.save"), c.saved);
        }
    }
}

// A window whose file could not be written at EXIT stays open with its change.
TEST(ChangedWindows, AFailedSaveKeepsTheChange) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    Session s;
    // The folder cannot be read as a file: go on (y), type, EXIT fails, the input ends.
    s.keys("y" + keys::RET + "x" + EXIT_KEY);
    EXPECT_EQ(s.run({dir.file("sub")}), 2);
    EXPECT_EQ(dir.read("sub.save"), "x\n");
}

// ---- The emergency file --------------------------------------------------------------------

class Rescue : public CleanEditorTest {
  protected:
    TempDir dir;
    Window* w = nullptr;
    char here_[4096] = {};
    std::string home_;
    bool had_home_ = false;

    void SetUp() override {
        CleanEditorTest::SetUp();
        ASSERT_NE(getcwd(here_, sizeof here_), nullptr);
        if (const char* h = std::getenv("HOME")) {
            had_home_ = true;
            home_ = h;
        }
        // Never the real home folder: one of our own, which does not exist unless made.
        setenv("HOME", dir.file("home").c_str(), 1);
    }
    void TearDown() override {
        if (w) {
            lines_free(w->eob.next, &w->eob);
            window_free(w);
        }
        if (chdir(here_) != 0)
            ADD_FAILURE() << "chdir back";
        if (had_home_)
            setenv("HOME", home_.c_str(), 1);
        else
            unsetenv("HOME");
        CleanEditorTest::TearDown();
    }
    // A window on `name` holding the lines.
    void window(const std::string& name, const std::vector<std::string>& lines) {
        w = window_alloc(name.c_str());
        ASSERT_NE(w, nullptr);
        for (const std::string& l : lines)
            line_insert(&w->eob, l.c_str(), -1);
    }
    static int mode_of(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
};

TEST_F(Rescue, WritesTheLinesBesideTheFileWithItsPermissionBits) {
    dir.write("t.txt", "old\n");
    ASSERT_EQ(chmod(dir.file("t.txt").c_str(), 0754), 0);
    window(dir.file("t.txt"), {"first", "", "caf\xc3\xa9 \x01\t"});
    std::string where;
    mode_t old = umask(077); // the bits are the file's, whatever the umask
    bool ok = file_rescue(w, where);
    umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(where, dir.file("t.txt.save"));
    EXPECT_EQ(dir.read("t.txt.save"), "first\n\ncaf\xc3\xa9 \x01\t\n");
    EXPECT_EQ(mode_of(where), 0754);
    EXPECT_EQ(dir.read("t.txt"), "old\n");
}

TEST_F(Rescue, ANewFileIsPrivateAndAnEmptyTextAnEmptyFile) {
    window(dir.file("new.txt"), {});
    std::string where;
    ASSERT_TRUE(file_rescue(w, where));
    EXPECT_EQ(where, dir.file("new.txt.save"));
    EXPECT_EQ(dir.read("new.txt.save"), "");
    EXPECT_EQ(mode_of(where), 0600);
    EXPECT_FALSE(dir.exists("new.txt"));
}

// Taken names are skipped, whatever holds them: a file, a link to a file, a dangling link
// and a folder. Nothing they hold or point at changes.
TEST_F(Rescue, NeverReplacesNorFollowsWhatHasTheName) {
    dir.write("t.txt", "old\n");
    dir.write("t.txt.save", "an earlier rescue\n");
    dir.write("target", "kept\n");
    ASSERT_EQ(symlink("target", dir.file("t.txt.save.1").c_str()), 0);
    ASSERT_EQ(symlink("victim", dir.file("t.txt.save.2").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("t.txt.save.3").c_str(), 0700), 0);
    window(dir.file("t.txt"), {"new"});
    std::string where;
    ASSERT_TRUE(file_rescue(w, where));
    EXPECT_EQ(where, dir.file("t.txt.save.4"));
    EXPECT_EQ(dir.read("t.txt.save.4"), "new\n");
    EXPECT_EQ(dir.read("t.txt.save"), "an earlier rescue\n");
    EXPECT_EQ(dir.read("target"), "kept\n");
    EXPECT_FALSE(dir.exists("victim"));
}

struct FolderCase {
    const char* what;
    bool cwd_gone;  // the current folder has been removed
    bool home_made; // the home folder exists
    const char* expect; // where the file goes, relative to the scratch folder; null: nowhere
};

// The file's folder does not exist: the current folder takes the file, or else the home
// folder; with neither, nothing is written and the caller hears so.
TEST_F(Rescue, FallsBackToTheCurrentThenTheHomeFolder) {
    const FolderCase cases[] = {
        {"current folder", false, true, "work/t.txt.save"},
        {"home folder", true, true, "home/t.txt.save"},
        {"nowhere", true, false, nullptr},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        setenv("HOME", d.file("home").c_str(), 1);
        if (c.home_made) {
            ASSERT_EQ(mkdir(d.file("home").c_str(), 0700), 0);
        }
        ASSERT_EQ(mkdir(d.file("work").c_str(), 0700), 0);
        ASSERT_EQ(chdir(d.file("work").c_str()), 0);
        if (c.cwd_gone) {
            ASSERT_EQ(rmdir(d.file("work").c_str()), 0);
        }
        window(d.file("gone/t.txt"), {"text"});
        std::string where;
        bool ok = file_rescue(w, where);
        ASSERT_EQ(chdir(here_), 0);
        lines_free(w->eob.next, &w->eob);
        window_free(w);
        w = nullptr;
        EXPECT_EQ(ok, c.expect != nullptr);
        if (c.expect) {
            EXPECT_EQ(d.read(c.expect), "text\n");
            EXPECT_EQ(mode_of(d.file(c.expect)), 0600);
        }
        EXPECT_FALSE(d.exists("gone"));
    }
}

} // namespace
