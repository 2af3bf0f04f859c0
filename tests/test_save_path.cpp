// Where a save puts the text and what it leaves behind, for every kind of name a window can
// have: plain files, symbolic links (relative, absolute, chains, dangling), hard links, files
// of other owners and with set-id bits, read-only files and folders, devices, FIFOs, a file
// named like its own backup, long paths. Each row runs twice: the save in-process
// (file_load, an edit, file_save) and the built editor typing the edit and pressing EXIT.
// Then: saves that fail on a size limit (retried, two windows, killed half-way), a link
// planted while saves run, the questions asked before a save, and long lines and NULs.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/e2e.h"
#include "support/program.h"
#include "text/text.h"
#include "window/record.h"

namespace {

constexpr unsigned nobody_id = 65534;

bool root() { return geteuid() == 0; }

std::string binary() { return editor_binary(); }

bool have_binary() { return editor_binary_runs(); }

bool have_setpriv() { return access("/usr/bin/setpriv", X_OK) == 0; }

// ---- A scratch folder another user can reach -----------------------------------------

// The work folder "w" inside a TempDir whose top is opened to everybody, so that a run as
// nobody can reach it; "w" itself belongs to nobody when asked.
struct Scratch {
    TempDir top;
    std::string w;
    explicit Scratch(bool nobody_owns = false) {
        chmod(top.path().c_str(), 0755);
        w = top.file("w");
        mkdir(w.c_str(), 0755);
        if (nobody_owns && chown(w.c_str(), nobody_id, nobody_id) != 0)
            ADD_FAILURE() << "cannot give the folder to nobody";
    }
    std::string at(const std::string& name) const { return w + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        top.write("w/" + name, text);
    }
    std::string read(const std::string& name) const { return top.read("w/" + name); }
    bool exists(const std::string& name) const {
        struct stat st;
        return lstat(at(name).c_str(), &st) == 0;
    }
    // Names in the work folder tree that a save left behind (they start with a dot).
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(w, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            std::string n = it->path().filename().string();
            if (!n.empty() && n[0] == '.')
                left.push_back(it->path().string());
        }
        return left;
    }
};

struct Status {
    bool exists = false;
    bool link = false;
    int mode = -1;
    unsigned uid = 0;
    unsigned long nlink = 0;
    std::string to; // a link's target
};

Status status_of(const std::string& path) {
    Status s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.link = S_ISLNK(st.st_mode);
    s.mode = static_cast<int>(st.st_mode & 07777);
    s.uid = st.st_uid;
    s.nlink = st.st_nlink;
    if (s.link) {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        if (n > 0)
            s.to.assign(buf, static_cast<std::size_t>(n));
    }
    return s;
}

// Give up the superuser's rights for good: this process becomes nobody.
bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobody_id) == 0 && setuid(nobody_id) == 0;
}

// ---- The two ways a row runs ----------------------------------------------------------

struct Outcome {
    std::string message; // the control row's message after the save
    std::string output;  // every byte the editor sent (the built editor only)
    int status = -1;
};

