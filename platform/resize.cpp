// The terminal's size: what the terminal on standard input reports, what LINES and COLUMNS
// say, and SIGWINCH, whose handler only sets a flag. The wait for a key (console.cpp) ends
// when the flag is set, and in_byte reports it once for every burst of changes.
#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

volatile std::sig_atomic_t resized = 0;
bool following = false;
struct sigaction previous_winch;

std::function<ConsoleSize()> console_source;
std::function<ConsoleSize()> environment_source;

void note_resize(int) { resized = 1; }

// The value of a variable made of decimal digits only; 0 for anything else.
int digits_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return 0;
    long n = 0;
    for (const char* p = v; *p; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        if (n < 100000)
            n = n * 10 + (*p - '0');
    }
    return static_cast<int>(n);
}

} // namespace

ConsoleSize console_size() {
    if (console_source)
        return console_source();
    struct winsize ws = {};
    if (::ioctl(0, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return {};
    return {ws.ws_row, ws.ws_col};
}

ConsoleSize environment_size() {
    if (environment_source)
        return environment_source();
    return {digits_value("LINES"), digits_value("COLUMNS")};
}

void size_set_sources(std::function<ConsoleSize()> console,
                      std::function<ConsoleSize()> environment) {
    console_source = std::move(console);
    environment_source = std::move(environment);
}

void resize_follow() {
    if (following)
        return;
    resized = 0;
    struct sigaction sa = {};
    sa.sa_handler = note_resize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART; // only the wait for a key is to end, and pselect always does
    sigaction(SIGWINCH, &sa, &previous_winch);
    following = true;
}

void resize_release() {
    if (!following)
        return;
    sigaction(SIGWINCH, &previous_winch, nullptr);
    following = false;
}

void resize_note() { resized = 1; }

bool resize_pending() { return resized != 0; }

bool resize_take() {
    if (!resized)
        return false;
    resized = 0;
    return true;
}

void platform_resize_clear() {
    resize_release();
    resized = 0;
    console_source = nullptr;
    environment_source = nullptr;
}
