// The cost of the change journal, the editor run as users run it (the undo history on), with
// the journal on and off (PLIV_JOURNAL=off): the time per typed character on an 80-column
// line and in a 1 MB single line, the journal's bytes per typed character, a whole-file SUBST
// on a 2,500,000-line file (time and journal bytes beside the bytes it changed), and the
// recovery of a journal of 100,000 changes at open. Each figure is the fastest of a few runs,
// each run in a child process of its own, the editor driven in-process through its console
// seam; the journals go to a state folder of the benchmark's.
// Usage: bench_journal [directory for the generated files]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common.h"
#include "bench/in_process.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = -1;    // from the measured key to the next key read
    long long journal = 0;  // bytes in the state folder's journals afterwards
};

std::string state_folder;

long long journal_bytes() {
    long long n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state_folder + "/pliv", ec))
        n += static_cast<long long>(e.file_size(ec));
    return n;
}

// Run the editor on `file`: `setup` keys first, then `measured` (timed from its first byte to
// the read after its last), then stop as a kill would: the journal stays.
Result measure_here(const std::string& file, const std::string& setup, const std::string& measured,
                    bool journal) {
    Result r;
    setenv("XDG_STATE_HOME", state_folder.c_str(), 1);
    setenv("PLIV_JOURNAL", journal ? "on" : "off", 1);
    Clock::time_point start{};
    long long before = 0;
    bench::run_keys(
        file, setup, measured,
        [&] {
            before = journal_bytes();
            start = Clock::now();
        },
        [&] {
            r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            r.journal = journal_bytes() - before;
        });
    return r;
}

void clear_journals() {
    std::error_code ec;
    fs::remove_all(state_folder + "/pliv", ec);
}

constexpr int repeats = 5;

// The fastest of a few runs with the journal off and on, taken in turn.
void measure_pair(const std::string& file, const std::string& setup, const std::string& measured,
                  Result& off, Result& on) {
    off = on = Result{};
    for (int i = 0; i < repeats; i++) {
        for (bool journal : {false, true}) {
            clear_journals();
            Result& best = journal ? on : off;
            Result r = bench::in_child<Result>(
                [&] { return measure_here(file, setup, measured, journal); });
            if (r.seconds >= 0 && (best.seconds < 0 || r.seconds < best.seconds))
                best = r;
        }
    }
    clear_journals();
}

const char* mark(bool met) { return met ? "met" : "MISSED"; }

const std::string GOLD = "\x07";
const std::string RET = "\r";

} // namespace

