// Terminal bytes per phase of a scripted session at 24x80: pliv in 8-bit and 7-bit form, each
// phase beside a lower bound (the printable characters that must newly appear on the
// screen), and the same phases in the other terminal editors found on the machine, run on a
// pseudo-terminal of the same size.
// Usage: bench_bytes [--no-others]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/common.h"
#include "support/harness.h"

namespace {

constexpr int ROWS = 24;
constexpr int COLS = 80;
constexpr long NLINES = 10000;
constexpr const char* FIND_WORD = "zephyr"; // planted once, on line 5200

const std::string PF1 = "\x1bOP";

// One phase: its name and the keys pressed, one string per key.
struct Phase {
    std::string name;
    std::vector<std::string> keys;
    bool positioning = false; // only moves the cursor to where the next phase starts
};

std::vector<std::string> repeat(const std::string& k, int n) { return std::vector<std::string>(n, k); }

std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> v;
    for (char c : s)
        v.emplace_back(1, c);
    return v;
}

std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string TYPED60 = "the quick brown fox jumps over the lazy dog and keeps going ";
const std::string TYPED20 = "twenty more letters ";

std::vector<Phase> pliv_phases() {
    return {
        {"open, first screen", {}},
        {"DOWN x30", repeat("\x1b[B", 30)},
        {"NEXTS x10", repeat("\x1b[6~", 10)},
        {"GOTO 5000", cat({PF1, "G"}, cat(chars("5000"), {"\r"}))},
        {"RIGHT x20 (to mid-line)", repeat("\x1b[C", 20), true},
        {"type 60 chars mid-line", chars(TYPED60)},
        {"DELCH x10", repeat("\x7f", 10)},
        {"LINE (start of next line)", {"\x1bOp"}, true},
        {"DELL x5", repeat("\x1bOS", 5)},
        {"NEWL + 20 chars", cat({"\r"}, chars(TYPED20))},
        {"FIND word 200 lines on", cat({PF1, "\x1bOR"}, cat(chars(FIND_WORD), {"\r"}))},
        {"BOTOM, TOP", {PF1 + "\x1bOt", PF1 + "\x1bOu"}},
        {"QUIT", {PF1, "Q", "y", "\r"}},
    };
}

// The equivalent keys in another editor; a key marked slow is followed by a long settle
// (vim waits a second after a lone ESC before it takes it as ESC).
struct Key {
    std::string bytes;
    bool slow = false;
};
struct OtherPhase {
    std::vector<Key> keys;
};

