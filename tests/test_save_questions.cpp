// The questions a save asks before it would throw text away (a file changed on disk since it
// was read, the same file saved from two windows, a file read only in part), WRITE's question
// before it replaces a file, and files that open and save unchanged whatever their line
// lengths, while a file holding a NUL asks before it is opened.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/e2e.h"
#include "text/text.h"
#include "window/record.h"

namespace {

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Run the editor in-process in `dir` with relative names; `before_key(n)` runs before the
// n-th key byte is handed over.
struct InDir {
    int status = -1;
    std::string output;
};

InDir run_in(const TempDir& dir, const std::vector<std::string>& args, const std::string& script,
           std::function<void(int)> before_key = {}) {
    char here[4096];
    InDir r;
    if (!getcwd(here, sizeof here) || chdir(dir.path().c_str()) != 0)
        return r;
    Session s;
    s.keys(key_bytes(script));
    if (before_key)
        s.on_read = [&] { before_key(s.bytes_read()); };
    r.status = s.run(args);
    r.output = s.output;
    if (chdir(here) != 0)
        r.status = -2;
    return r;
}

// ---- A file changed on disk --------------------------------------------------------------

struct ChangedCase {
    const char* what;
    const char* answer; // "y" or "n"
    const char* file;   // the file afterwards
    const char* backup; // its backup afterwards; null: none
};

class ChangedOnDisk : public testing::TestWithParam<ChangedCase> {};

// Another program rewrites the file after it was read: EXIT asks, and only yes replaces it.
TEST_P(ChangedOnDisk, ExitAsksBeforeReplacingIt) {
    const ChangedCase& c = GetParam();
    TempDir dir;
    dir.write("f.txt", "old\n");
    std::string keys = std::string("\"X\" <C-Z> \"") + c.answer + "\" <RET>";
    if (c.answer[0] == 'n')
        keys += " <GOLD> \"q\" \"y\" <RET>";
    InDir r = run_in(dir, {"f.txt"}, keys, [&](int n) {
        if (n == 1) // after the edit, before EXIT
            dir.write("f.txt", "theirs, longer\n");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.output, "File f.txt changed on disk - overwrite? ")) << show_bytes(r.output);
    EXPECT_EQ(dir.read("f.txt"), c.file);
    if (c.backup)
        EXPECT_EQ(dir.read("f.Bu"), c.backup);
    else
        EXPECT_FALSE(dir.exists("f.Bu"));
}

INSTANTIATE_TEST_SUITE_P(
    Save, ChangedOnDisk,
    testing::Values(ChangedCase{"no", "n", "theirs, longer\n", nullptr},
                    ChangedCase{"yes", "y", "Xold\n", "theirs, longer\n"}),
    ByName());

// The same file in two windows, only the current one edited. EXIT saves the other window
// first; the edited one then finds the file changed and asks, so its edits are never thrown
// into the backup unasked.
TEST(SameFileTwice, TheSecondSaveAsks) {
    for (const char* answer : {"y", "n"}) {
        TempDir dir;
        dir.write("f.txt", "old\n");
        std::string keys = std::string("\"X\" <C-Z> \"") + answer + "\" <RET>";
        if (answer[0] == 'n')
            keys += " <GOLD> \"q\" \"y\" <RET>";
        InDir r = run_in(dir, {"f.txt", "f.txt"}, keys);
        EXPECT_EQ(r.status, 0) << answer;
        EXPECT_TRUE(contains(r.output, "File f.txt changed on disk - overwrite? ")) << answer;
        EXPECT_EQ(dir.read("f.txt"), answer[0] == 'y' ? "Xold\n" : "old\n") << answer;
        EXPECT_EQ(dir.read("f.Bu"), "old\n") << answer;
    }
}

// A file saved without anything changing it on disk asks nothing.
TEST(SameFileTwice, AnUnchangedFileAsksNothing) {
    TempDir dir;
    dir.write("f.txt", "old\n");
    InDir r = run_in(dir, {"f.txt"}, "\"X\" <C-Z>");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(contains(r.output, "overwrite?"));
    EXPECT_EQ(dir.read("f.txt"), "Xold\n");
}

// ---- A file read only in part -------------------------------------------------------------

// Memory ran out while the file was read, and the user went on with the part: the first save
// asks, no leaves the file whole, and yes (once) replaces it.
class PartlyRead : public CleanEditorTest {};

TEST_F(PartlyRead, TheFirstSaveAsks) {
    TempDir dir;
    dir.write("f.txt", "a\nb\nc\n");
    ctl_setup(24, 80, 0, 0);
    std::string answers = "n\ry\r";
    std::size_t at = 0;
    in_set_source([&] { return at < answers.size() ? static_cast<unsigned char>(answers[at++]) : -1; });
    Window* w = window_alloc(dir.file("f.txt").c_str());
    ASSERT_NE(w, nullptr);
    mem_fail_nth(2);
    EXPECT_EQ(file_load(w->name, &w->eob, &w->stamp), Load::out_of_memory);
    mem_fail_nth(0);
    EXPECT_TRUE(w->stamp.partial);
    EXPECT_EQ(file_save(w), -1) << "answered no";
    EXPECT_EQ(dir.read("f.txt"), "a\nb\nc\n");
    EXPECT_FALSE(dir.exists("f.Bu"));
    EXPECT_EQ(file_save(w), 1) << "answered yes";
    EXPECT_EQ(dir.read("f.txt"), "a\n");
    EXPECT_EQ(dir.read("f.Bu"), "a\nb\nc\n");
    EXPECT_EQ(at, answers.size());
    lines_free(w->eob.next, &w->eob);
    window_free(w);
}

// A file that cannot be read (write-only, as an ordinary user) and is opened anyway: EXIT
// asks before the empty-started text replaces it. Runs the built editor as nobody.
TEST(UnreadableFile, AnsweredYesAsksAtTheSave) {
    const char* bin = std::getenv("PLIV_BINARY");
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || !bin || access(bin, X_OK) != 0)
        GTEST_SKIP() << "needs the superuser, setpriv and the built editor";
    for (const char* answer : {"n", "y"}) {
        TempDir top;
        chmod(top.path().c_str(), 0755);
        std::string w = top.file("w");
        ASSERT_EQ(mkdir(w.c_str(), 0755), 0);
        ASSERT_EQ(chown(w.c_str(), 65534, 65534), 0);
        top.write("w/f.txt", "old\n");
        ASSERT_EQ(chown(top.file("w/f.txt").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(top.file("w/f.txt").c_str(), 0200), 0);
        std::string keys = std::string("\"y\" <RET> \"X\" <C-Z> \"") + answer + "\" <RET>";
        if (answer[0] == 'n')
            keys += " <GOLD> \"q\" \"y\" <RET>";
        TempDir io;
        io.write("keys", key_bytes(keys));
        const std::string program = editor_copy_for_anyone(top.path());
        ASSERT_NE(program, "");
        CommandRun r = run_command("cd '" + w + "' && /usr/bin/setpriv --reuid=65534 --regid=65534 "
                                   "--clear-groups '" + program + "' f.txt < '" + io.file("keys") +
                                   "' 2>'" + io.file("err") + "'");
        EXPECT_EQ(r.status, 0) << answer;
        EXPECT_TRUE(contains(r.out, "Error opening f.txt - proceed? ")) << answer;
        EXPECT_TRUE(contains(r.out, "File f.txt was not read completely - overwrite? ")) << answer;
        EXPECT_EQ(top.read("w/f.txt"), answer[0] == 'y' ? "X\n" : "old\n") << answer;
        EXPECT_EQ(top.exists("w/f.Bu"), answer[0] == 'y') << answer;
    }
}

// ---- WRITE over an existing file ------------------------------------------------------

TEST(WriteAsks, BeforeReplacingAnExistingFileAndNeverForANewOne) {
    TempDir dir;
    dir.write("f.txt", "text\n");
    const std::string kept(15000, 'k');
    dir.write("g.txt", kept);
    ScriptRun run = run_script(
        {dir.file("f.txt")},
        "<GOLD> \"w\" \"" + dir.file("g.txt") + "\" <RET> <SCREEN> \"n\" <RET> "
        "<GOLD> \"w\" \"" + dir.file("h.txt") + "\" <RET> <SCREEN> \"c\" <RET> "
        "<GOLD> \"w\" \"" + dir.file("g.txt") + "\" <RET> \"y\" <RET> \"p\" <RET> "
        "<GOLD> \"q\" \"y\" <RET>");
    EXPECT_EQ(run.oracle, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.at.size(), 2u);
    EXPECT_EQ(run.at[0][23], "File " + dir.file("g.txt") + " exists - overwrite?");
    EXPECT_EQ(run.at[1][23], "Current buffer(C), Paste buffer(P), or Select range(S):");
    EXPECT_EQ(dir.read("h.txt"), "text\n");
    EXPECT_EQ(dir.read("g.txt"), "") << "yes, then the empty paste buffer";
    EXPECT_TRUE(contains(run.output, dir.file("g.txt") + "  0 lines"));
}

TEST(WriteAsks, NoLeavesTheFileAsItWas) {
    TempDir dir;
    dir.write("f.txt", "text\n");
    const std::string kept(15000, 'k');
    dir.write("g.txt", kept);
    InDir r = run_in(dir, {"f.txt"}, "<GOLD> \"w\" \"g.txt\" <RET> \"n\" <RET> <GOLD> \"q\" \"y\" <RET>");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("g.txt"), kept);
    EXPECT_FALSE(contains(r.output, "Current buffer(C)")) << "WRITE ended at no";
}

