// Console input and mode: raw bytes one at a time from standard input, the terminal in raw
// mode while the editor runs, and the previous mode restored on every way out.
#include <cerrno>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

void platform_output_clear();
void platform_heap_clear();

namespace {

std::function<int()> source;
std::function<void(int)> exit_hook;
bool saved = false;
struct termios saved_mode;

int read_stdin() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

} // namespace

int in_byte() {
    out_flush();
    return source ? source() : read_stdin();
}

void in_set_source(std::function<int()> s) { source = std::move(s); }

ConsoleMode::ConsoleMode() {
    if (saved || !::isatty(0) || ::tcgetattr(0, &saved_mode) != 0)
        return;
    struct termios raw = saved_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | INPCK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSAFLUSH, &raw) == 0)
        saved = true;
}

ConsoleMode::~ConsoleMode() { console_restore(); }

void console_restore() {
    if (!saved)
        return;
    out_flush();
    ::tcsetattr(0, TCSAFLUSH, &saved_mode);
    saved = false;
}

void platform_exit(int status) {
    out_flush();
    console_restore();
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void platform_set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void platform_globals_clear() {
    platform_output_clear();
    platform_heap_clear();
    source = nullptr;
    exit_hook = nullptr;
}