int main(int argc, char** argv) {
    bool made = false;
    const std::string dir = bench::scratch_folder(argc, argv, "journal", made);
    if (dir.empty())
        return 1;
    state_folder = dir + "/state";
    fs::create_directories(state_folder);
    const long lines = 2500000;
    const std::string big = dir + "/big.txt";
    bench::write_text_file(big, lines, 45, 11, [](long) -> const char* { return nullptr; });
    const std::string small = dir + "/small.txt";
    bench::write_text_file(small, 200, 80, 12, [](long) -> const char* { return nullptr; });
    const std::string wide = dir + "/wide.txt";
    {
        std::FILE* f = std::fopen(wide.c_str(), "w");
        std::string line(1 << 20, 'w');
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }

    std::printf("The change journal (%ld-core machine; undo history on; fastest of %d runs)\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), repeats);
    std::printf("%-46s %10s %10s %8s %12s\n", "", "off", "on", "on/off", "journal B");

    // Typing on an 80-column line: 79 characters then a line break, repeated. Typed into the
    // middle of the line, so each character is an insertion into 40 others.
    std::string typing;
    for (int run = 0; run < 200; run++)
        typing += std::string(40, 'a') + RET;
    Result off, on;
    measure_pair(small, "\x1b[C", typing, off, on);
    const double nkeys = static_cast<double>(typing.size());
    const double us_off = off.seconds * 1e6 / nkeys, us_on = on.seconds * 1e6 / nkeys;
    const double per_char = static_cast<double>(on.journal) / nkeys;
    std::printf("%-46s %8.2fus %8.2fus %8.2f %12lld\n", "typing, 80-column lines, a key", us_off,
                us_on, us_off > 0 ? us_on / us_off : 0, on.journal);
    std::printf("%-46s %10s %10.1f\n", "  journal bytes per typed character", "", per_char);

    // Typing into a 1 MB single line.
    std::string wide_typing(200, 'b');
    Result woff, won;
    measure_pair(wide, "", wide_typing, woff, won);
    const double wus_off = woff.seconds * 1e6 / 200, wus_on = won.seconds * 1e6 / 200;
    std::printf("%-46s %8.1fus %8.1fus %8.2f %12lld\n", "typing into a 1 MB single line, a key",
                wus_off, wus_on, wus_off > 0 ? wus_on / wus_off : 0, won.journal);

    // SUBST space -> two spaces over every line of the big file: one byte more a line.
    const std::string subst = GOLD + "s" + " " + RET + "  " + RET + "c" + RET;
    Result soff, son;
    measure_pair(big, subst.substr(0, subst.size() - 1), RET, soff, son);
    const double sratio = soff.seconds > 0 ? son.seconds / soff.seconds : 0;
    const long long changed_lines_bytes = static_cast<long long>(fs::file_size(big)) + lines;
    std::printf("%-46s %9.3fs %9.3fs %8.2f %12lld\n", "SUBST of every line (2,500,000 lines)",
                soff.seconds, son.seconds, sratio, son.journal);
    std::printf("%-46s %10s %10.2f\n", "  journal bytes / bytes of the changed lines", "",
                static_cast<double>(son.journal) / static_cast<double>(changed_lines_bytes));
    std::printf("%-46s %10s %10.2f\n", "  journal bytes / bytes inserted (one a line)", "",
                static_cast<double>(son.journal) / static_cast<double>(lines));

    // Recovery of 100,000 changes: a run types them and is stopped (its journal stays), then
    // each measured run answers the question; the journal is put back before every run.
    clear_journals();
    std::string many;
    for (int i = 0; i < 100000; i++)
        many += (i % 70 == 69) ? RET : std::string("c");
    bench::in_child<Result>([&] { return measure_here(small, "", many, true); });
    std::string kept;
    for (const auto& e : fs::directory_iterator(state_folder + "/pliv"))
        kept = e.path().string();
    const std::string copy = dir + "/journal.copy";
    fs::copy_file(kept, copy);
    double best = -1;
    for (int i = 0; i < repeats; i++) {
        clear_journals();
        fs::create_directories(state_folder + "/pliv");
        fs::permissions(state_folder + "/pliv", fs::perms::owner_all);
        fs::copy_file(copy, kept);
        Result r = bench::in_child<Result>([&] { return measure_here(small, "", "Y\r", true); });
        if (r.seconds >= 0 && (best < 0 || r.seconds < best))
            best = r.seconds;
    }
    std::printf("%-46s %10s %9.3fs %8s %12lld\n", "recovery of 100,000 changes at open", "", best,
                "", static_cast<long long>(fs::file_size(copy)));

    std::printf("\ntarget: typing within 5 %% or 5 us of the journal off: %+.2f us  %s\n",
                us_on - us_off, mark(us_on <= us_off * 1.05 || us_on - us_off <= 5));
    std::printf("target: <= 64 journal bytes per typed character: %.1f  %s\n", per_char,
                mark(per_char <= 64));
    std::printf("target: SUBST <= 1.2 x the journal off: %.2f x  %s\n", sratio,
                mark(sratio > 0 && sratio <= 1.2));
    std::printf("target: 1 MB line typing <= 2 x the journal off: %.2f x  %s\n",
                wus_off > 0 ? wus_on / wus_off : 0, mark(wus_off > 0 && wus_on <= 2 * wus_off));
    std::printf("target: recovery of 100,000 changes < 1 s: %.3f s  %s\n", best,
                mark(best >= 0 && best < 1));
    if (made)
        fs::remove_all(dir);
    return 0;
}
