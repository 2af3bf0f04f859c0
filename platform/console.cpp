// Console input and mode: raw bytes one at a time from standard input, the terminal in raw
// mode while the editor runs, and the previous mode restored on every way out. The signals
// that end a run (hangup, terminate, interrupt, quit) are only recorded by their handler; the
// read that waits for a key notices them and reports the end of input. They do not restart
// what they interrupt, and from the first of them on, output never blocks: a write held up
// by a terminal that has stopped reading ends, so the text is rescued at once. A change of
// the terminal's size (resize.cpp) ends that wait too, and is reported as IN_RESIZED.
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

void platform_output_clear();
void platform_heap_clear();
void platform_resize_clear();

namespace {

std::function<int()> source;
std::function<void(int)> exit_hook;
bool saved = false;
struct termios saved_mode;

// ---- Signals -----------------------------------------------------------------------------

// The signals that end a run, and those whose default action would end the process without
// a word (a stray kill, a timer or a resource limit someone else set): every one is taken as
// SIGTERM is, so the text is rescued and the terminal put back.
constexpr int caught_signals[] = {
    SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int NCAUGHT = sizeof caught_signals / sizeof caught_signals[0];

volatile std::sig_atomic_t caught = 0;
bool catching = false;

// The pause after which `idle_run` is called while `idle_pending` says so.
bool (*idle_pending)() = nullptr;
void (*idle_run)() = nullptr;
int idle_ms = 0;
struct sigaction previous[NCAUGHT];
struct sigaction previous_pipe;
struct sigaction previous_xfsz;

void record_signal(int number) {
    if (caught == 0) {
        caught = number;
        out_stop_blocking();
    }
}

// ---- Fatal signals -------------------------------------------------------------------------

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
constexpr int NFATAL = sizeof fatal_signals / sizeof fatal_signals[0];
struct sigaction previous_fatal[NFATAL];

char farewell[256];
volatile std::sig_atomic_t farewell_length = 0;

FatalRescue fatal_rescue = nullptr;
const char* volatile partial = nullptr; // the emergency file being written, if any
volatile std::sig_atomic_t dying = 0;

[[noreturn]] void die_by_default(int number) {
    struct sigaction d = {};
    d.sa_handler = SIG_DFL;
    sigemptyset(&d.sa_mask);
    sigaction(number, &d, nullptr);
    ::raise(number); // not held back (SA_NODEFER): the program ends here
    ::_exit(128 + number);
}

// Only async-signal-safe calls: the reset string and the console mode put back, the text
// rescued by the hook, then the default action of the same signal. A second fault while
// the text is rescued (the memory it walks is what went wrong) removes the emergency file
// being written and ends the program; so does a rescue that takes more than ten seconds.
void die_by_signal(int number) {
    if (dying) {
        if (const char* name = partial)
            ::unlink(name);
        die_by_default(number);
    }
    dying = number;
    std::size_t n = static_cast<std::size_t>(farewell_length);
    for (std::size_t done = 0; done < n;) {
        ssize_t w = ::write(1, farewell + done, n - done);
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    if (saved)
        ::tcsetattr(0, TCSANOW, &saved_mode);
    if (fatal_rescue) {
        struct sigaction d = {};
        d.sa_handler = SIG_DFL;
        sigemptyset(&d.sa_mask);
        sigaction(SIGALRM, &d, nullptr);
        ::alarm(10);
        fatal_rescue(number);
    }
    die_by_default(number);
}

sigset_t caught_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : caught_signals)
        sigaddset(&set, s);
    sigaddset(&set, SIGWINCH); // a change of size ends the wait too
    return set;
}

enum class Wait { input, ended, resized, timeout };

// Wait until standard input has a byte, a caught signal has come or the terminal's size has
// changed; with a limit (milliseconds, >= 0), at most that long. The signals are blocked
// from the test of the flags until pselect unblocks them atomically while it waits, so one
// that comes in between still ends the wait.
Wait wait_for_input(int limit_ms) {
    struct timespec limit = {limit_ms / 1000, (limit_ms % 1000) * 1000000L};
    const struct timespec* until = limit_ms >= 0 ? &limit : nullptr;
    if (!catching && !until)
        return Wait::input;
    for (;;) {
        sigset_t block = caught_set(), old;
        sigprocmask(SIG_BLOCK, &block, &old);
        if (catching && (caught || resize_pending())) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            return caught ? Wait::ended : Wait::resized;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        // A wait for a key with no limit of its own ends after the journal's pause to flush it.
        const bool idle = !until && idle_pending && idle_pending();
        struct timespec pause {idle_ms / 1000, (idle_ms % 1000) * 1000000L};
        int r = ::pselect(1, &fds, nullptr, nullptr, idle ? &pause : until,
                          catching ? &old : nullptr);
        int e = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (r == 0 && idle) {
            idle_run();
            continue;
        }
        if (r == 0)
            return Wait::timeout;
        if (r > 0 || e != EINTR)
            return Wait::input; // a byte, the end of input or an error: the read tells which
    }
}

// The bytes one read brought and not yet handed on: a paste arrives by the thousand, and one
// wait and one read per byte would take seconds for a large one.
unsigned char in_buffer[4096];
std::size_t in_next = 0;
std::size_t in_count = 0;

int read_stdin(int limit_ms) {
    if (in_next < in_count)
        return in_buffer[in_next++];
    for (;;) {
        switch (wait_for_input(limit_ms)) {
        case Wait::ended:
            return -1;
        case Wait::resized:
            return IN_RESIZED;
        case Wait::timeout:
            return IN_TIMEOUT;
        case Wait::input:
            break;
        }
        ssize_t n = ::read(0, in_buffer, sizeof in_buffer);
        if (n > 0) {
            in_count = static_cast<std::size_t>(n);
            in_next = 1;
            return in_buffer[0];
        }
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

} // namespace

int in_byte_within(int ms) {
    out_flush();
    for (;;) {
        if (caught || out_failed())
            return -1;
        if (resize_take())
            return IN_RESIZED;
        int c = source ? source() : read_stdin(ms);
        if (c != IN_RESIZED)
            return c;
    }
}

int in_byte() { return in_byte_within(-1); }

bool in_ready() {
    if (source || in_next < in_count)
        return true;
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void in_set_source(std::function<int()> s) { source = std::move(s); }

void in_set_idle(bool (*pending)(), void (*idle)(), int ms) {
    idle_pending = pending;
    idle_run = idle;
    idle_ms = ms;
}

int in_console_byte() { return read_stdin(-1); }

bool in_arrives_within(int ms) {
    if (in_next < in_count)
        return true;
    pollfd p{0, POLLIN, 0};
    return !caught && ::poll(&p, 1, ms) > 0;
}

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

bool locale_utf8() {
    if (!std::setlocale(LC_CTYPE, ""))
        return false;
    const char* set = nl_langinfo(CODESET);
    if (set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0))
        return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

void console_restore(bool at_once) {
    if (!saved)
        return;
    out_flush();
    // Waiting for the output to drain would wait for ever on a terminal that stopped reading.
    if (at_once)
        ::tcflush(0, TCIFLUSH);
    while (::tcsetattr(0, at_once ? TCSANOW : TCSAFLUSH, &saved_mode) != 0 && errno == EINTR) {
    }
    saved = false;
}

void signals_catch() {
    if (catching)
        return;
    caught = 0;
    struct sigaction sa = {};
    sa.sa_handler = record_signal;
    sigemptyset(&sa.sa_mask);
    // Not restarting: a write blocked on the terminal ends with the signal.
    sa.sa_flags = 0;
    out_keep_blocking_mode();
    for (int i = 0; i < NCAUGHT; i++)
        sigaction(caught_signals[i], &sa, &previous[i]);
    // Output to a reader that has gone and a write past the file size limit fail, and the
    // failure is reported, instead of ending the editor with the text lost.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_pipe);
    sigaction(SIGXFSZ, &ignore, &previous_xfsz);
    struct sigaction fatal = {};
    fatal.sa_handler = die_by_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_NODEFER; // a fault inside the handler enters it again
    for (int i = 0; i < NFATAL; i++)
        sigaction(fatal_signals[i], &fatal, &previous_fatal[i]);
    catching = true;
}

void signals_release() {
    if (!catching)
        return;
    for (int i = 0; i < NCAUGHT; i++)
        sigaction(caught_signals[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previous_pipe, nullptr);
    sigaction(SIGXFSZ, &previous_xfsz, nullptr);
    out_restore_blocking_mode();
    for (int i = 0; i < NFATAL; i++)
        sigaction(fatal_signals[i], &previous_fatal[i], nullptr);
    catching = false;
}

void fatal_farewell(const char* bytes) {
    farewell_length = 0; // a signal now writes nothing rather than half a text
    std::size_t n = 0;
    // Each line end as the output seam sends it (CR LF); a text too long is not cut short
    // but given up whole: half a reset could leave a mode set that the first half did not
    // put back.
    for (const char* p = bytes; *p; p++) {
        const std::size_t need = *p == '\n' ? 2 : 1;
        if (n + need > sizeof farewell)
            return;
        if (*p == '\n')
            farewell[n++] = '\r';
        farewell[n++] = *p;
    }
    farewell_length = static_cast<std::sig_atomic_t>(n);
}

void fatal_set_rescue(FatalRescue rescue) { fatal_rescue = rescue; }

void fatal_partial(const char* name) { partial = name; }

int signal_caught() { return caught; }

const char* signal_name(int number) {
    switch (number) {
    case SIGHUP:
        return "SIGHUP";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGUSR2:
        return "SIGUSR2";
    case SIGALRM:
        return "SIGALRM";
    case SIGVTALRM:
        return "SIGVTALRM";
    case SIGPROF:
        return "SIGPROF";
    case SIGXCPU:
        return "SIGXCPU";
#ifdef SIGPWR
    case SIGPWR:
        return "SIGPWR";
#endif
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "a signal";
    }
}

void platform_exit(int status) {
    out_flush();
    console_restore();
    signals_release();
    resize_release();
    if (exit_hook)
        exit_hook(status);
    std::exit(status);
}

void platform_set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void platform_globals_clear() {
    platform_output_clear();
    platform_heap_clear();
    platform_resize_clear();
    source = nullptr;
    exit_hook = nullptr;
    in_next = in_count = 0;
    in_set_idle(nullptr, nullptr, 0);
    fatal_farewell("");
    fatal_rescue = nullptr;
    partial = nullptr;
    dying = 0;
    signals_release();
    caught = 0;
}
