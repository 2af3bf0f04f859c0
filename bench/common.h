// Helpers shared by the benchmarks: seeded text generation and small output helpers.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Run `measure` in a child process of its own (so one measurement's heap does not raise the
// next one's peak) and return what it returned; R is a plain record. R{} when the child
// failed.
template <class R, class F> R in_child(F measure) {
    int fds[2];
    if (::pipe(fds) != 0)
        return R{};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        R r = measure();
        ssize_t w = ::write(fds[1], &r, sizeof r);
        _exit(w == sizeof r ? 0 : 1);
    }
    ::close(fds[1]);
    R r;
    if (::read(fds[0], &r, sizeof r) != sizeof r)
        r = R{};
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return r;
}

// In-process runs of the editor journal as a user's do, into `folder`/pliv: each run ends as a
// kill would and leaves its journal, which the next open would offer for recovery (taking the
// keys meant for the run), so every run starts with none.
inline void journal_into(const std::string& folder) {
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(folder + "/pliv", ec);
    std::filesystem::create_directories(folder, ec);
}

// The folder for the generated files: the first argument, or a new one under /tmp named
// after `name` ("" when it cannot be made). `made` says whether it is ours to remove.
inline std::string scratch_folder(int argc, char** argv, const char* name, bool& made) {
    made = argc <= 1;
    std::string dir = made ? std::string("/tmp/pliv-") + name + "-XXXXXX" : argv[1];
    if (made && !::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return "";
    }
    std::filesystem::create_directories(dir);
    return dir;
}

// A small deterministic generator, so every run measures the same text.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t s_;
};

inline const char* const words[] = {
    "alpha", "beta",  "gamma", "delta", "river", "stone", "cloud",  "field", "lamp",
    "ink",   "paper", "north", "south", "quiet", "rapid", "amber",  "cedar", "echo",
    "frost", "grain", "harbor", "iron", "jade",  "kite",  "lemon",  "maple", "noble",
    "ocean", "pearl", "quill", "reed",  "sand",  "tide",  "umber",  "vale",  "wheat",
};
inline constexpr int nwords = sizeof words / sizeof words[0];

// One line of ordinary words, `target` characters long or a word longer (no line end).
inline std::string text_line(Rng& rng, int target) {
    std::string s;
    while (static_cast<int>(s.size()) < target) {
        if (!s.empty())
            s += ' ';
        s += words[rng.below(nwords)];
    }
    return s;
}

// Write `nlines` lines of about `width` characters each (each with its line end) to `path`.
// `mark(i)` may return a word to end line i with (used to plant search targets).
template <class Mark>
bool write_text_file(const std::string& path, long nlines, int width, std::uint64_t seed,
                     Mark mark) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    static char buf[1 << 16];
    std::setvbuf(f, buf, _IOFBF, sizeof buf);
    Rng rng(seed);
    for (long i = 1; i <= nlines; i++) {
        std::string s = text_line(rng, width - 6 + rng.below(7));
        const char* m = mark(i);
        if (m) {
            s += ' ';
            s += m;
        }
        s += '\n';
        std::fwrite(s.data(), 1, s.size(), f);
    }
    return std::fclose(f) == 0;
}

// Words of several scripts for a UTF-8 file: Latin accents, Cyrillic, wide CJK characters, a
// letter with a combining mark, among plain words.
inline const char* const utf8_words[] = {
    "caf\xc3\xa9", "na\xc3\xafve", "\xd1\x80\xd0\xb5\xd0\xba\xd0\xb0", "\xe4\xb8\xad\xe6\x96\x87",
    "\xe6\x97\xa5\xe6\x9c\xac", "e\xcc\x81t\xc3\xa9", "stra\xc3\x9f\x65", "river", "stone", "lamp",
};
inline constexpr int nutf8_words = sizeof utf8_words / sizeof utf8_words[0];

// Write `nlines` lines of about `width` bytes of such words to `path`.
inline bool write_utf8_file(const std::string& path, long nlines, int width, std::uint64_t seed) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    Rng rng(seed);
    for (long i = 1; i <= nlines; i++) {
        std::string s;
        const int target = width - 6 + rng.below(7);
        while (static_cast<int>(s.size()) < target) {
            if (!s.empty())
                s += ' ';
            s += utf8_words[rng.below(nutf8_words)];
        }
        s += '\n';
        std::fwrite(s.data(), 1, s.size(), f);
    }
    return std::fclose(f) == 0;
}

} // namespace bench
