// Files: reading with the 1200-byte pieces, writing whole and partial runs, backup names,
// and saving over a file with the previous version and its permission bits kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using Texts = std::vector<std::string>;

// The Lines form a ring closed by the sentinel, so the walk ends when it comes back there. An
// empty ring gives an empty vector. The texts are copied, so the result stays valid after the
// Lines change or are freed.
std::vector<std::string> texts(const Line* sentinel) {
    std::vector<std::string> t;
    for (const Line* l = sentinel->next; l != sentinel; l = l->next)
        t.push_back(line_text(l));
    return t;
}

// Counts from 0, and an n equal to the number of Lines lands on the sentinel itself. The write
// cases rely on this: with three Lines, first = 3 gives an empty run. One step further would wrap
// round to the first Line.
Line* nth(Line* sentinel, int n) {
    Line* l = sentinel->next;
    while (n-- > 0)
        l = l->next;
    return l;
}

// The mask drops the file type but keeps the set-id and sticky bits along with the permissions. A
// file that cannot be examined gives -1, which no masked mode can equal, so a comparison with an
// expected mode then fails.
int mode_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// A text window on a file in a fresh folder; everything is released afterwards.
class Files : public CleanEditorTest {
  protected:
    void SetUp() override {
        CleanEditorTest::SetUp();
        ctl_setup(24, 80, 0, 0); // the messages are kept in the control window's Line
    }
    void TearDown() override {
        // A test may end with mem_fail_nth still set, as LoadWithoutMemoryKeepsTheLinesReadSoFar
        // does with 2, so it goes back to 0 before any cleanup runs.
        mem_fail_nth(0);
        for (Window* win : windows) {
            // The sentinel eob is part of the window record, so the Lines have to be freed while
            // the window still exists. The base fixture is torn down last.
            lines_free(win->eob.next, &win->eob);
            window_free(win);
        }
        CleanEditorTest::TearDown();
    }


    // The name is only recorded in the window; no file is made for it. The window joins the list
    // before its Lines are inserted, so TearDown releases it even when an insertion fails.
    // Inserting at the sentinel appends, which keeps the order of t, and getting the sentinel back
    // counts as a failure.
    Window* window(const std::string& name, const Texts& t = {}) {
        Window* win = window_alloc(name.c_str());
        EXPECT_NE(win, nullptr);
        windows.push_back(win);
        for (const std::string& s : t)
            EXPECT_NE(line_insert(&win->eob, s.c_str(), -1), &win->eob);
        return win;
    }

    TempDir dir;
    // Every window made by window() is released through this list in TearDown, so a test must not
    // free one itself.
    std::vector<Window*> windows;
};

// ---- Reading ---------------------------------------------------------------------------

struct ReadCase {
    const char* what;
    // A std::string rather than a C string, because some contents hold a NUL in the middle.
    std::string content;
    Texts lines;
    Load code = Load::done; // a NUL is reported like a read error, the whole file read
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as ReadCase. A failing case is then shown by its label instead of a dump of its
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.what;
}

class FileLoad : public Files, public testing::WithParamInterface<ReadCase> {};

// The message is expected to be empty for the NUL cases too: file_load hands back only its code,
// even when that code is read_failed.
TEST_P(FileLoad, MakesOneLinePerLineOfTheFile) {
    dir.write("in.txt", GetParam().content);
    Window* win = window(dir.file("in.txt"));
    EXPECT_EQ(file_load(dir.file("in.txt").c_str(), &win->eob), GetParam().code);
    EXPECT_EQ(texts(&win->eob), GetParam().lines);
    EXPECT_EQ(take_message(), "");
}

// The first two lengths lie on either side of the 1200-byte piece: 1198 characters with a line end
// and a terminating NUL come to exactly 1200 bytes, 1199 characters to 1201. The longer ones need
// several pieces joined into one Line.
const std::string x1198(1198, 'x'), x1199(1199, 'x'), x5000(5000, 'x'), x1m(1000000, 'm');

