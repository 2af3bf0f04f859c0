// A 10 MB bracketed paste through a pseudo-terminal: the wall time from the paste's first
// byte to the editor's having taken all of it (pliv: saved with EXIT and ended; nano, when
// installed: its exit question shown after the paste), beside the target and nano's time.
// The text is ordinary words in lines of about 60 characters, with CR line ends as a
// terminal sends them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common.h"
#include "support/e2e.h"
#include "support/harness.h"
#include "support/pty.h"

namespace {

constexpr std::size_t PASTE_BYTES = 10u << 20;
constexpr double TARGET_SECONDS = 5.0;
constexpr double LIMIT_SECONDS = 300.0; // a run still busy then is reported as slower

std::string paste_text() {
    bench::Rng rng(25);
    std::string s;
    s.reserve(PASTE_BYTES + 100);
    while (s.size() < PASTE_BYTES)
        s += bench::text_line(rng, 54 + rng.below(12)) + "\r";
    return s;
}

// Write all of `bytes` to the master side while taking whatever the program draws meanwhile
// (a program that draws during the paste would otherwise block, and so would the paste);
// then wait until `done` shows up in the output. The seconds that took; -1 on a failure,
// -2 once `limit` seconds have passed.
double feed(int master, const std::string& bytes, const std::string& done, std::string& out,
            double limit) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t at = 0;
    char buf[65536];
    while (out.find(done) == std::string::npos) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit)
            return -2;
        pollfd p[1] = {{master, static_cast<short>(POLLIN | (at < bytes.size() ? POLLOUT : 0)), 0}};
        if (poll(p, 1, 60000) <= 0) {
            std::fprintf(stderr, "bench_paste: nothing moved for a minute (%zu bytes written)\n", at);
            return -1;
        }
        if (p[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) {
                std::fprintf(stderr, "bench_paste: the program ended (%zu bytes written)\n", at);
                return -1;
            }
            // Keep only a tail: the marker is all that is looked for.
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > (1u << 16))
                out.erase(0, out.size() - 4096);
        }
        if ((p[0].revents & POLLOUT) && at < bytes.size()) {
            ssize_t n = write(master, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 65536));
            if (n > 0)
                at += static_cast<std::size_t>(n);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double seconds = -1;
    bool right = false; // the text arrived whole
};

Result run_pliv(const std::string& text) {
    Result r;
    TempDir d;
    d.write("f.txt", "");
    Pty pty;
    if (!pty.open())
        return r;
    int err = open(d.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = spawn_on_pty(pty, {editor_binary(), "-7", "f.txt"}, d.path(), {"LC_ALL=C"}, err);
    close(err);
    std::string out;
    if (!read_until(pty.master, out, "f.txt"))
        return r;
    out.clear();
    r.seconds = feed(pty.master, "\x1b[200~" + text + "\x1b[201~\x1a", "135;1H", out, LIMIT_SECONDS);
    wait_status(pid);
    std::string saved = d.read("f.txt");
    std::string expect = text;
    for (char& c : expect)
        if (c == '\r')
            c = '\n';
    r.right = saved == expect;
    if (!r.right)
        std::fprintf(stderr, "bench_paste: pliv saved %zu bytes, %zu expected\n", saved.size(),
                     expect.size());
    return r;
}

// The path of `program` on PATH; empty when it is not installed.
std::string installed(const char* program) {
    std::string cmd = std::string("command -v ") + program + " 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "";
    char buf[4096] = {};
    std::string path = std::fgets(buf, sizeof buf, p) ? buf : "";
    pclose(p);
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

Result run_nano(const std::string& nano, const std::string& text) {
    Result r;
    TempDir d;
    Pty pty;
    if (!pty.open())
        return r;
    int err = open(d.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = spawn_on_pty(pty, {nano, "--ignorercfiles", "f.txt"}, d.path(),
                             {"LC_ALL=C", "TERM=xterm"}, err);
    close(err);
    std::string out;
    read_until(pty.master, out, "f.txt");
    out.clear();
    // Ctrl-X after the paste: nano asks whether to save once it has taken the paste.
    r.seconds = feed(pty.master, "\x1b[200~" + text + "\x1b[201~\x18", "Save modified", out, LIMIT_SECONDS);
    r.right = r.seconds >= 0; // nano's text is not looked at
    kill(pid, SIGKILL);
    wait_status(pid);
    return r;
}

} // namespace

int main() {
    if (editor_binary().empty()) {
        std::fprintf(stderr, "bench_paste: set PLIV_BINARY to the built editor\n");
        return 1;
    }
    const std::string text = paste_text();
    std::printf("10 MB bracketed paste through a pty (%zu bytes, lines of about 60 characters)\n",
                text.size());
    std::printf("| editor | seconds | text whole | target |\n|---|---:|---|---:|\n");
    auto seconds = [](double s) {
        char buf[32];
        if (s == -2)
            std::snprintf(buf, sizeof buf, "over %.0f", LIMIT_SECONDS);
        else
            std::snprintf(buf, sizeof buf, "%.2f", s);
        return std::string(buf);
    };
    Result p = run_pliv(text);
    std::printf("| pliv | %s | %s | under %.0f s |\n", seconds(p.seconds).c_str(),
                p.right ? "yes" : "NO", TARGET_SECONDS);
    std::fflush(stdout);
    if (const std::string nano = installed("nano"); !nano.empty()) {
        Result n = run_nano(nano, text);
        std::printf("| nano | %s | %s | |\n", seconds(n.seconds).c_str(), n.right ? "yes" : "NO");
    } else {
        std::printf("| nano | not installed | | |\n");
    }
    return p.right ? 0 : 1;
}
