// Large files: open a generated file of 2,500,000 lines (about 45 bytes a line) up to the
// first screen, and save it with EXIT; wall time and peak memory, each measured in a child
// process of its own so one measurement's heap does not raise the next one's peak. Smaller
// files of a quarter and a half of the lines show that both directions grow linearly. The
// line store's bytes beyond the file's (every Line's block as the pools hand it out, less
// the file's bytes) are counted once the file is open. A whole session on the largest file
// (open, SUBST changing every line, CUT of 40 % of the lines, PASTE of them, EXIT) gives the
// session's peak. The largest file is opened warm (the previous process was the editor, its
// memory just given back) and cold (another program has just filled and given back memory of
// four times the file's size, as any program a user ran before would): the kernel hands out
// cold memory more slowly. The undo history is on, as users run the editor. Built with
// -DPLIV_POOL=OFF the same figures show what the pooled heap saves.
// Usage: bench_files [directory for the generated files]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = -1;   // open: start to the first key read; save: EXIT key to the end
    long peak_kb = 0;      // peak resident set of the child
    long baseline_kb = 0;  // resident set before the file was opened
    int status = -1;
    double store_bytes = 0; // open: the bytes of every Line's block, as the pools give them
    long lines = 0;         // open: the Lines of the text
};

// The bytes the current window's Lines take in the heap.
void count_store(Result& r) {
    if (!curwin)
        return;
    for (const Line* l = curwin->eob.next; l != &curwin->eob; l = l->next) {
        r.store_bytes += double(mem_room(sizeof(Line) + std::strlen(line_text(l)) + 1));
        r.lines++;
    }
}

struct Stop {};

// Where the runs journal (see bench::journal_into).
std::string state_folder;

long peak_kb() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Run the editor on `file` in this process. With `save` false, stop at the first key read
// (the first screen has then been sent); with `save` true, type `keys` and then EXIT
// (CTRL/Z), and time from that key to the end of the run (the file written, the window
// closed).
Result measure_here(const std::string& file, bool save, const std::string& keys) {
    Result r;
    bench::journal_into(state_folder);
    r.baseline_kb = peak_kb();
    out_set_sink([](std::string_view) {});
    Clock::time_point start = Clock::now(), key{};
    std::size_t reads = 0;
    in_set_source([&]() -> int {
        if (reads == 0 && !save) {
            key = Clock::now();
            count_store(r);
            throw Stop{};
        }
        if (reads < keys.size())
            return static_cast<unsigned char>(keys[reads++]);
        if (reads++ == keys.size()) {
            key = Clock::now();
            return 26; // CTRL/Z: EXIT
        }
        return -1;
    });
    platform_set_exit_hook([](int) { throw Stop{}; });
    std::string a0 = "pliv", a1 = "-p24", a2 = "-w80", a3 = file;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    try {
        r.status = pliv_main(4, argv);
    } catch (const Stop&) {
        r.status = save ? -2 : 0;
    }
    Clock::time_point end = Clock::now();
    r.seconds = std::chrono::duration<double>(save ? end - key : key - start).count();
    r.peak_kb = peak_kb();
    return r;
}

Result measure_once(const std::string& file, bool save, const std::string& keys) {
    return bench::in_child<Result>([&] { return measure_here(file, save, keys); });
}

// Another program fills `bytes` of memory and gives it back, leaving the memory cold.
void chill_memory(long bytes) {
    struct Done {
        int ok = 0;
    };
    bench::in_child<Done>([bytes] {
        std::vector<char> v(static_cast<std::size_t>(bytes));
        for (std::size_t i = 0; i < v.size(); i += 4096)
            v[i] = static_cast<char>(i);
        return Done{v[v.size() / 2] == 0 ? 1 : 2};
    });
}

// Wall time varies with the load of the machine: the fastest of a few runs, each in its own
// child, and the highest peak among them.
constexpr int repeats = 3;

Result measure(const std::string& file, bool save, const std::string& keys = "", long chill = 0) {
    if (chill > 0)
        chill_memory(chill);
    Result best = measure_once(file, save, keys);
    for (int i = 1; i < repeats; i++) {
        if (chill > 0)
            chill_memory(chill);
        Result r = measure_once(file, save, keys);
        long peak = std::max(best.peak_kb, r.peak_kb);
        if (r.status == best.status && r.seconds >= 0 && r.seconds < best.seconds)
            best = r;
        best.peak_kb = peak;
    }
    return best;
}

long file_size(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

const char* mark(bool met) { return met ? "met" : "MISSED"; }

// The key bytes of a session (keypad in application mode, GOLD = PF1): SUBST of "needle",
// which ends every line, by "pinned12" in the current file; SELCT at the top, GOTO line
// 1,000,001, CUT (40 % of the lines); PASTE them back.
const std::string session_keys = std::string("\033OPS") + "needle\rpinned12\rc\r" + "\033OP\033Ou" +
                                 "\033On" + "\033OPG1000001\r" + "\033Ov" + "\033OP\033Ov";

} // namespace