// Contents with a NUL are built with an explicit length, since a plain literal would stop at the
// NUL. In "ab\0cd\nef\n" all 9 bytes count: the first line is cut to "ab", "cd" is dropped, and
// reading goes on with "ef". A line end closes a line rather than starting another, so "\n" is one
// empty line and an empty file has none.
INSTANTIATE_TEST_SUITE_P(
    Files, FileLoad,
    testing::Values(
        ReadCase{"lines", "one\n\ntwo\n", {"one", "", "two"}},
        ReadCase{"no_final_line_end", "one\ntwo", {"one", "two"}}, ReadCase{"empty_file", "", {}},
        ReadCase{"one_line_end", "\n", {""}},
        ReadCase{"fits_with_its_line_end", x1198 + "\nz\n", {x1198, "z"}},
        ReadCase{"of_1199", x1199 + "\nz\n", {x1199, "z"}},
        ReadCase{"of_1199_at_the_end", x1199, {x1199}},
        ReadCase{"of_twice_1199", x1199 + x1199 + "\n", {x1199 + x1199}},
        ReadCase{"of_twice_1199_and_two", x1199 + x1199 + "ab\n", {x1199 + x1199 + "ab"}},
        ReadCase{"of_5000", "a\n" + x5000 + "\nb\n", {"a", x5000, "b"}},
        ReadCase{"of_a_million", x1m + "\n" + x5000, {x1m, x5000}},
        ReadCase{"nul_ends_the_text", std::string("ab\0cd\nef\n", 9), {"ab", "ef"},
                 Load::read_failed},
        ReadCase{"nul_first", std::string("\0cd\nef", 6), {"", "ef"}, Load::read_failed},
        ReadCase{"nul_in_a_long_line", x1198 + std::string("\0", 1) + "tail\nz\n", {x1198, "z"},
                 Load::read_failed},
        ReadCase{"control_characters_kept", "a\tb\x1b\r\n\x7f\xff\n", {"a\tb\x1b\r", "\x7f\xff"}}),
    ByName());

// The given Line is "2", at index 1. Both lines of the file go in ahead of it in file order, so
// the second one read must not land before the first.
TEST_F(Files, LoadInsertsBeforeTheGivenLine) {
    dir.write("in.txt", "a\nb\n");
    Window* win = window(dir.file("w"), {"1", "2"});
    EXPECT_EQ(file_load(dir.file("in.txt").c_str(), nth(&win->eob, 1)), Load::done);
    EXPECT_EQ(texts(&win->eob), (Texts{"1", "a", "b", "2"}));
}

TEST_F(Files, LoadOfAMissingFileInsertsNothing) {
    Window* win = window(dir.file("w"), {"kept"});
    EXPECT_EQ(file_load(dir.file("missing.txt").c_str(), &win->eob), Load::open_failed);
    EXPECT_EQ(texts(&win->eob), Texts{"kept"});
    EXPECT_EQ(take_message(), "") << "the caller reports it";
}

// Only plain files are read: a folder, a FIFO (whose open would block with no writer) and a
// device are not even opened, and their window's text counts as not read.
TEST_F(Files, LoadOfAnythingButAPlainFileOpensNothing) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // A device node can be made only with the right to (as root, mostly).
    bool device = ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The empty name is the folder case. Each round gets its own window, so neither Lines nor a
    // partial mark can carry over from the round before.
    for (const char* name : {"", "fifo", "null"}) {
        if (!device && std::string(name) == "null")
            continue;
        Window* win = window(dir.file(name));
        EXPECT_EQ(file_load(win->name, &win->eob, &win->stamp), Load::open_failed) << name;
        EXPECT_TRUE(list_empty(&win->eob));
        EXPECT_TRUE(win->stamp.partial) << name;
    }
}