// In a child (as nobody when asked), in the work folder: read `name` into a window, put
// "X" before its first character, save. The message comes back through a pipe.
Outcome save_in_process(const Scratch& s, const std::string& name, bool as_nobody) {
    int p[2];
    if (pipe(p) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if ((as_nobody && !become_nobody()) || chdir(s.w.c_str()) != 0)
            _exit(120);
        clean_globals();
        out_set_sink([](std::string_view) {});
        in_set_source([] { return -1; });
        ctl_setup(24, 399, 0, 0);
        Window* w = window_alloc(name.c_str());
        if (!w)
            _exit(121);
        (void)file_load(name.c_str(), &w->eob, &w->stamp);
        if (list_empty(&w->eob))
            line_insert(&w->eob, "X", 1);
        else if (!line_replace(w->eob.next, 0, 0, "X", 1))
            _exit(122);
        int r = file_save(w);
        std::string m = take_message();
        if (write(p[1], m.data(), m.size()) < 0)
            _exit(123);
        _exit(r < 0 ? 1 : 0);
    }
    close(p[1]);
    Outcome o;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
        o.message.append(buf, static_cast<std::size_t>(n));
    close(p[0]);
    int st;
    waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

struct Limits {
    long long fsize = -1;     // RLIMIT_FSIZE in bytes; -1 none
    bool ignore_xfsz = true;  // a write past the limit fails rather than killing
};

// The built editor in the work folder (as nobody through setpriv when asked), on pipes,
// with these arguments and keys.
Outcome run_binary(const Scratch& s, const std::vector<std::string>& args, const std::string& keys,
                   bool as_nobody, Limits lim = {}) {
    const std::string program = as_nobody ? editor_copy_for_anyone(s.top.path()) : binary();
    if (program.empty())
        return {};
    std::vector<std::string> words;
    if (as_nobody)
        words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    auto limits = [lim] {
        struct sigaction act {};
        act.sa_handler = lim.ignore_xfsz ? SIG_IGN : SIG_DFL;
        sigaction(SIGXFSZ, &act, nullptr);
        if (lim.fsize >= 0) {
            struct rlimit r {static_cast<rlim_t>(lim.fsize), static_cast<rlim_t>(lim.fsize)};
            setrlimit(RLIMIT_FSIZE, &r);
            struct rlimit nocore {0, 0};
            setrlimit(RLIMIT_CORE, &nocore);
        }
    };
    // Standard error goes to the scratch folder, beside the work folder, and an emergency
    // file tried in the home folder stays in the scratch folder.
    ProgramRun run = run_program(words, keys,
                                 {.cwd = s.w,
                                  .env = {"HOME=" + s.top.path() + "/home"},
                                  .err_file = s.top.path() + "/stderr",
                                  .before_exec = limits});
    Outcome o;
    o.output = std::move(run.out);
    o.status = run.status;
    return o;
}

// ---- The table ------------------------------------------------------------------------

enum class Who { anyone, root, nobody };

struct PathCase {
    const char* what;
    Who who;
    std::function<bool(const Scratch&)> setup; // false: this machine cannot make it (skip)
    const char* open;                           // the name the window is opened on
    bool asks_on_open;                          // the file cannot be opened: "y" goes on
    bool saves;                                 // the save succeeds
    const char* file;                           // where the text must be ...
    const char* text;                           // ... and what it must be
    const char* backup;                         // the backup name; null: none may appear
    const char* backup_text;                    // null: the backup name holds no file
    int mode;                                   // the file's mode afterwards; -1 unchecked
    int uid;                                    // the file's owner afterwards; -1 unchecked
    const char* link;                           // a name that must still be a link ...
    const char* link_to;                        // ... to this
    std::function<std::string(const Scratch&)> more; // further checks: "" or what is wrong
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

bool make(const Scratch& s, const std::string& name, const std::string& text, int mode,
          int uid = -1) {
    s.write(name, text);
    if (chmod(s.at(name).c_str(), static_cast<mode_t>(mode)) != 0)
        return false;
    if (uid >= 0 && chown(s.at(name).c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)) != 0)
        return false;
    return true;
}

const std::string long_folder = "p.q/" + std::string(160, 'a');

const PathCase path_cases[] = {
    {"plain file", Who::anyone, [](const Scratch& s) { return make(s, "f.txt", "old\n", 0640); },
     "f.txt", false, true, "f.txt", "Xold\n", "f.Bu", "old\n", 0640, -1, nullptr, nullptr, {}},
    {"relative link", Who::anyone,
     [](const Scratch& s) {
         mkdir(s.at("sub").c_str(), 0755);
         return make(s, "sub/t.txt", "old\n", 0600) && symlink("sub/t.txt", s.at("l.txt").c_str()) == 0;
     },
     "l.txt", false, true, "sub/t.txt", "Xold\n", "sub/t.Bu", "old\n", 0600, -1, "l.txt",
     "sub/t.txt",
     [](const Scratch& s) { return s.exists("l.Bu") ? "a backup beside the link" : ""; }},
    {"absolute link", Who::anyone,
     [](const Scratch& s) {
         return make(s, "t.c", "old\n", 0644) && symlink(s.at("t.c").c_str(), s.at("l").c_str()) == 0;
     },
     "l", false, true, "t.c", "Xold\n", "t.Bu", "old\n", 0644, -1, "l", nullptr, {}},
    {"chain of links", Who::anyone,
     [](const Scratch& s) {
         mkdir(s.at("d").c_str(), 0755);
         return make(s, "d/t.txt", "old\n", 0644) && symlink("t.txt", s.at("d/l2").c_str()) == 0 &&
                symlink("d/l2", s.at("l1").c_str()) == 0;
     },
     "l1", false, true, "d/t.txt", "Xold\n", "d/t.Bu", "old\n", 0644, -1, "l1", "d/l2",
     [](const Scratch& s) { return status_of(s.at("d/l2")).link ? "" : "the inner link was replaced"; }},
    {"dangling link", Who::anyone,
     [](const Scratch& s) { return symlink("t.txt", s.at("l.txt").c_str()) == 0; },
     "l.txt", true, true, "t.txt", "X\n", "t.Bu", nullptr, -1, -1, "l.txt", "t.txt", {}},
    {"hard link", Who::anyone,
     [](const Scratch& s) {
         return make(s, "f.txt", "old\n", 0640) && link(s.at("f.txt").c_str(), s.at("h.txt").c_str()) == 0;
     },
     "f.txt", false, true, "f.txt", "Xold\n", "f.Bu", "old\n", 0640, -1, nullptr, nullptr,
     [](const Scratch& s) -> std::string {
         if (s.read("h.txt") != "Xold\n")
             return "the other name holds " + s.read("h.txt");
         return status_of(s.at("f.txt")).nlink == 2 ? "" : "the names are no longer one file";
     }},
    {"file of another owner", Who::root,
     [](const Scratch& s) { return make(s, "f.txt", "old\n", 0640, static_cast<int>(nobody_id)); },
     "f.txt", false, true, "f.txt", "Xold\n", "f.Bu", "old\n", 0640, static_cast<int>(nobody_id),
     nullptr, nullptr, {}},
    {"set-user-ID file of another owner", Who::root,
     [](const Scratch& s) {
         return make(s, "run", "old\n", 0755, static_cast<int>(nobody_id)) &&
                chmod(s.at("run").c_str(), 04755) == 0;
     },
     "run", false, true, "run", "Xold\n", "run.Bu", "old\n", 04755, static_cast<int>(nobody_id),
     nullptr, nullptr, {}},
    {"read-only file as its owner", Who::nobody,
     [](const Scratch& s) { return make(s, "f.txt", "old\n", 0444, static_cast<int>(nobody_id)); },
     "f.txt", false, false, "f.txt", "old\n", "f.Bu", nullptr, 0444, static_cast<int>(nobody_id),
     nullptr, nullptr, {}},
    {"another user's file in one's own folder", Who::nobody,
     [](const Scratch& s) { return make(s, "f.txt", "old\n", 0644, 0); },
     "f.txt", false, false, "f.txt", "old\n", "f.Bu", nullptr, 0644, 0, nullptr, nullptr, {}},
    {"another user's writable file, rewritten in place", Who::nobody,
     [](const Scratch& s) { return make(s, "f.txt", "old\n", 0666, 0); },
     "f.txt", false, true, "f.txt", "Xold\n", "f.Bu", "old\n", 0666, 0, nullptr, nullptr, {}},
    {"read-only folder", Who::nobody,
     [](const Scratch& s) {
         return make(s, "f.txt", "old\n", 0644, static_cast<int>(nobody_id)) && chmod(s.w.c_str(), 0555) == 0;
     },
     "f.txt", false, false, "f.txt", "old\n", "f.Bu", nullptr, 0644, -1, nullptr, nullptr, {}},
    {"hard link in a read-only folder", Who::nobody,
     [](const Scratch& s) {
         return make(s, "f.txt", "old\n", 0644, static_cast<int>(nobody_id)) &&
                link(s.at("f.txt").c_str(), s.at("h.txt").c_str()) == 0 && chmod(s.w.c_str(), 0555) == 0;
     },
     "f.txt", false, false, "f.txt", "old\n", "f.Bu", nullptr, 0644, -1, nullptr, nullptr,
     [](const Scratch& s) { return s.read("h.txt") == "old\n" ? "" : "the other name changed"; }},
    {"device node", Who::root,
     [](const Scratch& s) { return mknod(s.at("dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "dev", true, false, nullptr, nullptr, "dev.Bu", nullptr, -1, -1, nullptr, nullptr,
     [](const Scratch& s) {
         struct stat st;
         return lstat(s.at("dev").c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? "" : "the device is gone";
     }},
    {"FIFO", Who::anyone, [](const Scratch& s) { return mkfifo(s.at("pipe.txt").c_str(), 0644) == 0; },
     "pipe.txt", true, false, nullptr, nullptr, "pipe.Bu", nullptr, -1, -1, nullptr, nullptr,
     [](const Scratch& s) {
         struct stat st;
         return lstat(s.at("pipe.txt").c_str(), &st) == 0 && S_ISFIFO(st.st_mode) ? "" : "the FIFO is gone";
     }},
    {"file named like its backup", Who::anyone,
     [](const Scratch& s) { return make(s, "x.Bu", "old\n", 0640); },
     "x.Bu", false, true, "x.Bu", "Xold\n", nullptr, nullptr, 0640, -1, nullptr, nullptr, {}},
    {"long path", Who::anyone,
     [](const Scratch& s) {
         std::error_code ec;
         std::filesystem::create_directories(s.at(long_folder), ec);
         // Where a backup name cut after 156 characters would land.
         s.write("p.q/" + std::string(152, 'a') + ".Bu", "unrelated\n");
         return !ec && make(s, long_folder + "/f.txt", "old\n", 0644);
     },
     nullptr, false, true, nullptr, "Xold\n", nullptr, "old\n", 0644, -1, nullptr, nullptr,
     [](const Scratch& s) {
         return s.read("p.q/" + std::string(152, 'a') + ".Bu") == "unrelated\n" ? "" : "an unrelated file changed";
     }},
};

std::string open_name(const PathCase& c) { return c.open ? c.open : long_folder + "/f.txt"; }
std::string file_name(const PathCase& c) { return c.file ? c.file : long_folder + "/f.txt"; }
std::string backup_of(const PathCase& c) { return c.backup ? c.backup : c.open ? "" : long_folder + "/f.Bu"; }

enum class Route { in_process, binary };

class SavePath : public testing::TestWithParam<std::tuple<PathCase, Route>> {};

TEST_P(SavePath, FileBackupModeOwnerLinkAndMessage) {
    const PathCase& c = std::get<0>(GetParam());
    Route route = std::get<1>(GetParam());
    if (c.who != Who::anyone && !root())
        GTEST_SKIP() << "needs the superuser (to be or to make another user)";
    if (route == Route::binary && !have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    if (route == Route::binary && c.who == Who::nobody && !have_setpriv())
        GTEST_SKIP() << "no setpriv to run the editor as nobody";
    Scratch s(c.who == Who::nobody);
    if (!c.setup(s))
        GTEST_SKIP() << "this machine cannot make the " << c.what;
    const std::string name = open_name(c);
    const bool as_nobody = c.who == Who::nobody;

    Outcome o;
    if (route == Route::in_process) {
        o = save_in_process(s, name, as_nobody);
    } else {
        std::string keys = std::string(c.asks_on_open ? "\"y\" <RET> " : "") + "\"X\" <C-Z>";
        if (!c.saves)
            keys += " <GOLD> \"q\" \"y\" <RET>";
        o = run_binary(s, {"-w399", name}, key_bytes(keys), as_nobody);
    }
    chmod(s.w.c_str(), 0755); // a read-only folder again open for the checks

    const std::string message =
        c.saves ? name + "  1 lines" : "Error opening output file " + name;
    if (route == Route::in_process) {
        EXPECT_EQ(o.message, message);
        EXPECT_EQ(o.status, c.saves ? 0 : 1);
    } else {
        EXPECT_EQ(o.status, 0) << show_bytes(o.output);
        EXPECT_NE(o.output.find(message), std::string::npos) << show_bytes(o.output);
    }
    if (c.text) {
        EXPECT_EQ(s.read(file_name(c)), c.text);
        Status f = status_of(s.at(file_name(c)));
        EXPECT_FALSE(f.link);
        if (c.mode >= 0) {
            EXPECT_EQ(f.mode, c.mode) << std::oct << f.mode;
        }
        if (c.uid >= 0) {
            EXPECT_EQ(f.uid, static_cast<unsigned>(c.uid));
        }
    }
    std::string backup = backup_of(c);
    if (!backup.empty()) {
        if (c.backup_text) {
            EXPECT_EQ(s.read(backup), c.backup_text) << backup;
        } else {
            EXPECT_FALSE(s.exists(backup)) << backup;
        }
    }
    if (c.link) {
        Status l = status_of(s.at(c.link));
        EXPECT_TRUE(l.link) << c.link << " is no longer a link";
        if (c.link_to) {
            EXPECT_EQ(l.to, c.link_to);
        }
    }
    if (c.more) {
        EXPECT_EQ(c.more(s), "");
    }
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{}) << "files a save left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Save, SavePath,
    testing::Combine(testing::ValuesIn(path_cases),
                     testing::Values(Route::in_process, Route::binary)),
    [](const testing::TestParamInfo<std::tuple<PathCase, Route>>& i) {
        return test_name(std::get<0>(i.param).what) +
               (std::get<1>(i.param) == Route::binary ? "_binary" : "_in_process");
    });

// ---- Failed writes: a size limit -------------------------------------------------------

const std::string big(8000, 'b');

// The limit stops every write of the new text: EXIT, and EXIT again, leave the file, its
// old backup and the window; QUIT ends the run with both files as they were.
TEST(SaveSizeLimit, ARetriedSaveKeepsTheFileAndItsBackup) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    s.write("f.txt", big + "\n");
    s.write("f.Bu", "an older backup\n");
    Limits lim;
    lim.fsize = 4096;
    Outcome o = run_binary(s, {"f.txt"}, key_bytes("\"new\" <C-Z> <C-Z> <GOLD> \"q\" \"y\" <RET>"),
                           false, lim);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.output.find("Error writing output file f.txt"), std::string::npos);
    EXPECT_EQ(s.read("f.txt"), big + "\n");
    EXPECT_EQ(s.read("f.Bu"), "an older backup\n");
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

// With two windows the closing pass tries the window it could not write once more, and a
// second EXIT tries both again: neither file nor backup changes.
TEST(SaveSizeLimit, TwoWindowsThatCannotBeWrittenKeepTheirFiles) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    s.write("f.txt", big + "\n");
    s.write("g.c", big + "g\n");
    s.write("g.Bu", "older g\n");
    Limits lim;
    lim.fsize = 4096;
    Outcome o = run_binary(s, {"f.txt", "g.c"},
                           key_bytes("\"1\" <GOLD> \"n\" \"2\" <C-Z> <C-Z> <GOLD> \"q\" \"y\" <RET>"),
                           false, lim);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.output.find("Error writing output file"), std::string::npos);
    EXPECT_EQ(s.read("f.txt"), big + "\n");
    EXPECT_FALSE(s.exists("f.Bu"));
    EXPECT_EQ(s.read("g.c"), big + "g\n");
    EXPECT_EQ(s.read("g.Bu"), "older g\n");
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

// The size limit's signal at its default action: the editor ignores it, so the write past
// the limit fails, the save says so and changes nothing (no half-written file is left), and
// the window stays to be quit.
TEST(SaveSizeLimit, TheSignalOfTheLimitNeitherKillsTheEditorNorLeavesAFile) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    ASSERT_TRUE(make(s, "f.txt", big + "\n", 0600));
    Limits lim;
    lim.fsize = 4096;
    lim.ignore_xfsz = false;
    Outcome o = run_binary(s, {"f.txt"}, key_bytes("\"new\" <C-Z> <GOLD> \"q\" \"y\" <RET>"), false,
                           lim);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.output.find("Error writing output file f.txt"), std::string::npos);
    EXPECT_EQ(s.read("f.txt"), big + "\n");
    EXPECT_EQ(status_of(s.at("f.txt")).mode, 0600);
    EXPECT_FALSE(s.exists("f.Bu"));
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

// A file with a second name is rewritten in place. The new text does not fit under the size
// limit: the save is refused before the file or its backup is touched, however often it is
// tried, and no question is asked on the retry (the file is as the window read it).
TEST(SaveSizeLimit, ARetriedInPlaceSaveKeepsTheOldTextAndBackup) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
        Scratch s;
        s.write("f.txt", "old\n");
        ASSERT_EQ(link(s.at("f.txt").c_str(), s.at("h.txt").c_str()), 0);
        s.write("f.Bu", "an older backup\n");
        s.write("big.txt", big + "\n");
        Limits lim;
        lim.fsize = 4096;
        lim.ignore_xfsz = ignore;
        Outcome o = run_binary(s, {"f.txt"},
                               key_bytes("<GOLD> \"i\" \"big.txt\" <RET> <C-Z> <C-Z> \"y\" <RET> "
                                         "<GOLD> \"q\" \"y\" <RET>"),
                               false, lim);
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.output.find("Error writing output file f.txt"), std::string::npos);
        EXPECT_EQ(o.output.find("overwrite?"), std::string::npos) << show_bytes(o.output);
        EXPECT_EQ(s.read("f.txt"), "old\n");
        EXPECT_EQ(s.read("h.txt"), "old\n");
        EXPECT_EQ(status_of(s.at("f.txt")).nlink, 2u);
        EXPECT_EQ(s.read("f.Bu"), "an older backup\n");
        EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
    }
}

