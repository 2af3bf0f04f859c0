// Large files as users meet them: each editor started on a pseudo-terminal of its own (24x80,
// as a user starts it, the undo history on) on a generated file of 2,500,000 lines (about 45
// bytes a line, "needle" ending each), then driven by keys: open to the first screen (cold:
// another program has just filled and given back memory of four times the file's size; warm:
// the same editor ran just before), SUBST of every line, UNDO of it, CUT of 1,000,000 lines
// and PASTE of them, and the peak resident set of the whole session beside the file's size.
// Each phase is timed from its last key to the text the editor shows when it is done (a
// message, or the cursor's line number asked for right after). pliv runs beside vim and nano
// when they are installed (nano only opens and substitutes: its UNDO takes back one
// replacement at a time, and it has no message to wait for after a cut). One run each: the machine's load (printed) weighs on every figure.
// Usage: bench_large [directory for the generated file]   (PLIV_BINARY names the editor)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common.h"
#include "support/e2e.h"
#include "support/harness.h"
#include "support/pty.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long LINES = 2500000;
constexpr double LIMIT = 120.0; // seconds a phase may take before it is reported as slower

// Read from the master side until `want` shows up (only output after `from` counts); the
// seconds since `start`, or -1 when it did not come within LIMIT.
double wait_for(int master, std::string& out, const std::string& want, Clock::time_point start) {
    char buf[65536];
    for (;;) {
        if (out.find(want) != std::string::npos)
            return std::chrono::duration<double>(Clock::now() - start).count();
        const double left = LIMIT - std::chrono::duration<double>(Clock::now() - start).count();
        if (left <= 0)
            return -1;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            return -1;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            return -1;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > (1u << 20))
            out.erase(0, out.size() - 65536);
    }
}

// Send `keys`, then wait for `want`: the seconds from the last key.
double phase(int master, const std::string& keys, const std::string& want) {
    std::string out;
    const Clock::time_point start = Clock::now();
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        return -1;
    return wait_for(master, out, want, start);
}

long peak_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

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

// How an editor is started and driven.
struct Peer {
    const char* name;
    std::vector<std::string> argv; // before the file's name
    std::vector<std::string> env;
    std::string opened;            // shown once the file is read
    std::string subst, subst_done; // keys of a SUBST of every line, and what shows it done
    std::string undo, undo_done;
    std::string cut, cut_done;     // CUT of 1,000,000 lines ("": not measured)
    std::string paste, paste_done;
    std::string quit;              // leaves without saving
};

struct Figures {
    double open_cold = -1, open_warm = -1, subst = -1, undo = -1, cut = -1, paste = -1;
    long peak_kb = 0;
};

// One session: start, open, then (when `all`) every phase; the peak at the end.
double session(const Peer& p, const std::string& dir, const std::string& file, bool all,
               Figures& f) {
    Pty pty;
    if (!pty.open())
        return -1;
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = p.argv;
    argv.push_back(file);
    std::string out;
    const Clock::time_point start = Clock::now();
    pid_t pid = spawn_on_pty(pty, argv, dir, p.env, err);
    close(err);
    const double opened = wait_for(pty.master, out, p.opened, start);
    if (all && opened >= 0) {
        f.subst = phase(pty.master, p.subst, p.subst_done);
        if (!p.undo.empty())
            f.undo = phase(pty.master, p.undo, p.undo_done);
        if (!p.cut.empty()) {
            f.cut = phase(pty.master, p.cut, p.cut_done);
            f.paste = phase(pty.master, p.paste, p.paste_done);
        }
        f.peak_kb = peak_kb(pid);
    }
    if (write(pty.master, p.quit.data(), p.quit.size()) < 0) {
    }
    usleep(200000);
    kill(pid, SIGKILL);
    wait_status(pid);
    return opened;
}

Figures measure(const Peer& p, const std::string& dir, const std::string& file, long bytes) {
    Figures f;
    chill_memory(4 * bytes);
    f.open_cold = session(p, dir, file, false, f);
    f.open_warm = session(p, dir, file, true, f);
    return f;
}

