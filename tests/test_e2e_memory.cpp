// The out-of-memory sweep: one scripted session that allocates in every subsystem (windows,
// lines, buffers, prompts, search strings, key definitions, messages) is run again and again,
// the k-th allocation failing in run k. Every run must end by itself (the normal end, the end
// of the keys, or internal error 73 when the control window itself cannot be made), with no
// other internal error, no crash, the screen rule holding after every key, every block given
// back, and, when it ends through EXIT, files that hold the text the windows held.
#include <unistd.h>

#include <cstdio>
#include <map>

#include "support/e2e.h"

#include "platform/platform.h"
#include "window/record.h"

namespace {

const char* const script =
    "\"ab\" <RET> \"cd\" <PF4> <GOLD> <PF4> <KP.> <DOWN> <KP6> <GOLD> <KP6> "
    "<GOLD> <PF3> \"cd\" <RET> <PF3> <KP-> <GOLD> <KP-> <DEL> <GOLD> <KP,> "
    "<GOLD> \"s\" \"a\" <RET> \"xy\" <RET> \"a\" <RET> "
    "<C-K> <F7> \"q\" <RET> <F7> <F7> "
    "<GOLD> \"o\" \"third.txt\" <RET> \"y\" <RET> \"in the third\" "
    "<GOLD> \"w\" \"written.txt\" <RET> \"c\" <RET> "
    "<GOLD> \"i\" \"u.txt\" <RET> "
    "<GOLD> \"n\" \"z\" <GOLD> <KP3> \"66\" <RET> <C-Z>";

// After the script's EXIT, keys that end a run that a failure has led astray: cancel a
// prompt, answer a question, QUIT.
const char* const tail = "<PF4> \"y\" <RET> <F6> \"y\" <RET> <PF4> \"y\" <RET> <F6> \"y\" <RET>";

std::string window_text(const Window* w) {
    std::string t;
    for (const Line* l = w->eob.next; l != &w->eob; l = l->next)
        t += std::string(line_text(l)) + "\n";
    return t;
}

struct Outcome {
    int status = -1;
    std::string output;
    std::string oracle;
    std::map<std::string, std::string> texts; // window texts before the script's EXIT
    long allocations = 0;
    bool by_exit = false; // the script's EXIT ended the run
};

Outcome run_once(const TempDir& dir, long fail_at) {
    KeyScript ks = parse_keys(script);
    const int exit_key = static_cast<int>(ks.keys.size()) - 1;
    const std::size_t after_exit = ks.bytes().size();
    KeyScript more = parse_keys(tail);
    ks.keys.insert(ks.keys.end(), more.keys.begin(), more.keys.end());
    Outcome o;
    VtScreen vt(24, 80);
    {
        Session s;
        s.keys(ks.bytes());
        ScreenOracle oracle(s, vt, ks.boundaries());
        oracle.at_key = [&](int keys) {
            if (keys == exit_key && curwin) {
                const Window* w = curwin;
                do {
                    o.texts[w->name] = window_text(w);
                    w = w->next;
                } while (w != curwin);
            }
        };
        if (fail_at > 0)
            mem_fail_nth(fail_at);
        o.status = s.run({"u.txt", "t.txt"});
        oracle.flush();
        o.output = s.output;
        o.oracle = oracle.failure;
        o.allocations = mem_calls();
        o.by_exit = static_cast<std::size_t>(s.bytes_read()) == after_exit;
        mem_fail_nth(0);
    }
    (void)dir;
    return o;
}

void fresh_files(const TempDir& dir) {
    for (const char* f : {"t.txt", "u.txt", "t.Bu", "u.Bu", "third.txt", "written.txt"})
        std::remove(dir.file(f).c_str());
    dir.write("t.txt", "first line\n\tsecond\x01 line\nabcd\n");
    dir.write("u.txt", "u one\nu two\n");
}

struct InDir {
    std::string here;
    explicit InDir(const std::string& there) {
        char buf[4096];
        here = getcwd(buf, sizeof buf) ? buf : ".";
        if (chdir(there.c_str()) != 0)
            ADD_FAILURE() << "chdir " << there;
    }
    ~InDir() {
        if (chdir(here.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
    }
};

// Nothing of one run may be left over for the next: the same script twice in one process
// sends the same bytes and writes the same files.
TEST(OutOfMemory, SameScriptTwiceGivesTheSameBytesAndFiles) {
    TempDir dir;
    InDir in(dir.path());
    fresh_files(dir);
    Outcome first = run_once(dir, 0);
    std::string t1 = dir.read("t.txt"), w1 = dir.read("written.txt");
    fresh_files(dir);
    Outcome second = run_once(dir, 0);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.oracle, "");
    EXPECT_EQ(show_bytes(second.output), show_bytes(first.output));
    EXPECT_EQ(dir.read("t.txt"), t1);
    EXPECT_EQ(dir.read("written.txt"), w1);
}

TEST(OutOfMemory, EveryAllocationFailingInTurnEndsCleanly) {
    TempDir dir;
    InDir in(dir.path());

    fresh_files(dir);
    long live = mem_live();
    Outcome normal = run_once(dir, 0);
    ASSERT_EQ(normal.status, 0) << show_bytes(normal.output);
    ASSERT_TRUE(normal.by_exit);
    ASSERT_EQ(normal.oracle, "");
    ASSERT_EQ(mem_live(), live);
    ASSERT_GT(normal.allocations, 20);

    int told = 0;
    std::vector<std::string> faults; // one line per failing run
    for (long k = 1; k <= normal.allocations + 2; k++) {
        fresh_files(dir);
        long before = mem_live();
        Outcome o = run_once(dir, k);
        long leaked = mem_live() - before;
        bool control_window = o.output.find("Internal error #73") != std::string::npos;
        std::string why;
        if (o.status == 3 && !control_window)
            why = "internal error: " + show_bytes(o.output.substr(o.output.rfind("Internal")));
        else if (o.status != 0 && o.status != 2 && o.status != 3)
            why = "status " + std::to_string(o.status);
        else if (!o.oracle.empty())
            why = "screen rule broken " + o.oracle;
        // An end of input inside a half-done command (status 2) leaves that command's
        // blocks to the end of the process; every other end must give back everything.
        else if (leaked != 0 && o.status != 2)
            why = std::to_string(leaked) + " blocks not given back";
        else if (o.status == 0 && o.by_exit)
            for (const auto& [name, text] : o.texts)
                if (dir.read(name) != text)
                    why = name + " saved as " + show_bytes(dir.read(name)) + ", the window held " +
                          show_bytes(text);
        if (!why.empty())
            faults.push_back("allocation " + std::to_string(k) + " of " +
                             std::to_string(normal.allocations) + " failing: " + why);
        if (o.output.find("No memory") != std::string::npos ||
            o.output.find("allocating memory") != std::string::npos || control_window)
            told++;
    }
    std::string report;
    for (std::size_t i = 0; i < faults.size(); i++)
        report += i < 8 ? faults[i] + "\n" : faults[i].substr(0, faults[i].find(':')) + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " runs failed:\n" << report;
    EXPECT_GT(told, 0);
}

} // namespace