int main(int argc, char** argv) {
    bool made = false;
    const std::string dir = bench::scratch_folder(argc, argv, "files", made);
    state_folder = dir + "/state";
    if (dir.empty())
        return 1;

    const long sizes[] = {625000, 1250000, 2500000};
    std::printf("Opening and saving large files (%ld-core machine; files in the page cache; "
                "small blocks from %s)\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), mem_pooled() ? "the pools" : "malloc");
    std::printf("%10s %11s %9s %10s %9s %10s %9s %10s %9s\n", "lines", "bytes", "open s",
                "open ns/ln", "save s", "save ns/ln", "peak MB", "peak/file", "B/byte");
    Result big_open, big_save, big_cold;
    long big_bytes = 0;
    double big_store = 0;
    for (long n : sizes) {
        std::string file = dir + "/big" + std::to_string(n) + ".txt";
        bench::write_text_file(file, n, 45, 11, [](long) -> const char* { return nullptr; });
        long bytes = file_size(file);
        Result o = measure(file, false);
        Result s = measure(file, true);
        if (s.status != 0 || o.seconds < 0)
            std::printf("(a run did not end normally: open %d, save %d)\n", o.status, s.status);
        double peak = double(std::max(o.peak_kb, s.peak_kb)) * 1024.0;
        double text = double(std::max(o.peak_kb - o.baseline_kb, 0L)) * 1024.0;
        std::printf("%10ld %11ld %9.3f %10.1f %9.3f %10.1f %9.1f %10.2f %9.2f\n", n, bytes,
                    o.seconds, o.seconds * 1e9 / double(n), s.seconds, s.seconds * 1e9 / double(n),
                    peak / 1048576.0, peak / double(bytes), text / double(bytes));
        if (n == sizes[2]) {
            big_cold = measure(file, false, "", 4 * bytes);
            std::printf("%10s %11s %9.3f %10.1f   (open with cold memory)\n", "", "",
                        big_cold.seconds, big_cold.seconds * 1e9 / double(n));
            big_open = o;
            big_save = s;
            big_bytes = bytes;
            if (o.lines > 0)
                big_store = (o.store_bytes - double(bytes)) / double(o.lines);
        }
        std::filesystem::remove(file);
        std::error_code ec;
        std::filesystem::remove(dir + "/big" + std::to_string(n) + ".Bu", ec);
    }
    // The whole session, on the same number of lines with "needle" ending each.
    const std::string sfile = dir + "/session.txt";
    bench::write_text_file(sfile, sizes[2], 45, 11, [](long) -> const char* { return "needle"; });
    const long sbytes = file_size(sfile);
    const Result session = measure(sfile, true, session_keys);
    if (session.status != 0)
        std::printf("(the session did not end normally: %d)\n", session.status);
    std::filesystem::remove(sfile);
    std::error_code ec;
    std::filesystem::remove(dir + "/session.Bu", ec);
    const double speak = double(session.peak_kb) * 1024.0;
    std::printf("%10s %11ld session (open, SUBST every line, CUT 40 %%, PASTE, EXIT): peak %.1f MB, "
                "%.2f x file\n",
                "", sbytes, speak / 1048576.0, speak / double(sbytes));

    const double peak_open = double(big_open.peak_kb) * 1024.0;
    std::printf("\n(fastest of %d runs each; open: start to the first key read, the first screen sent; save: EXIT key to "
                "the end, the file written and flushed and the text released; peak: whole process; B/byte: "
                "peak less the resident set before opening, per byte of file)\n", repeats);
    std::printf("target: open %ld lines, first screen < 0.30 s: warm %.3f s  %s, cold %.3f s  %s\n",
                sizes[2], big_open.seconds, mark(big_open.seconds >= 0 && big_open.seconds < 0.3),
                big_cold.seconds, mark(big_cold.seconds >= 0 && big_cold.seconds < 0.3));
    std::printf("target: peak memory at open <= 1.50 x file size: %.2f x  %s\n",
                peak_open / double(big_bytes), mark(peak_open <= 1.5 * double(big_bytes)));
    std::printf("target: line store beyond the file's bytes <= 20 bytes a line: %.1f  %s\n",
                big_store, mark(big_store > 0 && big_store <= 20));
    std::printf("target: whole-session peak <= 2.30 x file size: %.2f x  %s\n",
                speak / double(sbytes), mark(session.status == 0 && speak <= 2.3 * double(sbytes)));
    std::printf("target: save and quit with EXIT, flushed, <= 0.33 s: %.3f s  %s\n",
                big_save.seconds, mark(big_save.seconds >= 0 && big_save.seconds <= 0.33));
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