std::string installed(const char* program) {
    std::string cmd = std::string("command -v ") + program + " 2>/dev/null";
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return "";
    char buf[4096] = {};
    std::string path = std::fgets(buf, sizeof buf, pipe) ? buf : "";
    pclose(pipe);
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

std::string cell(double s) {
    if (s < 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    if (editor_binary().empty()) {
        std::fprintf(stderr, "bench_large: set PLIV_BINARY to the built editor\n");
        return 1;
    }
    bool made = false;
    const std::string dir = bench::scratch_folder(argc, argv, "large", made);
    if (dir.empty())
        return 1;
    const std::string file = dir + "/big.txt";
    bench::write_text_file(file, LINES, 45, 11, [](long) -> const char* { return "needle"; });
    long bytes = 0;
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        bytes = static_cast<long>(in.tellg());
    }
    const std::string GOLD = "\x1bOP", RET = "\r";
    const std::string where = GOLD + "l";
    std::vector<Peer> peers;
    peers.push_back({"pliv",
                     {editor_binary(), "-p24", "-w80"},
                     {"LC_ALL=C"},
                     "big.txt",
                     GOLD + "s" + "needle" + RET + "pinned12" + RET + "c" + RET,
                     std::to_string(LINES) + " substitutions",
                     GOLD + "u" + where,
                     "Line 1 of " + std::to_string(LINES),
                     // SELCT, GOTO line 1,000,001, CUT, WHERE; then PASTE, WHERE.
                     "\x1bOn" + GOLD + "g1000001" + RET + "\x1bOv" + where,
                     "Line 1 of " + std::to_string(LINES - 1000000),
                     GOLD + "\x1bOv" + where,
                     "Line 1000001 of " + std::to_string(LINES),
                     GOLD + "q" + "y" + RET});
    if (const std::string vim = installed("vim"); !vim.empty())
        peers.push_back({"vim",
                         {vim, "-u", "NONE", "-N", "-n", "-i", "NONE"},
                         {"LC_ALL=C", "TERM=xterm", "HOME=" + dir},
                         std::to_string(LINES) + "L",
                         ":%s/needle/pinned12/g\r",
                         "substitutions on",
                         "u",
                         "changes; before",
                         ":1,1000000d\r",
                         "fewer lines",
                         "P",
                         "more lines",
                         "\x1b:qa!\r"});
    if (const std::string nano = installed("nano"); !nano.empty())
        peers.push_back({"nano",
                         {nano, "--ignorercfiles"},
                         {"LC_ALL=C", "TERM=xterm", "HOME=" + dir},
                         "Read " + std::to_string(LINES) + " lines",
                         std::string("\x1c") + "needle\r" + "pinned12\r" + "A",
                         "Replaced",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "\x18n"});
    std::FILE* up = popen("uptime", "r");
    char load[256] = {};
    if (up) {
        if (!std::fgets(load, sizeof load, up))
            load[0] = '\0';
        pclose(up);
    }
    std::printf("Large file on a pty: %ld lines, %ld bytes; load:%s", LINES, bytes,
                std::strstr(load, "load average:") ? std::strstr(load, "load average:") + 13 : " ?\n");
    std::printf("| editor | open cold s | open warm s | SUBST s | ns a line | UNDO s | CUT 1M s | "
                "PASTE 1M s | peak / file |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Peer& p : peers) {
        const Figures f = measure(p, dir, file, bytes);
        std::printf("| %s | %s | %s | %s | %.0f | %s | %s | %s | %.2f |\n", p.name,
                    cell(f.open_cold).c_str(), cell(f.open_warm).c_str(), cell(f.subst).c_str(),
                    f.subst >= 0 ? f.subst * 1e9 / double(LINES) : 0.0, cell(f.undo).c_str(),
                    cell(f.cut).c_str(), cell(f.paste).c_str(),
                    double(f.peak_kb) * 1024.0 / double(bytes));
        std::fflush(stdout);
    }
    if (made)
        std::filesystem::remove_all(dir);
    return 0;
}
