// The cost of the undo history: a SUBST over every line of a 2,500,000-line file (about 45
// bytes a line) with the history recording and with it off (a budget of 0), once with a
// replacement of the same length (which the editor otherwise makes in place) and once with a
// longer one; the time per typed character with and without the history; WHERE (GOLD L) on
// the last line of that file. Each figure is the fastest of a few runs, each run in a child
// process of its own, the editor driven in-process through its console seam.
// Usage: bench_history [directory for the generated file]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = -1; // from the measured key to the next key read
    long peak_kb = 0;
};

struct Stop {};

// Run the editor on `file`: `setup` keys first, then `measured` (timed from its first byte to
// the read after its last), then stop.
Result measure_here(const std::string& file, const std::string& setup, const std::string& measured,
                    bool history) {
    Result r;
    out_set_sink([](std::string_view) {});
    const std::string keys = setup + measured;
    std::size_t pos = 0;
    Clock::time_point start{};
    in_set_source([&]() -> int {
        if (pos == setup.size())
            start = Clock::now();
        if (pos < keys.size())
            return static_cast<unsigned char>(keys[pos++]);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        throw Stop{};
    });
    platform_set_exit_hook([](int) { throw Stop{}; });
    std::string a0 = "pliv", a1 = "-p24", a2 = "-w80", a3 = file;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    history_budget = history ? HISTORY_BUDGET : 0;
    try {
        pliv_main(4, argv);
    } catch (const Stop&) {
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    r.peak_kb = ru.ru_maxrss;
    return r;
}

Result measure_once(const std::string& file, const std::string& setup, const std::string& measured,
                    bool history) {
    return bench::in_child<Result>([&] { return measure_here(file, setup, measured, history); });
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
    const long lines = 2500000;
    const std::string file = dir + "/big.txt";
    bench::write_text_file(file, lines, 45, 11, [](long) -> const char* { return nullptr; });

    std::printf("The undo history (%ld-core machine; %ld lines; small blocks from %s; fastest of "
                "%d runs)\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), lines, mem_pooled() ? "the pools" : "malloc",
                repeats);
    std::printf("%-44s %10s %10s %8s %9s %9s\n", "", "off s", "on s", "on/off", "off MB", "on MB");
    struct Subst {
        const char* what;
        std::string keys;
    };
    // Every line has a space; "e" stands in most of them.
    const Subst substs[] = {
        {"SUBST e -> E, every line (same length)", GOLD + "s" + "e" + RET + "E" + RET + "c" + RET},
        {"SUBST space -> two spaces, every line", GOLD + "s" + " " + RET + "  " + RET + "c" + RET},
    };
    double worst = 0;
    for (const Subst& s : substs) {
        // The prompts' keys are the setup; the last RET is the measured key.
        std::string setup = s.keys.substr(0, s.keys.size() - 1);
        Result off, on;
        measure_pair(file, setup, RET, off, on);
        double ratio = off.seconds > 0 ? on.seconds / off.seconds : 0;
        worst = std::max(worst, ratio);
        std::printf("%-44s %10.3f %10.3f %8.2f %9.1f %9.1f\n", s.what, off.seconds, on.seconds,
                    ratio, off.peak_kb / 1024.0, on.peak_kb / 1024.0);
    }
    // Typing: runs of 60 characters, each ended by a line break, on the first line.
    std::string typing;
    for (int run = 0; run < 1000; run++)
        typing += std::string(60, 'a') + RET;
    Result toff, ton;
    measure_pair(file, "", typing, toff, ton);
    const double nkeys = double(typing.size());
    std::printf("%-44s %10.3f %10.3f %8.2f\n", "typing, microseconds a key",
                toff.seconds * 1e6 / nkeys, ton.seconds * 1e6 / nkeys,
                toff.seconds > 0 ? ton.seconds / toff.seconds : 0);
    // WHERE on the last line: BOTOM (GOLD KP4), UP, then GOLD L measured.
    const std::string setup = GOLD + "\x1bOt" + "\x1b[A" + GOLD;
    Result where_off, where;
    measure_pair(file, setup, "l", where_off, where);
    std::printf("%-44s %10s %10.3f\n", "WHERE on the last line", "", where.seconds);
    std::printf(
        "\ntarget: SUBST of %ld lines with the history <= 1.5 x without: worst %.2f x  %s\n", lines,
        worst, mark(worst > 0 && worst <= 1.5));
    std::printf("target: typing with the history as fast as without: %.2f x\n",
                toff.seconds > 0 ? ton.seconds / toff.seconds : 0);
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
