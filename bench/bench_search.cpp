// FIND over a 2,500,000-line file (about 45 bytes a line), the match on its last line, so
// the search reads every line: the search string as plain text (the default, letters in
// either case), plain with `set case exact`, and as POSIX extended patterns (`set find
// pattern`): one that is only letters, two with the pattern's own operators and a run of
// plain characters every match holds (which the fast scan looks for first), and one without
// such a run, which the C library reads line by line. Each figure
// is the fastest of a few runs, each run in a child process of its own, the editor driven
// in-process through its console seam with its undo history on, from the Return that ends
// FIND's prompt to the next key read.
// Usage: bench_search [directory for the generated file]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common.h"
#include "bench/in_process.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = -1; // from the measured key to the next key read
};

// Where the runs journal (see bench::journal_into).
std::string state_folder;

Result measure_here(const std::string& file, const std::string& setup, const std::string& measured) {
    Result r;
    bench::journal_into(state_folder);
    Clock::time_point start{};
    bench::run_keys(
        file, setup, measured, [&] { start = Clock::now(); },
        [&] { r.seconds = std::chrono::duration<double>(Clock::now() - start).count(); });
    return r;
}

constexpr int repeats = 5;

double fastest(const std::string& file, const std::string& setup, const std::string& measured) {
    double best = -1;
    for (int i = 0; i < repeats; i++) {
        Result r = bench::in_child<Result>([&] { return measure_here(file, setup, measured); });
        if (r.seconds >= 0 && (best < 0 || r.seconds < best))
            best = r.seconds;
    }
    return best;
}

const std::string FIND = "\x1b[1~";
const std::string DO = "\x1b[29~";
const std::string RET = "\r";

} // namespace

int main(int argc, char** argv) {
    bool made = false;
    const std::string dir = bench::scratch_folder(argc, argv, "search", made);
    state_folder = dir + "/state";
    if (dir.empty())
        return 1;
    const long lines = 2500000;
    const std::string file = dir + "/big.txt";
    // Only the last line holds "zephyr42": every search runs over the whole text.
    bench::write_text_file(file, lines, 45, 11,
                           [&](long i) -> const char* { return i == lines ? "zephyr42" : nullptr; });

    std::printf("FIND over %ld lines, the match on the last (%ld-core machine; fastest of %d runs)\n",
                lines, ::sysconf(_SC_NPROCESSORS_ONLN), repeats);
    struct Row {
        const char* what;
        std::string settings; // COMND lines before the search
        std::string text;
    };
    const Row rows[] = {
        {"plain \"zephyr42\" (default)", "", "zephyr42"},
        {"plain \"ZEPHYR42\", case blind (default)", "", "ZEPHYR42"},
        {"plain \"zephyr42\", set case exact", DO + "set case exact" + RET, "zephyr42"},
        {"pattern \"zephyr42\"", DO + "set find pattern" + RET, "zephyr42"},
        {"pattern \"zeph[a-z]r[0-9]+\"", DO + "set find pattern" + RET, "zeph[a-z]r[0-9]+"},
        {"pattern \"z.phyr4\", set case exact", DO + "set find pattern" + RET + DO + "set case exact" + RET,
         "z.phyr4"},
        // No run of plain characters that every match holds: the library reads every line.
        {"pattern \"[z][e]p?h?y?r?[4]\"", DO + "set find pattern" + RET, "[z][e]p?h?y?r?[4]"},
        {"pattern \"[z][e]p?h?y?r?[4]\", set case exact",
         DO + "set find pattern" + RET + DO + "set case exact" + RET, "[z][e]p?h?y?r?[4]"},
    };
    double plain = 0, worst_pattern = 0;
    std::printf("%-44s %10s %8s\n", "", "s", "x plain");
    for (const Row& r : rows) {
        const double s = fastest(file, r.settings + FIND + r.text, RET);
        if (plain == 0)
            plain = s;
        if (std::string(r.what).rfind("pattern", 0) == 0 && s > worst_pattern)
            worst_pattern = s;
        std::printf("%-44s %10.3f %8.1f\n", r.what, s, plain > 0 ? s / plain : 0);
    }
    const double ratio = plain > 0 ? worst_pattern / plain : 0;
    std::printf("\ntarget: pattern within 10 x of plain: worst %.1f x  %s\n", ratio,
                ratio > 0 && ratio <= 10 ? "met" : "MISSED");
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