std::vector<Key> plain(const std::vector<std::string>& v) {
    std::vector<Key> k;
    for (const auto& s : v)
        k.push_back({s, false});
    return k;
}
std::vector<Key> join(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Key ESC_SLOW{"\x1b", true};

struct Editor {
    std::string name;
    std::string path;
    std::vector<std::string> args; // before the file name
    std::vector<OtherPhase> phases; // same order as pliv_phases()
};

Editor nano_editor(const std::string& path) {
    Editor e{"nano", path, {"--ignorercfiles"}, {}};
    e.phases = {
        {{}},
        {plain(repeat("\x1b[B", 30))},
        {plain(repeat("\x1b[6~", 10))},
        {plain(cat({"\x1f"}, cat(chars("5000"), {"\r"})))},
        {plain(repeat("\x1b[C", 20))},
        {plain(chars(TYPED60))},
        {plain(repeat("\x7f", 10))},
        {plain({"\x1b[B", "\x01"})},
        {plain(repeat("\x0b", 5))},
        {plain(cat({"\r"}, chars(TYPED20)))},
        {plain(cat({"\x17"}, cat(chars(FIND_WORD), {"\r"})))},
        {plain({"\x1b/", "\x1b\\"})},
        {plain({"\x18", "n"})},
    };
    return e;
}

Editor vim_editor(const std::string& path) {
    Editor e{"vim", path, {"-u", "NONE", "-N"}, {}};
    e.phases = {
        {{}},
        {plain(repeat("j", 30))},
        {plain(repeat("\x06", 10))},
        {plain(chars("5000G"))},
        {plain(repeat("l", 20))},
        {plain(cat({"i"}, chars(TYPED60)))},
        {join(plain(repeat("\x08", 10)), {ESC_SLOW})},
        {plain({"+"})},
        {plain(repeat("d", 10))},
        {join(plain(cat({"i", "\r"}, chars(TYPED20))), {ESC_SLOW})},
        {plain(cat({"/"}, cat(chars(FIND_WORD), {"\r"})))},
        {plain({"G", "g", "g"})},
        {plain(chars(":q!\r"))},
    };
    return e;
}

// ---- pliv in-process ---------------------------------------------------------------------

struct Run {
    std::string output;
    std::vector<std::size_t> marks;     // marks[i]: output sent once phase i was done
    std::vector<std::size_t> key_marks; // key_marks[k]: output sent once key k was done
    std::vector<std::size_t> phase_first_key; // index of each phase's first key
};

Run run_pliv(const std::string& file, bool seven, const std::vector<Phase>& phases,
             bool utf8 = false, bool classic = true) {
    std::optional<Utf8Locale> locale;
    if (utf8)
        locale.emplace();
    Run r;
    Session s;
    std::vector<std::size_t> cum; // input bytes once each key has been read
    std::vector<std::size_t> phase_end_key;
    std::size_t total = 0;
    for (const auto& p : phases) {
        r.phase_first_key.push_back(cum.size());
        for (const auto& k : p.keys) {
            s.keys(k);
            total += k.size();
            cum.push_back(total);
        }
        phase_end_key.push_back(cum.size());
    }
    // key_marks[0] is the end of start-up; key_marks[k] the end of key k (from 1).
    std::size_t next = 0;
    s.on_read = [&] {
        auto n = static_cast<std::size_t>(s.bytes_read());
        if (r.key_marks.empty()) {
            r.key_marks.push_back(s.output.size());
            return;
        }
        while (next < cum.size() && n == cum[next]) {
            r.key_marks.push_back(s.output.size());
            ++next;
        }
    };
    // Without -p and -w (an everyday run) the screen is 24 by 80 all the same: the session's
    // console reports no size.
    std::vector<std::string> args;
    if (classic)
        args = {"-p24", "-w80"};
    if (seven)
        args.push_back("-7");
    args.push_back(file);
    int status = s.run(args);
    if (status != 0)
        std::fprintf(stderr, "pliv ended with status %d\n", status);
    r.output = s.output;
    while (r.key_marks.size() < cum.size() + 1)
        r.key_marks.push_back(r.output.size());
    for (std::size_t e : phase_end_key)
        r.marks.push_back(r.key_marks[e]);
    return r;
}

using Screen = std::vector<std::vector<std::uint32_t>>;

Screen snapshot(const VtScreen& vt) {
    Screen s;
    for (int r = 0; r < vt.nrows(); r++) {
        std::vector<std::uint32_t> row;
        for (const auto& c : vt.cells(r))
            row.push_back(c.ch == ' ' ? 0 : c.ch);
        s.push_back(row);
    }
    return s;
}

// Printable characters that must newly appear between two screens: for each row after, the
// cells whose (non-blank) character differs from the best-matching row before. The best row
// allows for lines that only moved up or down (a scroll, a line inserted or deleted); on the
// same row, a cell that equals the one a fixed number of columns to its left or right is
// also free (characters inserted or deleted in the line shift the rest without resending).
int row_cost(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int shift) {
    int d = 0;
    int n = static_cast<int>(a.size());
    for (int c = 0; c < n; c++) {
        if (a[c] == 0 || a[c] == b[c])
            continue;
        int from = c - shift;
        if (shift != 0 && from >= 0 && from < n && a[c] == b[from])
            continue;
        d++;
    }
    return d;
}

int lower_bound(const Screen& before, const Screen& after) {
    int total = 0;
    for (std::size_t r = 0; r < after.size(); r++) {
        const auto& a = after[r];
        int best = row_cost(a, before[r], 0);
        for (const auto& b : before)
            best = std::min(best, row_cost(a, b, 0));
        int n = static_cast<int>(a.size());
        for (int s = -n + 1; s < n && best > 0; s++)
            best = std::min(best, row_cost(a, before[r], s));
        total += best;
    }
    return total;
}

// ---- Other editors on a pseudo-terminal -----------------------------------------------------

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string cand = p.substr(start, end - start) + "/" + name;
        if (::access(cand.c_str(), X_OK) == 0)
            return cand;
        start = end + 1;
    }
    return "";
}

