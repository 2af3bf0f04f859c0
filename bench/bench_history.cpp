// The large-file changes with the undo history on, as users run the editor, each beside the
// same change with the history off (a budget of 0): a SUBST over every line of a
// 2,500,000-line file (about 45 bytes a line), once with a replacement of the same length and
// once with a longer one; UNDO of that SUBST; CUT of 1,000,000 lines and PASTE of them; the
// time per typed character; WHERE (GOLD L) on the last line. Each figure is the fastest of a
// few runs, each run in a child process of its own, the editor driven in-process through its
// console seam, the change journal on in a state folder of the benchmark's; the peak is the
// child's whole resident set.
// Usage: bench_history [directory for the generated file]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/in_process.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = -1; // from the measured key to the next key read
    long peak_kb = 0;
};

// The journals go to a state folder of the benchmark's, one run's removed before the next
// (a run ends as a kill would, leaving its journal to be offered at the next open).
std::string state_folder;

void clear_journals() {
    std::error_code ec;
    std::filesystem::remove_all(state_folder + "/pliv", ec);
}

// Run the editor on `file`: `setup` keys first, then `measured` (timed from its first byte to
// the read after its last), then stop.
Result measure_here(const std::string& file, const std::string& setup, const std::string& measured,
                    bool history) {
    Result r;
    setenv("XDG_STATE_HOME", state_folder.c_str(), 1);
    setenv("PLIV_JOURNAL", "on", 1);
    history_budget = history ? HISTORY_BUDGET : 0;
    Clock::time_point start{};
    bench::run_keys(
        file, setup, measured, [&] { start = Clock::now(); },
        [&] { r.seconds = std::chrono::duration<double>(Clock::now() - start).count(); });
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    r.peak_kb = ru.ru_maxrss;
    return r;
}

Result measure_once(const std::string& file, const std::string& setup, const std::string& measured,
                    bool history) {
    clear_journals();
    Result r =
        bench::in_child<Result>([&] { return measure_here(file, setup, measured, history); });
    clear_journals();
    return r;
}

constexpr int repeats = 5;

// The fastest of a few runs with the history off and on, taken in turn so that a change in
// the machine's load falls on both alike.
void measure_pair(const std::string& file, const std::string& setup, const std::string& measured,
                  Result& off, Result& on) {
    off = on = Result{};
    for (int i = 0; i < repeats; i++) {
        for (bool history : {false, true}) {
            Result& best = history ? on : off;
            Result r = measure_once(file, setup, measured, history);
            if (r.seconds >= 0 && (best.seconds < 0 || r.seconds < best.seconds))
                best.seconds = r.seconds;
            best.peak_kb = std::max(best.peak_kb, r.peak_kb);
        }
    }
}

const char* mark(bool met) {
    return met ? "met" : "MISSED";
}

const std::string GOLD = "\x07";
const std::string RET = "\r";

} // namespace