// ---- What killed saves leave -----------------------------------------------------------

// A save killed after the previous version took the backup name (as a second name of the
// file), or between making that second name and renaming it, leaves the file with two
// names. Those are the save's own, not the user's: the next save still replaces the file by a
// new one (a new inode, so a kill during it leaves the old text or the new), the backup
// holds the old text alone, and the extra name is gone.
struct KilledState {
    const char* what;
    bool backup_link;   // f.Bu is a second name of f.txt
    bool leftover_link; // so is a hidden name a save makes beside f.Bu
};

class KilledSave : public testing::TestWithParam<KilledState> {};

TEST_P(KilledSave, TheNextSaveIsNotInPlace) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    const KilledState& c = GetParam();
    Scratch s;
    ASSERT_TRUE(make(s, "f.txt", "old\n", 0640));
    if (c.backup_link) {
        ASSERT_EQ(link(s.at("f.txt").c_str(), s.at("f.Bu").c_str()), 0);
    }
    if (c.leftover_link) {
        ASSERT_EQ(link(s.at("f.txt").c_str(), s.at(".f.Bu~k1lled00").c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(s.at("f.txt").c_str(), &before), 0);
    Outcome o = run_binary(s, {"f.txt"}, key_bytes("\"X\" <C-Z>"), false);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(s.read("f.txt"), "Xold\n");
    struct stat after;
    ASSERT_EQ(stat(s.at("f.txt").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(s.read("f.Bu"), "old\n");
    EXPECT_EQ(status_of(s.at("f.Bu")).nlink, 1u);
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Save, KilledSave,
    testing::Values(KilledState{"backup_is_a_second_name", true, false},
                    KilledState{"hidden_second_name_beside_the_backup", false, true},
                    KilledState{"both", true, true}),
    ByName());

// Leftovers of killed saves of the file (and of its backup copy) go at the next save; what
// the save did not make, what is no plain file, and what a running editor holds locked stay.
TEST(KilledSave, LeftoversAreClearedButNeverAnotherEditorsFile) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    s.write("f.txt", "old\n");
    s.write("g.txt", "g\n");
    const std::vector<std::string> gone = {".f.txt~abcdefgh", ".f.txt~0123abcd", ".f.Bu~zz99zz99"};
    for (const std::string& n : gone)
        s.write(n, std::string(100000, 'n'));
    const std::vector<std::string> kept = {".f.txt~short", ".f.txt~ABCDEFGH", ".g.txt~abcdefgh",
                                           "f.txt~abcdefgh", ".f.txt~abcdefghi"};
    for (const std::string& n : kept)
        s.write(n, "not a leftover of f.txt\n");
    ASSERT_EQ(symlink("g.txt", s.at(".f.txt~linklink").c_str()), 0);
    ASSERT_EQ(mkdir(s.at(".f.txt~folder00").c_str(), 0755), 0);
    s.write(".f.txt~locked00", "another editor is writing this\n");

    // Another editor: it holds its file locked until told to stop.
    int go[2], ready[2];
    ASSERT_EQ(pipe(go) | pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        close(go[1]);
        int fd = open(s.at(".f.txt~locked00").c_str(), O_RDWR);
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        char c = fd >= 0 && fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) < 0)
            _exit(1);
        _exit(0);
    }
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    EXPECT_EQ(locked, 'y');
    Outcome o = run_binary(s, {"f.txt"}, key_bytes("\"X\" <C-Z>"), false);
    close(go[1]);
    int st;
    waitpid(other, &st, 0);
    close(go[0]);
    close(ready[0]);
    close(ready[1]);

    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(s.read("f.txt"), "Xold\n");
    for (const std::string& n : gone)
        EXPECT_FALSE(s.exists(n)) << n;
    for (const std::string& n : kept)
        EXPECT_EQ(s.read(n), "not a leftover of f.txt\n") << n;
    EXPECT_TRUE(status_of(s.at(".f.txt~linklink")).link);
    EXPECT_TRUE(std::filesystem::is_directory(s.at(".f.txt~folder00")));
    EXPECT_EQ(s.read(".f.txt~locked00"), "another editor is writing this\n");
}