// ---- Open and EXIT without an edit --------------------------------------------------------

struct Unchanged {
    const char* what;
    std::string content;
};

class OpenAndExit : public testing::TestWithParam<Unchanged> {};

TEST_P(OpenAndExit, LeavesTheFileByteForByte) {
    TempDir dir;
    dir.write("f.txt", GetParam().content);
    InDir r = run_in(dir, {"f.txt"}, "<C-Z>");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.read("f.txt") == GetParam().content) << "the file changed";
    EXPECT_TRUE(contains(r.output, "f.txt  " + std::to_string(std::count(
                                         GetParam().content.begin(), GetParam().content.end(), '\n')) +
                                         " lines"));

    const char* bin = std::getenv("PLIV_BINARY");
    if (!bin || access(bin, X_OK) != 0)
        return;
    TempDir other;
    other.write("f.txt", GetParam().content);
    other.write("keys", key_bytes("<C-Z>"));
    CommandRun b = run_command("cd '" + other.path() + "' && '" + bin + "' f.txt < keys 2>err");
    EXPECT_EQ(b.status, 0);
    EXPECT_TRUE(other.read("f.txt") == GetParam().content) << "the built editor changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Save, OpenAndExit,
    testing::Values(Unchanged{"exactly_1199", std::string(1199, 'a') + "\nb\n"},
                    Unchanged{"of_5000", "x\n" + std::string(5000, 'c') + "\ny\n"},
                    Unchanged{"of_a_million", std::string(1000000, 'm') + "\n"},
                    Unchanged{"long_lines_with_tabs_and_8_bit",
                              std::string(2398, '\t') + "\n" + std::string(70000, '\xe9') + "\n"}),
    ByName());

// A NUL cannot be held: opening asks; no opens nothing (the file stays), yes keeps the text
// up to each NUL and its save asks nothing more.
TEST(NulByte, OpeningAsksAndYesIsTheConsent) {
    const std::string content("ab\0cd\nef\n", 9);
    for (const char* answer : {"n", "y"}) {
        TempDir dir;
        dir.write("f.bin", content);
        std::string keys = std::string("\"") + answer + "\" <RET>";
        if (answer[0] == 'y')
            keys += " <C-Z>";
        InDir r = run_in(dir, {"f.bin"}, keys);
        EXPECT_EQ(r.status, 0) << answer;
        EXPECT_TRUE(contains(r.output, "Error reading f.bin - proceed? ")) << answer;
        EXPECT_FALSE(contains(r.output, "overwrite?")) << answer;
        if (answer[0] == 'n') {
            EXPECT_TRUE(dir.read("f.bin") == content);
            EXPECT_FALSE(dir.exists("f.Bu"));
        } else {
            EXPECT_EQ(dir.read("f.bin"), "ab\nef\n");
            EXPECT_TRUE(dir.read("f.Bu") == content);
        }
    }
}

} // namespace