// Read whatever the editor writes until it has been quiet for `quiet_ms` (at most max_ms).
std::size_t drain(int fd, int quiet_ms, int max_ms, bool& ended) {
    std::size_t n = 0;
    auto start = std::chrono::steady_clock::now();
    char buf[65536];
    for (;;) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        if (elapsed >= max_ms)
            return n;
        pollfd p{fd, POLLIN, 0};
        int wait = static_cast<int>(std::min<long>(quiet_ms, max_ms - elapsed));
        int rc = ::poll(&p, 1, wait);
        if (rc == 0)
            return n;
        if (rc < 0)
            continue;
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got <= 0) {
            ended = true;
            return n;
        }
        n += static_cast<std::size_t>(got);
    }
}

// Bytes written per phase, or an empty vector when the editor could not be started.
std::vector<std::size_t> run_other(const Editor& e, const std::string& dir) {
    std::string file = dir + "/" + e.name + ".txt";
    std::filesystem::copy_file(dir + "/text.txt", file,
                               std::filesystem::copy_options::overwrite_existing);
    winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    int fd = -1;
    pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            _exit(127);
        ::setenv("TERM", "vt220", 1);
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("VIMINIT");
        ::unsetenv("EXINIT");
        ::unsetenv("LANG");
        ::unsetenv("LC_ALL");
        ::setenv("LC_ALL", "C", 1);
        std::vector<std::string> words{e.path};
        words.insert(words.end(), e.args.begin(), e.args.end());
        words.push_back(file);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(e.path.c_str(), argv.data());
        _exit(127);
    }
    std::vector<std::size_t> bytes;
    bool ended = false;
    const int quiet = 150;
    for (std::size_t i = 0; i < e.phases.size(); i++) {
        std::size_t n = 0;
        if (i == 0)
            n += drain(fd, 600, 10000, ended);
        for (const Key& k : e.phases[i].keys) {
            if (ended)
                break;
            if (::write(fd, k.bytes.data(), k.bytes.size()) < 0)
                ended = true;
            n += drain(fd, k.slow ? 1500 : quiet, 10000, ended);
        }
        bytes.push_back(n);
    }
    if (!ended) {
        // The last phase should have ended the editor; make sure it is gone.
        bool dummy = false;
        bytes.back() += drain(fd, 500, 2000, dummy);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
    return bytes;
}

// Length of line n (from 1) of a file, or -1.
int line_length_in(const std::string& file, int n) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
        return -1;
    char buf[4096];
    int len = -1;
    for (int i = 1; std::fgets(buf, sizeof buf, f); i++)
        if (i == n) {
            len = static_cast<int>(std::strcspn(buf, "\n"));
            break;
        }
    std::fclose(f);
    return len;
}

const char* mark(bool met) { return met ? "met" : "MISSED"; }

// Lower bounds of a run's phases, key by key: every screen the editor shows before it reads
// the next key must appear, so a phase's bound is the sum over its keys.
std::vector<int> phase_bounds(const Run& r, const std::vector<Phase>& phases) {
    VtScreen vt(ROWS, COLS);
    std::vector<int> bound;
    Screen prev = snapshot(vt);
    std::size_t fed = 0;
    std::size_t key = 0; // index into key_marks
    for (std::size_t i = 0; i < phases.size(); i++) {
        std::size_t last = i == 0 ? 0 : r.phase_first_key[i] + phases[i].keys.size();
        int sum = 0;
        for (; key <= last && key < r.key_marks.size(); key++) {
            std::size_t to = key + 1 == r.key_marks.size() ? r.output.size() : r.key_marks[key];
            vt.feed(std::string_view(r.output).substr(fed, to - fed));
            fed = to;
            Screen now = snapshot(vt);
            sum += lower_bound(prev, now);
            prev = now;
        }
        bound.push_back(sum);
    }
    return bound;
}