// ---- WRITE over an existing file ---------------------------------------------------------

enum class After { old_text, new_text, unchecked };

// WRITE replaces an existing plain file as a save does, without a backup: a write that
// fails leaves the file as it was; the file keeps its bits, and a file with a second name
// keeps it (rewritten in place). A device still takes a plain write.
struct WriteCase {
    const char* what;
    std::function<bool(const Scratch&)> setup;
    long long fsize;     // size limit; -1 none
    const char* message; // the message after the write ("%s" is the name)
    After after;         // what out.txt holds afterwards
    int mode;
    unsigned long nlink;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class WriteOver : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteOver, TheFileIsOldOrNewAndKeepsItsKind) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    const WriteCase& c = GetParam();
    Scratch s;
    s.write("f.txt", big + "\n");
    if (!c.setup(s))
        GTEST_SKIP() << "this machine cannot make it";
    Limits lim;
    lim.fsize = c.fsize;
    lim.ignore_xfsz = false;
    Outcome o = run_binary(
        s, {"-w399", "f.txt"},
        key_bytes("<GOLD> \"w\" \"out.txt\" <RET> \"y\" <RET> \"C\" <RET> <GOLD> \"q\" \"y\" <RET>"),
        false, lim);
    EXPECT_EQ(o.status, 0);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, "out.txt");
    EXPECT_NE(o.output.find(message), std::string::npos) << show_bytes(o.output);
    if (c.after != After::unchecked) {
        EXPECT_EQ(s.read("out.txt"), c.after == After::old_text ? "old\n" : big + "\n");
        EXPECT_EQ(status_of(s.at("out.txt")).mode, c.mode);
        EXPECT_EQ(status_of(s.at("out.txt")).nlink, c.nlink);
        if (c.nlink == 2) {
            EXPECT_EQ(s.read("h.txt"), s.read("out.txt")) << "the other name is the same file";
        }
    }
    EXPECT_FALSE(s.exists("out.Bu"));
    EXPECT_EQ(s.leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Write, WriteOver,
    testing::Values(
        WriteCase{"over_a_file_past_the_size_limit",
                  [](const Scratch& s) { return make(s, "out.txt", "old\n", 0640); }, 4096,
                  "Error writing output file %s", After::old_text, 0640, 1},
        WriteCase{"over_a_file_with_a_second_name_past_the_size_limit",
                  [](const Scratch& s) {
                      return make(s, "out.txt", "old\n", 0640) &&
                             link(s.at("out.txt").c_str(), s.at("h.txt").c_str()) == 0;
                  },
                  4096, "Error writing output file %s", After::old_text, 0640, 2},
        WriteCase{"over_a_file",
                  [](const Scratch& s) { return make(s, "out.txt", "old\n", 0604); }, -1,
                  "%s  1 lines", After::new_text, 0604, 1},
        WriteCase{"over_a_file_with_a_second_name",
                  [](const Scratch& s) {
                      return make(s, "out.txt", "old\n", 0640) &&
                             link(s.at("out.txt").c_str(), s.at("h.txt").c_str()) == 0;
                  },
                  -1, "%s  1 lines", After::new_text, 0640, 2},
        WriteCase{"to_a_full_device",
                  [](const Scratch& s) { return !s.top.full_device("w/out.txt").empty(); }, -1,
                  "Error writing output file %s", After::unchecked, 0, 0}),
    ByName());