TEST_F(Files, LoadWithoutMemoryKeepsTheLinesReadSoFar) {
    dir.write("in.txt", "a\nb\nc\n");
    Window* win = window(dir.file("w"));
    // Set only after the window exists, so that the allocations for the window are not the ones
    // counted. The Line for "a" is made, the one for "b" fails, and loading stops there without
    // trying "c".
    mem_fail_nth(2);
    EXPECT_EQ(file_load(dir.file("in.txt").c_str(), &win->eob), Load::out_of_memory);
    EXPECT_EQ(texts(&win->eob), Texts{"a"});
    EXPECT_EQ(take_message(), "No memory to make line");
}

// The verbs are made to stand directly before a file name, as in "Error reading ...", which is why
// the last one ends in "for".
TEST(LoadErrorVerbs, NameEachFailure) {
    EXPECT_STREQ(load_error_verb(Load::open_failed), "opening");
    EXPECT_STREQ(load_error_verb(Load::read_failed), "reading");
    EXPECT_STREQ(load_error_verb(Load::out_of_memory), "allocating memory for");
}

// ---- Writing ---------------------------------------------------------------------------

struct WriteCase {
    const char* what;
    // startidx is where writing begins in the first Line. nlines is how many Lines further on the
    // last one stands, with -1 for the whole rest of the text. endidx is the index in that last
    // Line before which writing stops, with -1 for its end. So 0, 2, 5, 0 writes indexes 2 to 4 of
    // "abcdefghij", which is "cde".
    int first, startidx, endidx, nlines; // first: index of the first Line, 3 = the end
    std::string content;
    // Partial lines count as lines, but a partial line with nothing in it is neither written nor
    // counted.
    int count;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.what;
}

class FileWrite : public Files, public testing::WithParamInterface<WriteCase> {};

TEST_P(FileWrite, WritesWholeAndPartialLines) {
    const WriteCase& c = GetParam();
    Window* win = window(dir.file("w"), {"abcdefghij", "klmnopqrst", "uvwxyz"});
    std::string out = dir.file("out.txt");
    EXPECT_EQ(
        file_write(out.c_str(), nth(&win->eob, c.first), &win->eob, c.startidx, c.endidx, c.nlines),
        c.count);
    EXPECT_EQ(dir.read("out.txt"), c.content);
    // The message says "lines" for every count, 1 included.
    EXPECT_EQ(take_message(), out + "  " + std::to_string(c.count) + " lines");
}

// In "two_whole_then_part" the run starts at index 8 of the first Line ("ij"), takes the second
// whole and stops before index 2 of the third ("uv"). In "run_reaches_the_end" two Lines on from
// the second is already the sentinel, so endidx 4 has no Line to apply to and "uvwxyz" is written
// whole. An end at or before the start within one Line writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, FileWrite,
    testing::Values(WriteCase{"whole_text", 0, 0, -1, -1, "abcdefghij\nklmnopqrst\nuvwxyz\n", 3},
                    WriteCase{"from_a_later_line", 1, 0, -1, -1, "klmnopqrst\nuvwxyz\n", 2},
                    WriteCase{"empty_run", 3, 0, -1, -1, "", 0},
                    WriteCase{"empty_run_partial", 3, 2, 5, 0, "", 0},
                    WriteCase{"within_one_line", 0, 2, 5, 0, "cde\n", 1},
                    WriteCase{"within_one_line_to_its_end", 0, 7, -1, 0, "hij\n", 1},
                    WriteCase{"empty_range", 0, 5, 5, 0, "", 0},
                    WriteCase{"backward_range", 0, 5, 2, 0, "", 0},
                    WriteCase{"first_partial_last_partial", 0, 2, 3, 1, "cdefghij\nklm\n", 2},
                    WriteCase{"first_partial_last_whole", 0, 2, -1, 1, "cdefghij\nklmnopqrst\n", 2},
                    WriteCase{"last_range_empty", 0, 2, 0, 1, "cdefghij\n", 1},
                    WriteCase{"two_whole_then_part", 0, 8, 2, 2, "ij\nklmnopqrst\nuv\n", 3},
                    WriteCase{"run_reaches_the_end", 1, 3, 4, 2, "nopqrst\nuvwxyz\n", 2},
                    WriteCase{"more_lines_than_there_are", 0, 3, 4, 9,
                              "defghij\nklmnopqrst\nuvwxyz\n", 3}),
    ByName());