int main(int argc, char** argv) {
    bool made = false;
    const std::string dir = bench::scratch_folder(argc, argv, "history", made);
    if (dir.empty())
        return 1;
    state_folder = dir + "/state";
    std::filesystem::create_directories(state_folder);
    const long lines = 2500000;
    const std::string file = dir + "/big.txt";
    bench::write_text_file(file, lines, 45, 11, [](long) -> const char* { return nullptr; });
    // The same lines, each ended by "needle": one place a line.
    const std::string needles = dir + "/needles.txt";
    bench::write_text_file(needles, lines, 45, 11, [](long) -> const char* { return "needle"; });

    std::printf("Large-file changes, the undo history on and off (%ld-core machine; %ld lines; "
                "small blocks from %s; fastest of %d runs)\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), lines, mem_pooled() ? "the pools" : "malloc",
                repeats);
    std::printf("%-44s %-8s %10s %10s %9s\n", "", "history", "s", "ns/line", "peak MB");
    struct Op {
        const char* what;
        std::string setup;    // keys before the measured ones
        std::string measured; // timed from its first byte to the next key read
        long per;             // lines it changes (for ns/line)
        bool needles;         // on the file whose lines end with "needle"
        double target_ns;     // at most this many ns a line with the history on (0: none)
        double target_s;      // at most this many seconds with the history on (0: none)
    };
    const std::string SUBST_SAME = GOLD + "s" + "e" + RET + "E" + RET + "c";
    const std::string SUBST_GROW = GOLD + "s" + " " + RET + "  " + RET + "c";
    // SELCT at the top, GOTO line 1,000,001 (GOLD G), CUT; PASTE is GOLD KP6.
    const std::string CUT_1M = "\x1bOn" + GOLD + "g1000001" + RET + "\x1bOv";
    const std::string NEEDLE_SAME = GOLD + "s" + "needle" + RET + "NEEDLE" + RET + "c";
    const std::string NEEDLE_GROW = GOLD + "s" + "needle" + RET + "pinned12" + RET + "c";
    const Op ops[] = {
        {"SUBST needle -> NEEDLE, every line", NEEDLE_SAME, RET, lines, true, 15, 0},
        {"SUBST needle -> pinned12, every line", NEEDLE_GROW, RET, lines, true, 35, 0},
        {"UNDO of that SUBST", NEEDLE_GROW + RET, GOLD + "u", lines, true, 0, 0},
        {"SUBST e -> E, every e of every line", SUBST_SAME, RET, lines, false, 0, 0},
        {"SUBST space -> two spaces, every space", SUBST_GROW, RET, lines, false, 0, 0},
        {"UNDO of that SUBST", SUBST_GROW + RET, GOLD + "u", lines, false, 0, 0},
        {"CUT of 1,000,000 lines", "\x1bOn" + GOLD + "g1000001" + RET, "\x1bOv", 1000000, false,
         0, 0.010},
        {"PASTE of 1,000,000 lines", CUT_1M, GOLD + "\x1bOv", 1000000, false, 0, 0.035},
        {"UNDO of that CUT", CUT_1M, GOLD + "u", 1000000, false, 0, 0},
    };
    std::vector<std::string> verdicts;
    char line[256];
    for (const Op& op : ops) {
        Result off, on;
        measure_pair(op.needles ? needles : file, op.setup, op.measured, off, on);
        for (bool history : {true, false}) {
            const Result& r = history ? on : off;
            std::printf("%-44s %-8s %10.3f %10.1f %9.1f\n", history ? op.what : "", history ? "on" : "off",
                        r.seconds, r.seconds * 1e9 / double(op.per), r.peak_kb / 1024.0);
        }
        const double ns = on.seconds * 1e9 / double(op.per);
        if (op.target_ns > 0) {
            std::snprintf(line, sizeof line, "target: %s, history on, <= %.0f ns a line: %.1f  %s",
                          op.what, op.target_ns, ns, mark(on.seconds >= 0 && ns <= op.target_ns));
            verdicts.push_back(line);
        }
        if (op.target_s > 0) {
            std::snprintf(line, sizeof line, "target: %s, history on, <= %.0f ms: %.1f ms  %s", op.what,
                          op.target_s * 1e3, on.seconds * 1e3,
                          mark(on.seconds >= 0 && on.seconds <= op.target_s));
            verdicts.push_back(line);
        }
    }
    // Typing: runs of 60 characters, each ended by a line break, on the first line.
    std::string typing;
    for (int run = 0; run < 1000; run++)
        typing += std::string(60, 'a') + RET;
    Result toff, ton;
    measure_pair(file, "", typing, toff, ton);
    const double nkeys = double(typing.size());
    std::printf("%-44s %-8s %10.3f %10s (microseconds a key)\n", "typing", "on",
                ton.seconds * 1e6 / nkeys, "");
    std::printf("%-44s %-8s %10.3f\n", "", "off", toff.seconds * 1e6 / nkeys);
    // WHERE on the last line: BOTOM (GOLD KP4), UP, then GOLD L measured.
    const std::string setup = GOLD + "\x1bOt" + "\x1b[A" + GOLD;
    Result where_off, where;
    measure_pair(file, setup, "l", where_off, where);
    std::printf("%-44s %-8s %10.3f\n", "WHERE on the last line", "on", where.seconds);
    std::printf("\n");
    for (const std::string& v : verdicts)
        std::printf("%s\n", v.c_str());
    std::printf("target: typing with the history as fast as without: %.2f x\n",
                toff.seconds > 0 ? ton.seconds / toff.seconds : 0);
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