// ---- A name near the system's path limit ----------------------------------------------------

// A relative name of `length` characters ending in "/f.txt", its folders made in the work
// folder one step at a time (the whole path from the root would be too long to name).
std::string deep_name(const Scratch& s, std::size_t length) {
    std::string name;
    int dir = open(s.w.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string leaf = "/f.txt";
    while (dir >= 0 && name.size() + leaf.size() < length) {
        std::size_t room = length - leaf.size() - name.size() - (name.empty() ? 0 : 1);
        std::string part(std::min<std::size_t>(room, 200), 'd');
        if (room - part.size() == 1) // no room would be left for "/" and one more letter
            part.pop_back();
        mkdirat(dir, part.c_str(), 0755);
        int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = next;
        name += (name.empty() ? "" : "/") + part;
    }
    if (dir < 0)
        return "";
    int fd = openat(dir, "f.txt", O_WRONLY | O_CREAT, 0644);
    bool ok = fd >= 0 && write(fd, "old\n", 4) == 4;
    if (fd >= 0)
        close(fd);
    close(dir);
    return ok ? name + leaf : "";
}

TEST(LongName, AFileNamedNearThePathLimitIsSavedWithItsBackup) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    const std::string name = deep_name(s, 4093);
    ASSERT_EQ(name.size(), 4093u);
    Outcome o = run_binary(s, {"-w399", name}, key_bytes("\"X\" <C-Z>"), false);
    EXPECT_EQ(o.status, 0) << show_bytes(o.output.substr(0, 200));
    const std::string folder = name.substr(0, name.size() - 6);
    // Read back relative to the work folder, one step at a time.
    auto read_in = [&](const std::string& leaf) {
        std::string text;
        int dir = open(s.w.c_str(), O_RDONLY | O_DIRECTORY);
        for (std::size_t at = 0; dir >= 0 && at < folder.size();) {
            std::size_t slash = folder.find('/', at);
            std::string part = folder.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(dir);
            dir = next;
            at = slash == std::string::npos ? folder.size() : slash + 1;
        }
        int fd = dir >= 0 ? openat(dir, leaf.c_str(), O_RDONLY) : -1;
        char buf[64];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0)
            close(fd);
        if (dir >= 0)
            close(dir);
        return text;
    };
    EXPECT_EQ(read_in("f.txt"), "Xold\n");
    EXPECT_EQ(read_in("f.Bu"), "old\n");
}