// Typing into a long line: a file whose second line is 352 columns wide, EOL there, 60
// characters typed, then back to the line's start and 20 typed there. The classic run (both
// -p and -w) shows none of what is typed past the edge; an everyday run follows the cursor.
void long_line_session(const std::string& dir) {
    const std::string file = dir + "/long.txt";
    std::string line;
    for (int c = 0; line.size() < 352; c += 8) {
        char group[16];
        std::snprintf(group, sizeof group, "%04d:xxx", c);
        line += group;
    }
    line.resize(352);
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        if (!f)
            return;
        std::fprintf(f, "short line\n%s\n", line.c_str());
        for (int i = 0; i < 30; i++)
            std::fprintf(f, "line %d of the text after it\n", i);
        std::fclose(f);
    }
    const std::vector<Phase> phases = {
        {"open, first screen", {}},
        {"DOWN to the long line", {"\x1b[B"}, true},
        {"EOL (column 352)", {"\x1bOr"}},
        {"type 60 chars at its end", chars(TYPED60)},
        {"back to its start (4 keys)", {"\x1bOu", "\x1bOp", "\x1bOt", "\x1bOp"}},
        {"type 20 chars at its start", chars(TYPED20)},
        {"QUIT", {PF1, "Q", "y", "\r"}},
    };
    Run classic = run_pliv(file, false, phases, false, true);
    Run everyday = run_pliv(file, false, phases, false, false);
    std::vector<int> bc = phase_bounds(classic, phases);
    std::vector<int> be = phase_bounds(everyday, phases);
    std::printf("\nTyping into a long line (352 columns), 24x80, 8-bit: the classic run (-p24 -w80, as "
                "before) beside an everyday run (the window follows the cursor)\n");
    std::printf("%-30s %5s %9s %7s %9s %7s %7s\n", "phase", "keys", "classic", "bound",
                "everyday", "bound", "x bnd");
    std::size_t lc = 0, le = 0;
    for (std::size_t i = 0; i < phases.size(); i++) {
        const bool end = i + 1 == phases.size();
        long c = static_cast<long>((end ? classic.output.size() : classic.marks[i]) - lc);
        long e = static_cast<long>((end ? everyday.output.size() : everyday.marks[i]) - le);
        lc = classic.marks[i];
        le = everyday.marks[i];
        char ratio[16] = "-";
        if (be[i] > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", double(e) / double(be[i]));
        std::printf("%-30s %5zu %9ld %7d %9ld %7d %7s\n", phases[i].name.c_str(),
                    phases[i].keys.size(), c, bc[i], e, be[i], ratio);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool others = true;
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--no-others") == 0)
            others = false;

    char tmpl[] = "/tmp/pliv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    std::string file = dir + "/text.txt";
    bench::write_text_file(file, NLINES, 40, 20240601,
                           [](long i) { return i == 5200 ? FIND_WORD : nullptr; });

    std::vector<Phase> phases = pliv_phases();
    Run r8 = run_pliv(file, false, phases);
    Run r7 = run_pliv(file, true, phases);
    if (std::getenv("PLIV_BENCH_DUMP")) {
        // The bytes of every phase, readably, for looking into a figure.
        std::size_t from = 0;
        for (std::size_t i = 0; i < phases.size(); i++) {
            std::size_t to = i + 1 == phases.size() ? r8.output.size() : r8.marks[i];
            std::printf("== %s\n%s\n", phases[i].name.c_str(),
                        show_bytes(std::string_view(r8.output).substr(from, to - from)).c_str());
            from = to;
        }
    }

    // Lower bounds from the 8-bit run's screens.
    std::vector<int> bound = phase_bounds(r8, phases);

    std::printf("Terminal bytes per phase, %dx%d, file of %ld lines (~40 chars)\n", ROWS, COLS,
                NLINES);
    std::printf("%-27s %5s %8s %7s %8s %7s %7s %6s  %s\n", "phase", "keys", "8-bit", "B/key",
                "7-bit", "B/key", "bound", "x bnd", "target 1.5x bound");
    std::size_t last8 = 0, last7 = 0;
    long total8 = 0, total7 = 0, totalkeys = 0;
    std::vector<std::size_t> pliv_phase_bytes;
    int missed = 0;
    for (std::size_t i = 0; i < phases.size(); i++) {
        long b8 = static_cast<long>(r8.marks[i] - last8);
        long b7 = static_cast<long>(r7.marks[i] - last7);
        last8 = r8.marks[i];
        last7 = r7.marks[i];
        if (i + 1 == phases.size()) {
            // The run's last bytes (the terminal reset after QUIT) belong to the last phase.
            b8 = static_cast<long>(r8.output.size() - (i ? r8.marks[i - 1] : 0));
            b7 = static_cast<long>(r7.output.size() - (i ? r7.marks[i - 1] : 0));
        }
        pliv_phase_bytes.push_back(static_cast<std::size_t>(b8));
        long k = static_cast<long>(phases[i].keys.size());
        total8 += b8;
        total7 += b7;
        totalkeys += k;
        char perkey8[16] = "-", perkey7[16] = "-", ratio[16] = "-";
        if (k > 0) {
            std::snprintf(perkey8, sizeof perkey8, "%.2f", double(b8) / double(k));
            std::snprintf(perkey7, sizeof perkey7, "%.2f", double(b7) / double(k));
        }
        const char* verdict = "n/a (nothing new shown)";
        if (bound[i] > 0) {
            double x = double(b8) / double(bound[i]);
            std::snprintf(ratio, sizeof ratio, "%.2f", x);
            verdict = mark(x <= 1.5);
            if (x > 1.5)
                missed++;
        }
        std::printf("%-27s %5ld %8ld %7s %8ld %7s %7d %6s  %s\n", phases[i].name.c_str(), k, b8,
                    perkey8, b7, perkey7, bound[i], ratio, verdict);
    }
    std::printf("%-27s %5ld %8ld %7.2f %8ld %7.2f\n", "whole session", totalkeys, total8,
                double(total8) / double(totalkeys), total7, double(total7) / double(totalkeys));

    // Typing in the middle of a line: bytes per character in 8-bit form.
    double typing = 0;
    for (std::size_t i = 0; i < phases.size(); i++)
        if (phases[i].name.rfind("type 60", 0) == 0)
            typing = double(pliv_phase_bytes[i]) / double(phases[i].keys.size());
    std::printf("\ntarget: typing mid-line <= 1.10 B/char (8-bit): %.2f  %s\n", typing,
                mark(typing <= 1.10));
    // The same figure split where the line grows past the right edge of the window: from
    // there on every character rewrites the rest of the row up to the edge and its diamond.
    int len5000 = line_length_in(file, 5000);
    for (std::size_t i = 0; i < phases.size(); i++) {
        if (phases[i].name.rfind("type 60", 0) != 0 || len5000 < 0)
            continue;
        std::size_t first = r8.phase_first_key[i]; // key_marks index before the phase
        int fit = std::max(0, std::min<int>(static_cast<int>(phases[i].keys.size()),
                                            COLS - 1 - len5000));
        std::size_t a = r8.key_marks[first], b = r8.key_marks[first + fit],
                    c = r8.key_marks[first + phases[i].keys.size()];
        std::printf("        while the line fits in 80 columns (%d chars): %.2f B/char; past "
                    "the edge (%zu chars): %.2f B/char\n",
                    fit, fit ? double(b - a) / fit : 0.0, phases[i].keys.size() - fit,
                    phases[i].keys.size() > std::size_t(fit)
                        ? double(c - b) / double(phases[i].keys.size() - fit)
                        : 0.0);
    }
    std::printf("target: every phase <= 1.5x its lower bound: %d phase(s) over\n", missed);

    long_line_session(dir);

    // UTF-8 mode (a UTF-8 locale): the same session on the same ASCII file, then on a file
    // of mixed scripts of the same line count.
    Run ru = run_pliv(file, false, phases, true);
    std::string ufile = dir + "/utf8.txt";
    bench::write_utf8_file(ufile, NLINES, 48, 20240601);
    Run rf = run_pliv(ufile, false, phases, true);
    std::printf("\nUTF-8 mode (C.UTF-8, 7-bit controls implied), bytes per phase\n");
    std::printf("%-27s %5s %10s %7s %10s %7s\n", "phase", "keys", "ASCII file", "B/key",
                "UTF-8 file", "B/key");
    std::size_t lastu = 0, lastf = 0;
    long totalu = 0, totalf = 0;
    for (std::size_t i = 0; i < phases.size(); i++) {
        const bool end = i + 1 == phases.size();
        long bu = static_cast<long>((end ? ru.output.size() : ru.marks[i]) - lastu);
        long bf = static_cast<long>((end ? rf.output.size() : rf.marks[i]) - lastf);
        lastu = ru.marks[i];
        lastf = rf.marks[i];
        long k = static_cast<long>(phases[i].keys.size());
        totalu += bu;
        totalf += bf;
        char pu[16] = "-", pf[16] = "-";
        if (k > 0) {
            std::snprintf(pu, sizeof pu, "%.2f", double(bu) / double(k));
            std::snprintf(pf, sizeof pf, "%.2f", double(bf) / double(k));
        }
        std::printf("%-27s %5ld %10ld %7s %10ld %7s\n", phases[i].name.c_str(), k, bu, pu, bf, pf);
    }
    std::printf("%-27s %5ld %10ld %7.2f %10ld %7.2f\n", "whole session", totalkeys, totalu,
                double(totalu) / double(totalkeys), totalf, double(totalf) / double(totalkeys));
    std::printf("target: the ASCII file sends in UTF-8 mode what it sends with -7: %s\n",
                mark(ru.output == r7.output));

    if (others) {
        std::vector<Editor> editors;
        for (const char* name : {"nano", "vim"}) {
            std::string path = find_program(name);
            if (path.empty()) {
                std::printf("(%s not installed: skipped)\n", name);
                continue;
            }
            editors.push_back(std::string(name) == "nano" ? nano_editor(path) : vim_editor(path));
        }
        std::vector<std::vector<std::size_t>> results;
        for (const auto& e : editors)
            results.push_back(run_other(e, dir));

        std::printf("\nSide by side (bytes per phase, TERM=vt220, %dx%d pty, built-in defaults)\n",
                    ROWS, COLS);
        std::printf("%-27s %8s", "phase", "pliv-8");
        for (const auto& e : editors)
            std::printf(" %8s", e.name.c_str());
        std::printf("\n");
        std::vector<long> totals(editors.size(), 0);
        for (std::size_t i = 0; i < phases.size(); i++) {
            std::printf("%-27s %8zu", phases[i].name.c_str(), pliv_phase_bytes[i]);
            for (std::size_t j = 0; j < editors.size(); j++) {
                if (results[j].size() > i) {
                    std::printf(" %8zu", results[j][i]);
                    totals[j] += static_cast<long>(results[j][i]);
                } else {
                    std::printf(" %8s", "-");
                }
            }
            std::printf("\n");
        }
        std::printf("%-27s %8ld", "whole session", total8);
        bool fewest = true;
        for (std::size_t j = 0; j < editors.size(); j++) {
            std::printf(" %8ld", totals[j]);
            if (!results[j].empty() && totals[j] <= total8)
                fewest = false;
        }
        std::printf("\n");
        if (!editors.empty())
            std::printf("target: whole session in fewer bytes than every other editor: %s\n",
                        mark(fewest));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