TEST_F(Files, WriteReplacesAnExistingFile) {
    // The old content is longer than the new, so a write that did not cut the file first would
    // leave its tail behind.
    dir.write("out.txt", "a much longer previous content\n\n\n");
    Window* win = window(dir.file("w"), {"new"});
    EXPECT_EQ(file_write(dir.file("out.txt").c_str(), win->eob.next, &win->eob, 0, -1, -1), 1);
    EXPECT_EQ(dir.read("out.txt"), "new\n");
}

TEST_F(Files, WriteThatCannotOpenReturnsMinusOne) {
    Window* win = window(dir.file("w"), {"text"});
    std::string out = dir.file("no/such/folder/out.txt");
    EXPECT_EQ(file_write(out.c_str(), win->eob.next, &win->eob, 0, -1, -1), -1);
    EXPECT_EQ(take_message(), "Error opening output file " + out);
    EXPECT_FALSE(dir.exists("no"));
}

TEST_F(Files, WriteThatFailsOnlyWhenClosingReturnsMinusOne) {
    // The full device takes every write into the stream buffer and fails when it is flushed.
    const std::string full = dir.full_device("full");
    if (full.empty())
        GTEST_SKIP() << "no device node can be made here";
    Window* win = window(dir.file("w"), {"a", "b"});
    EXPECT_EQ(file_write(full.c_str(), win->eob.next, &win->eob, 0, -1, -1), -1);
    EXPECT_EQ(take_message(), "Error writing output file " + full);
    // The second call asks for a partial run, the first character of "a", so that both whole and
    // partial writes are seen to report the failure.
    EXPECT_EQ(file_write(full.c_str(), win->eob.next, &win->eob, 0, 1, 0), -1);
    EXPECT_EQ(take_message(), "Error writing output file " + full);
}

// ---- Backup names ----------------------------------------------------------------------

struct BackupCase {
    std::string name, backup;
};