// ---- Emergency files under a size limit ------------------------------------------------------

// The end of input comes with a changed text larger than the size limit allows: no emergency
// file can be written whole, so none is left anywhere (a cut one would be taken for the text),
// and the editor says so; its signal does not end the editor first.
TEST(SaveSizeLimit, ARescueThatCannotBeWrittenWholeLeavesNoFile) {
    if (!have_binary())
        GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";
    Scratch s;
    ASSERT_EQ(mkdir((s.top.path() + "/home").c_str(), 0700), 0);
    s.write("f.txt", big + "\n");
    Limits lim;
    lim.fsize = 4096;
    lim.ignore_xfsz = false;
    Outcome o = run_binary(s, {"f.txt"}, key_bytes("\"new\""), false, lim);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(s.top.read("stderr"), "f.txt: unsaved text could not be written anywhere\n");
    EXPECT_EQ(s.read("f.txt"), big + "\n");
    EXPECT_FALSE(s.exists("f.txt.save"));
    EXPECT_FALSE(s.top.exists("home/f.txt.save"));
}

// ---- A link planted while saves run ----------------------------------------------------

// The folder belongs to nobody, who keeps trying to plant a link to a file of root's under
// the file's name (which succeeds whenever the name is free). Root saves again and again:
// the name is never free, so root's file never changes and the name never becomes a link.
TEST(SaveRace, ALinkPlantedDuringSavesNeverRedirectsThem) {
    if (!root())
        GTEST_SKIP() << "needs the superuser to run a save and a second user";
    Scratch s(true);
    TempDir secret_dir;
    secret_dir.write("secret", "root's own\n");
    const std::string secret = secret_dir.file("secret");
    ASSERT_TRUE(make(s, "f.txt", "old\n", 0644, static_cast<int>(nobody_id)));

    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    pid_t attacker = fork();
    if (attacker == 0) {
        close(stop[1]);
        if (!become_nobody() || chdir(s.w.c_str()) != 0)
            _exit(120);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        int planted = 0;
        for (char c; read(stop[0], &c, 1) < 0 && errno == EAGAIN;) {
            if (symlink(secret.c_str(), "f.txt") == 0)
                planted++;
            // The backup name may be taken over too: the backup replaces the link itself.
            [[maybe_unused]] bool backup_planted = symlink(secret.c_str(), "f.Bu") == 0;
        }
        _exit(planted > 0 ? 1 : 0);
    }
    close(stop[0]);

    clean_globals();
    out_set_sink([](std::string_view) {});
    ctl_setup(24, 80, 0, 0);
    std::string name = s.at("f.txt");
    int saved = 0;
    for (int i = 0; i < 200; i++) {
        Window* w = window_alloc(name.c_str());
        ASSERT_NE(w, nullptr);
        line_insert(&w->eob, ("save " + std::to_string(i)).c_str(), -1);
        if (file_save(w) >= 0)
            saved++;
        lines_free(w->eob.next, &w->eob);
        window_free(w);
        if (status_of(name).link)
            break;
    }
    close(stop[1]);
    int st;
    waitpid(attacker, &st, 0);
    clean_globals();

    EXPECT_EQ(secret_dir.read("secret"), "root's own\n");
    EXPECT_FALSE(status_of(name).link);
    EXPECT_EQ(saved, 200);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a link was planted under the name";
    EXPECT_EQ(status_of(name).uid, nobody_id) << "the file keeps its owner";
}

} // namespace
