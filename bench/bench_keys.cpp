// Time per key: the editor's own functions driven in-process (ctl_setup, win_open, win_layout,
// then dispatch per key), output going to a discarding sink and flushed after every key as
// the main loop does before it reads the next one. After the usual table the program prints
// each figure beside its target.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common.h"
#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"
#include "window/window.h"

namespace {

struct Exited {
    int status;
};

std::string workdir;

std::string path_of(const std::string& name) { return workdir + "/" + name; }

// The generated files, made once on first use.
const std::string& text_file(const std::string& name, long nlines, const char* (*mark)(long)) {
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    std::string p = path_of(name);
    bench::write_text_file(p, nlines, 40, 7, mark);
    return made[name] = p;
}

const char* no_mark(long) { return nullptr; }
const char* last_of_1m(long i) { return i == 1000000 ? "xylophone" : nullptr; }
const char* every_1000(long i) { return i % 1000 == 500 ? "needle" : nullptr; }
const char* every_line(long) { return "needle"; }

// One editor, set up as start-up and the main loop set it up, on one file.
class Editor {
  public:
    // utf8: in UTF-8 mode, as start-up sets it in a UTF-8 locale.
    explicit Editor(const std::string& file, bool utf8 = false) {
        editor_globals_clear();
        platform_globals_clear();
        std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
        utf8_mode = utf8;
        out_set_sink([](std::string_view) {});
        in_set_source([this]() -> int {
            if (input_.empty())
                return -1;
            int c = input_.front();
            input_.pop_front();
            return c;
        });
        platform_set_exit_hook([](int s) { throw Exited{s}; });
        ctl_setup(24, 80, 0, 0);
        win_open(file.c_str());
        line_insert(&typed_buffer, "x", 1);
        line_insert(&break_buffer, "", 0);
        line_insert(&break_buffer, "", 0);
        win_layout(LayoutMode::full);
        out_flush();
    }
    ~Editor() {
        editor_globals_clear();
        platform_globals_clear();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void key(int code) {
        dispatch(curwin, code);
        out_flush();
    }
    void keys(int code, int n) {
        for (int i = 0; i < n; i++)
            key(code);
    }
    // Queue the answer to the prompt the next command asks.
    void answer(const std::string& text) {
        for (unsigned char c : text)
            input_.push_back(c);
    }
    // A command that prompts, with its answer.
    void prompted(int code, const std::string& text) {
        answer(text);
        key(code);
    }

  private:
    std::deque<int> input_;
};

const char* long_line(long i) {
    static std::string s(960, 'w');
    return i == 1 ? s.c_str() : nullptr;
}

// Typing at column `column` of the first line of `file` (utf8: in UTF-8 mode, where an ASCII
// file costs what it costs outside it); every 40 characters are taken back again untimed,
// so the line keeps its length.
void type_into(benchmark::State& state, const std::string& file, int column, bool utf8) {
    Editor ed(file, utf8);
    ed.keys(RIGHT, column);
    int typed = 0;
    for (auto _ : state) {
        ed.key('a');
        if (++typed == 40) {
            state.PauseTiming();
            ed.keys(DELCH, typed);
            typed = 0;
            state.ResumeTiming();
        }
    }
}

void BM_TypeShortLine(benchmark::State& state) {
    type_into(state, text_file("short.txt", 10000, no_mark), 20, false);
}
BENCHMARK(BM_TypeShortLine);

void BM_TypeShortLineUtf8Mode(benchmark::State& state) {
    type_into(state, text_file("short.txt", 10000, no_mark), 20, true);
}
BENCHMARK(BM_TypeShortLineUtf8Mode);

void BM_TypeLongLine(benchmark::State& state) {
    type_into(state, text_file("long.txt", 10000, long_line), 500, false);
}
BENCHMARK(BM_TypeLongLine);

// A file of mixed scripts in UTF-8 mode: typing a two-byte character (two keys) in the middle
// of a line, then moving over characters and deleting them whole.
const std::string& utf8_file() {
    static const std::string p = [] {
        std::string path = path_of("utf8.txt");
        bench::write_utf8_file(path, 10000, 48, 11);
        return path;
    }();
    return p;
}

void BM_TypeUtf8Line(benchmark::State& state) {
    Editor ed(utf8_file(), true);
    ed.keys(RIGHT, 12);
    int typed = 0;
    for (auto _ : state) {
        ed.key(char_code(0xc3));
        ed.key(char_code(0xa9));
        if (++typed == 20) {
            state.PauseTiming();
            ed.keys(DELCH, typed);
            typed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TypeUtf8Line);

void BM_RightLeftUtf8Line(benchmark::State& state) {
    Editor ed(utf8_file(), true);
    bool right = true;
    int moved = 0;
    for (auto _ : state) {
        ed.key(right ? RIGHT : LEFT);
        if (++moved == 30) {
            moved = 0;
            right = !right;
        }
    }
}
BENCHMARK(BM_RightLeftUtf8Line);


void BM_Delch(benchmark::State& state) {
    Editor ed(text_file("short.txt", 10000, no_mark));
    ed.keys(RIGHT, 20);
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            for (int i = 0; i < 40; i++)
                ed.key('a');
            left = 40;
            state.ResumeTiming();
        }
        ed.key(DELCH);
        left--;
    }
}
BENCHMARK(BM_Delch);

void BM_DownWithinMargins(benchmark::State& state) {
    Editor ed(text_file("short.txt", 10000, no_mark));
    ed.keys(DOWN, 10);
    bool down = true;
    for (auto _ : state) {
        ed.key(down ? DOWN : UP);
        down = !down;
    }
}
BENCHMARK(BM_DownWithinMargins);

constexpr long SCROLL_LINES = 200000;

void BM_DownScroll(benchmark::State& state) {
    Editor ed(text_file("200k.txt", SCROLL_LINES, no_mark));
    ed.keys(DOWN, 30); // past the lower margin: every further DOWN scrolls
    long n = 0;
    for (auto _ : state) {
        ed.key(DOWN);
        if (++n == SCROLL_LINES - 100) {
            state.PauseTiming();
            ed.key(TOP);
            ed.keys(DOWN, 30);
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DownScroll);

void BM_Nexts(benchmark::State& state) {
    Editor ed(text_file("200k.txt", SCROLL_LINES, no_mark));
    long n = 0;
    for (auto _ : state) {
        ed.key(NEXTS);
        if (++n == SCROLL_LINES / 25) {
            state.PauseTiming();
            ed.key(TOP);
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Nexts);

// The paste buffer holding 10,000 whole lines: 10,000 Lines of text and the empty Line after
// the last line break.
void fill_paste_buffer() {
    bench::Rng rng(3);
    for (int i = 0; i < 10000; i++) {
        std::string s = bench::text_line(rng, 40);
        line_insert(&paste_buffer, s.c_str(), -1);
    }
    line_insert(&paste_buffer, "", 0);
}

// The text stays the same size: between keys the pasted lines are cut again (SELCT, GOTO back,
// CUT), which leaves the same 10,000 lines in the paste buffer and their memory for reuse.
void BM_Paste10k(benchmark::State& state) {
    Editor ed(text_file("short.txt", 10000, no_mark));
    fill_paste_buffer();
    ed.keys(DOWN, 10);
    for (auto _ : state) {
        ed.key(PASTE);
        state.PauseTiming();
        ed.key(SELCT);
        ed.prompted(GOTO, "11\r");
        ed.key(CUT);
        state.ResumeTiming();
    }
    long text = 0, buffer = 0;
    for (Line* l = curwin->eob.next; l != &curwin->eob; l = l->next)
        text++;
    for (Line* l = paste_buffer.next; l != &paste_buffer; l = l->next)
        buffer++;
    if (text != 10000 || buffer != 10001)
        state.SkipWithError("the cut did not restore the text and the paste buffer");
    state.counters["lines"] = 10000;
}
BENCHMARK(BM_Paste10k)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The text grows by 10,000 lines a key: every paste takes memory the process never used
// before, which the kernel must first clear.
void BM_Paste10kGrowing(benchmark::State& state) {
    Editor ed(text_file("short.txt", 10000, no_mark));
    fill_paste_buffer();
    ed.keys(DOWN, 10);
    for (auto _ : state)
        ed.key(PASTE);
    state.counters["lines"] = 10000;
}
BENCHMARK(BM_Paste10kGrowing)->Iterations(100)->Unit(benchmark::kMicrosecond);

// Whole-file commands: a counter gives the time per line of the file.
void per_line(benchmark::State& state, double lines) {
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

void BM_Find1M(benchmark::State& state) {
    Editor ed(text_file("find1m.txt", 1000000, last_of_1m));
    for (auto _ : state) {
        ed.prompted(FIND, "xylophone\r");
        state.PauseTiming();
        ed.key(TOP);
        state.ResumeTiming();
    }
    per_line(state, 1e6);
}
BENCHMARK(BM_Find1M)->Unit(benchmark::kMillisecond);

void BM_Subst1M(benchmark::State& state) {
    Editor ed(text_file("subst1m.txt", 1000000, every_1000));
    bool forth = true;
    for (auto _ : state) {
        // 1,000 substitutions each way, the same length, so every pass does the same work.
        ed.prompted(SUBST, forth ? "needle\rpinned\rc\r" : "pinned\rneedle\rc\r");
        forth = !forth;
    }
    per_line(state, 1e6);
}
BENCHMARK(BM_Subst1M)->Unit(benchmark::kMillisecond);

constexpr long BIG_LINES = 2500000;

// Each of these keys moves over the whole text: BOTOM then TOP, each timed.
void BM_BotomTop2_5M(benchmark::State& state) {
    Editor ed(text_file("2500k.txt", BIG_LINES, no_mark));
    bool bottom = true;
    for (auto _ : state) {
        ed.key(bottom ? BOTOM : TOP);
        bottom = !bottom;
    }
    per_line(state, double(BIG_LINES));
}
BENCHMARK(BM_BotomTop2_5M)->Unit(benchmark::kMillisecond);

// GOTO the middle line from the first one (the cursor and both ends equally far).
void BM_GotoMiddle2_5M(benchmark::State& state) {
    Editor ed(text_file("2500k.txt", BIG_LINES, no_mark));
    for (auto _ : state) {
        ed.prompted(GOTO, "1250000\r");
        state.PauseTiming();
        ed.key(TOP);
        state.ResumeTiming();
    }
    per_line(state, double(BIG_LINES));
}
BENCHMARK(BM_GotoMiddle2_5M)->Unit(benchmark::kMillisecond);

// PASTE of 1,000,000 lines cut from a 2,500,000-line text: the text grows by them at every
// key, into memory the process never used before.
void BM_Paste1M(benchmark::State& state) {
    Editor ed(text_file("2500k.txt", BIG_LINES, no_mark));
    ed.key(SELCT);
    ed.prompted(GOTO, "1000001\r");
    ed.key(CUT);
    for (auto _ : state)
        ed.key(PASTE);
    state.counters["lines"] = 1000000;
}
BENCHMARK(BM_Paste1M)->Iterations(4)->Unit(benchmark::kMillisecond);

// SUBST changing every line of 2,500,000 ("needle" ends each line): the lines growing by 2
// characters (timed), then shrinking back (not timed).
void BM_SubstGrowing2_5M(benchmark::State& state) {
    Editor ed(text_file("needles.txt", BIG_LINES, every_line));
    for (auto _ : state) {
        ed.prompted(SUBST, "needle\rpinned12\rc\r");
        state.PauseTiming();
        ed.prompted(SUBST, "pinned12\rneedle\rc\r");
        state.ResumeTiming();
    }
    per_line(state, double(BIG_LINES));
}
BENCHMARK(BM_SubstGrowing2_5M)->Iterations(6)->Unit(benchmark::kMillisecond);

// The same with a replacement of the same length, back and forth.
void BM_SubstSame2_5M(benchmark::State& state) {
    Editor ed(text_file("needles.txt", BIG_LINES, every_line));
    bool forth = true;
    for (auto _ : state) {
        ed.prompted(SUBST, forth ? "needle\rpinned\rc\r" : "pinned\rneedle\rc\r");
        forth = !forth;
    }
    per_line(state, double(BIG_LINES));
}
BENCHMARK(BM_SubstSame2_5M)->Iterations(6)->Unit(benchmark::kMillisecond);

// The target of each benchmark: at most so much time a key, or so much a line of the file.
struct Target {
    const char* name;
    double per_key_s;   // 0: none of its own (1 ms)
    double per_line_ns; // 0: none of its own (30 ns for whole-file commands)
};
constexpr Target targets[] = {
    {"BM_BotomTop2_5M", 2e-3, 0},     {"BM_GotoMiddle2_5M", 10e-3, 0},
    {"BM_Paste1M", 70e-3, 0},         {"BM_SubstGrowing2_5M", 0, 35},
    {"BM_SubstSame2_5M", 0, 15},
};

const Target* target_of(const std::string& name) {
    for (const Target& t : targets)
        if (name.rfind(t.name, 0) == 0 &&
            (name.size() == std::strlen(t.name) || name[std::strlen(t.name)] == '/'))
            return &t;
    return nullptr;
}

// The console table as usual, then every figure beside its target.
class TargetReporter : public benchmark::ConsoleReporter {
  public:
    TargetReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred)
                runs_.push_back(r);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTargets: at most 1 ms per key and whole-file commands at most 30 ns per "
                    "line, unless the benchmark names its own\n");
        std::printf("%-28s %14s %14s  %-16s %s\n", "benchmark", "per key", "per line", "target",
                    "");
        for (const Run& r : runs_) {
            double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto it = r.counters.find("per_line");
            const Target* t = target_of(r.benchmark_name());
            char key[32], line[32] = "-", target[32];
            std::snprintf(key, sizeof key, "%.3f us", seconds * 1e6);
            bool met;
            if (t && t->per_key_s > 0) {
                met = seconds <= t->per_key_s;
                std::snprintf(target, sizeof target, "<= %g ms", t->per_key_s * 1e3);
            } else if (it != r.counters.end()) {
                const double limit = t && t->per_line_ns > 0 ? t->per_line_ns : 30.0;
                met = double(it->second) * 1e9 <= limit;
                std::snprintf(target, sizeof target, "<= %g ns a line", limit);
            } else {
                met = seconds <= 1e-3;
                std::snprintf(target, sizeof target, "<= 1 ms");
            }
            if (it != r.counters.end())
                std::snprintf(line, sizeof line, "%.2f ns", double(it->second) * 1e9);
            std::printf("%-28s %14s %14s  %-16s %s\n", r.benchmark_name().c_str(), key, line,
                        target, met ? "met" : "MISSED");
        }
    }

  private:
    std::vector<Run> runs_;
};

} // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/pliv-keys-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    workdir = tmpl;
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(workdir);
    return 0;
}
