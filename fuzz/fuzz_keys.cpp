// libFuzzer target: the input is a run of the editor. Its first byte picks the options
// (bit 0 -7, bit 1 -o, bits 2-3 the width 80/40/132/200, bits 4-5 the height 24/8/12/40,
// bit 6 a second window, bit 7: the next byte k makes the k-th allocation fail); every
// other byte is a key byte. The editor runs in-process on small files through the console,
// output, exit and heap seams. A crash or a sanitizer report fails by itself; an internal
// error (exit status 3; 73, no memory for the control window, excepted), or a block still
// allocated after the globals are cleared (unless the input ended mid-command), aborts.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/main.h"
#include "platform/platform.h"
#include "window/record.h"

namespace {

struct Exit {
    int status;
};

std::string workdir;

const char first_file[] = "one\n\ttab\tand\x01\x1b\x7f controls \xc1\xe9\n"
                          "a line long enough to go beyond the right edge of a forty column "
                          "screen, and of an eighty column one as well, by quite a bit....\n"
                          "\n"
                          "abc abc ABC aBc\n";
const char second_file[] = "x\ny\n";

void write_file(const char* name, const char* text) {
    std::FILE* f = std::fopen(name, "w");
    if (!f)
        std::abort();
    std::fputs(text, f);
    std::fclose(f);
}

// Keys fed after the input ran out, so that runs end through QUIT rather than the end of
// input (which leaves a half-done command's blocks to the end of the process): cancel a
// prompt (PF4, DELL), QUIT (F6), answer y and accept (Return, NEWL). A key definition can
// take any of them over; such a run goes on to the end of input, which writes the changed
// texts to their emergency files (removed after each run) and skips the block count.
const char tail[] = "\x1bOS\x1b[17~y\r";

// The characters held by every window's text. A key that multiplies the text (a definition
// that replays SUBST of c by ccccc) fills memory and time within a few presses; once the
// texts pass this size the rest of the input is dropped and the run ends like any other.
constexpr std::size_t text_cap = 1 << 22;

std::size_t text_size() {
    std::size_t n = 0;
    if (Window* w = curwin)
        do {
            for (Line* l = w->eob.next; l != &w->eob; l = l->next)
                n += std::strlen(line_text(l)) + 1;
            w = w->next;
        } while (w != curwin);
    return n;
}

} // namespace

namespace {
// The emergency files an end of input left in the work folder ("f.txt.save", ...).
void remove_emergency_files() {
    DIR* d = opendir(workdir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strstr(e->d_name, ".save"))
            names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names)
        std::remove((workdir + "/" + n).c_str());
}

void remove_workdir() {
    for (const char* f : {"f.txt", "g.txt", "f.Bu", "g.Bu"})
        std::remove((workdir + "/" + f).c_str());
    remove_emergency_files();
    std::error_code gone;
    std::filesystem::remove_all(workdir + "/home", gone);
    // Files the keys named (OPENW, WRITE) are left; the folder goes only when empty.
    rmdir(workdir.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/pliv-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    workdir = tmpl;
    if (chdir(tmpl) != 0)
        std::abort();
    // The user's key file and journals stay out of it: home, settings and state are folders of
    // the scratch folder (the journals each input leaves are cleared before the next).
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(v, (workdir + "/home").c_str(), 1);
    std::atexit(remove_workdir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0)
        return 0;
    unsigned opt = data[0];
    std::size_t pos = 1;
    long fail_nth = 0;
    if ((opt & 0x80) && pos < size)
        fail_nth = data[pos++] + 1;

    std::error_code gone;
    std::filesystem::remove_all(workdir + "/home", gone);
    std::filesystem::create_directory(workdir + "/home", gone);
    write_file("f.txt", first_file);
    write_file("g.txt", second_file);
    std::remove("f.Bu");
    std::remove("g.Bu");

    std::vector<std::string> words = {"pliv"};
    if (opt & 1)
        words.push_back("-7");
    if (opt & 2)
        words.push_back("-o");
    static const char* const widths[] = {"-w80", "-w40", "-w132", "-w200"};
    static const char* const heights[] = {"-p24", "-p8", "-p12", "-p40"};
    words.push_back(widths[(opt >> 2) & 3]);
    words.push_back(heights[(opt >> 4) & 3]);
    if (opt & 0x40)
        words.push_back("g.txt");
    words.push_back("f.txt");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    editor_globals_clear();
    platform_globals_clear();
    long live = mem_live();
    std::string last; // the end of the output, for the internal error's number
    out_set_sink([&last](std::string_view b) {
        last.append(b);
        if (last.size() > 512)
            last.erase(0, last.size() - 256);
    });
    std::size_t tail_fed = 0;
    std::size_t reads = 0;
    in_set_source([&]() -> int {
        if (pos < size && ++reads % 16 == 0 && text_size() > text_cap)
            pos = size;
        if (pos < size)
            return data[pos++];
        if (tail_fed < 20 * (sizeof tail - 1))
            return static_cast<unsigned char>(tail[tail_fed++ % (sizeof tail - 1)]);
        return -1;
    });
    platform_set_exit_hook([](int status) { throw Exit{status}; });
    if (fail_nth)
        mem_fail_nth(fail_nth);

    int status;
    try {
        status = pliv_main(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const Exit& e) {
        status = e.status;
    }
    editor_globals_clear();
    platform_globals_clear();
    remove_emergency_files();
    // Internal error 73 is the documented end when the control window cannot be allocated.
    if (status == 3 && last.find("Internal error #73") == std::string::npos) {
        std::size_t at = last.find("Internal error");
        std::fprintf(stderr, "pliv fuzz: %s (exit status 3)\n",
                     at == std::string::npos ? "internal error" : last.substr(at).c_str());
        std::abort();
    }
    // An end of input inside a half-done command (status 2: a key definition being
    // recorded, a question being asked) leaves that command's own blocks to the end of the
    // process; every other end must give back everything.
    if (mem_live() != live && status != 2) {
        std::fprintf(stderr, "pliv fuzz: %ld blocks still allocated after the run (status %d)\n",
                     mem_live() - live, status);
        std::abort();
    }
    return 0;
}