// The quotes keep the empty name visible in a failure report.
void PrintTo(const BackupCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class BackupName : public testing::TestWithParam<BackupCase> {};

TEST_P(BackupName, ReplacesTheExtensionOfTheLastComponent) {
    EXPECT_EQ(backup_name(GetParam().name.c_str()), GetParam().backup);
}

// These stems show that long names follow the same rule as short ones. With x156 the dot of ".txt"
// stands at index 156 and the extension is still replaced, while x156 + "yyyy" has no dot and
// keeps all 160 characters before ".Bu".
const std::string x150(150, 'x'), x154(154, 'x'), x156(156, 'x');

// A dot counts only after the last '/', '\\' or ':', so "src.d/main" gains an extension instead of
// losing "d/main". A leading dot counts as well: ".profile" becomes ".Bu". "notes.Bu" maps to
// itself, a case that saving has to handle on its own.
INSTANTIATE_TEST_SUITE_P(
    Files, BackupName,
    testing::Values(
        BackupCase{"notes.txt", "notes.Bu"}, BackupCase{"a.b.c", "a.b.Bu"},
        BackupCase{"README", "README.Bu"}, BackupCase{"notes.", "notes.Bu"},
        BackupCase{"notes.Bu", "notes.Bu"}, BackupCase{"src.d/main", "src.d/main.Bu"},
        BackupCase{"src.d/main.c", "src.d/main.Bu"}, BackupCase{"/home/u/.profile", "/home/u/.Bu"},
        BackupCase{"dev.x:file", "dev.x:file.Bu"}, BackupCase{"dir.x\\file", "dir.x\\file.Bu"},
        BackupCase{"dir\\file.x", "dir\\file.Bu"}, BackupCase{"", ".Bu"},
        // Only the first 156 characters count.
        BackupCase{x156 + "yyyy", x156 + "yyyy.Bu"}, BackupCase{x156 + ".txt", x156 + ".Bu"},
        BackupCase{x156 + ".d/f.txt", x156 + ".d/f.Bu"},
        BackupCase{x154 + ".txt", x154 + ".Bu"}, BackupCase{x150 + ".txt", x150 + ".Bu"}),
    [](const testing::TestParamInfo<BackupCase>& p) { return compact_name(p.param.name); });

// A made-up name takes the start of a name cut on a character boundary: a UTF-8 character
// the cut would split goes whole; bytes that are no character are cut where they stand.
struct CutCase {
    std::string name;
    std::string text;
    // The limit is in bytes, not characters. The expected cut is the number of bytes kept and may
    // fall below the limit.
    std::size_t max;
    std::size_t cut;
};

class NameCut : public testing::TestWithParam<CutCase> {};

TEST_P(NameCut, NeverSplitsACharacter) {
    const CutCase& c = GetParam();
    EXPECT_EQ(name_cut(c.text.data(), c.text.size(), c.max), c.cut);
}

// In "ab\xc3\xa9" a limit of 3 would keep \xc3 without its second byte, so the cut moves back to
// 2. With a four-byte character at the very start it moves back to 0. In "ab\xe4\xb8z" the lead
// byte is not followed by enough continuation bytes to form a character, so the cut stays at 3.
INSTANTIATE_TEST_SUITE_P(
    Files, NameCut,
    testing::Values(CutCase{"fits", "abc", 3, 3}, CutCase{"ascii", "abcd", 3, 3},
                    CutCase{"after_a_whole_character", "a\xc3\xa9z", 3, 3},
                    CutCase{"inside_two_bytes", "ab\xc3\xa9", 3, 2},
                    CutCase{"after_one_of_three", "a\xe4\xb8\xad", 2, 1},
                    CutCase{"after_two_of_three", "a\xe4\xb8\xad", 3, 1},
                    CutCase{"inside_four_bytes", "\xf0\x9f\x98\x80!", 3, 0},
                    CutCase{"lone_continuation_bytes", "a\x80\x80\x80\x80", 3, 3},
                    CutCase{"a_lead_byte_without_its_end", "ab\xe4\xb8z", 3, 3},
                    CutCase{"latin1_bytes", "caf\xe9s", 4, 4}),
    ByName());

// ---- Saving ----------------------------------------------------------------------------

TEST_F(Files, SaveKeepsThePreviousVersionAndItsPermissions) {
    dir.write("a.txt", "old one\nold two");
    dir.write("a.Bu", "an older backup\n");
    // Execute bits never come from creating a file with 0666, so finding 0751 after the save shows
    // that the mode was carried over.
    ASSERT_EQ(::chmod(dir.file("a.txt").c_str(), 0751), 0);
    Window* win = window(dir.file("a.txt"));
    ASSERT_EQ(file_load(win->name, &win->eob), Load::done);
    // Index -1 is the end of the Line and 0 the number of characters replaced, so the text is
    // appended. The result is checked because a failed replacement returns null.
    Line* l = line_replace(win->eob.next, -1, 0, " changed", -1);
    ASSERT_NE(l, nullptr);

    EXPECT_EQ(file_save(win), 2);
    EXPECT_EQ(take_message(), dir.file("a.txt") + "  2 lines");
    // The saved file gains a final line end, while the backup must match the old file byte for
    // byte, without one. The older backup is gone.
    EXPECT_EQ(dir.read("a.txt"), "old one changed\nold two\n");
    EXPECT_EQ(dir.read("a.Bu"), "old one\nold two");
    EXPECT_EQ(mode_of(dir.file("a.txt")), 0751);
}

TEST_F(Files, SaveOfANewFileMakesNoBackup) {
    Window* win = window(dir.file("new.txt"), {"x", "y", "z"});
    // The mask can be read only by setting it, so it is set to 022 for a moment and put back at
    // once. With a mask of 022 the new file is expected to have mode 0644.
    mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(file_save(win), 3);
    EXPECT_EQ(dir.read("new.txt"), "x\ny\nz\n");
    EXPECT_FALSE(dir.exists("new.Bu"));
    EXPECT_EQ(mode_of(dir.file("new.txt")), static_cast<int>(0666 & ~mask));
}

TEST_F(Files, SaveOfAnEmptyTextWritesAnEmptyFile) {
    dir.write("a.txt", "old\n");
    Window* win = window(dir.file("a.txt"));
    // The window was never loaded, so its text is empty although the file is not. The old content
    // must survive in the backup.
    EXPECT_EQ(file_save(win), 0);
    EXPECT_EQ(take_message(), dir.file("a.txt") + "  0 lines");
    EXPECT_EQ(dir.read("a.txt"), "");
    EXPECT_EQ(dir.read("a.Bu"), "old\n");
}

// backup_name gives "a.Bu" for "a.Bu", so the old and the new version cannot both be kept, and the
// new one wins.
TEST_F(Files, SaveOfAFileNamedLikeItsOwnBackupReplacesItWithoutABackup) {
    dir.write("a.Bu", "old\n");
    Window* win = window(dir.file("a.Bu"), {"new"});
    EXPECT_EQ(file_save(win), 1);
    EXPECT_EQ(dir.read("a.Bu"), "new\n");
}

TEST_F(Files, SaveIntoAnUnwritablePlaceReturnsMinusOne) {
    Window* win = window(dir.file("missing/a.txt"), {"text"});
    EXPECT_EQ(file_save(win), -1);
    EXPECT_EQ(take_message(), "Error opening output file " + dir.file("missing/a.txt"));
    EXPECT_FALSE(dir.exists("missing"));
}

// A folder read as a file (the user went on after "Error reading ... - proceed?") stays where
// it is with what it holds, and the save fails like any that cannot open its file; an old
// backup of that name is left alone too.
TEST_F(Files, SaveOverAFolderLeavesTheFolderAndItsBackupAlone) {
    ASSERT_EQ(::mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/main.c", "int main;\n");
    dir.write("src.Bu", "old backup\n");
    // The backup name of "src" is "src.Bu". If the folder were moved aside like a file, the write
    // would succeed and the old backup would be lost, so the checks below look at both.
    Window* win = window(dir.file("src"), {"text"});
    EXPECT_EQ(file_save(win), -1);
    EXPECT_EQ(take_message(), "Error opening output file " + dir.file("src"));
    EXPECT_EQ(dir.read("src/main.c"), "int main;\n");
    EXPECT_EQ(dir.read("src.Bu"), "old backup\n");
}

} // namespace

// ---- Through the editor ----------------------------------------------------------------

TEST(SaveInTheEditor, ExitWritesTheFileAndKeepsItsPreviousVersion) {
    TempDir dir;
    dir.write("f.txt", "one\ntwo\nthree");
    ASSERT_EQ(::chmod(dir.file("f.txt").c_str(), 0600), 0);
    Session s;
    s.keys(keys::ctrl('Z'));
    EXPECT_EQ(s.run({dir.file("f.txt")}), 0);
    EXPECT_EQ(dir.read("f.txt"), "one\ntwo\nthree\n");
    EXPECT_EQ(dir.read("f.Bu"), "one\ntwo\nthree");
    EXPECT_EQ(mode_of(dir.file("f.txt")), 0600);
    VtScreen screen(24, 80);
    // The screen as it stood before the terminal reset string (which starts with ESC >).
    std::size_t reset = s.output.rfind("\x1b>");
    // Without this check a missing reset string would go unnoticed, as substr with npos simply
    // takes the whole output.
    ASSERT_NE(reset, std::string::npos);
    screen.feed(std::string_view(s.output).substr(0, reset));
    // Rows count from 0, so 23 is the bottom one of 24. The path and the count have to fit into
    // its 80 columns.
    EXPECT_EQ(screen.row(23), dir.file("f.txt") + "  3 lines");
}
