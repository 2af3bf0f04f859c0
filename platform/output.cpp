// Terminal output: one buffer that every writer appends to, flushed to one sink.
// The buffer turns "\n" into CR LF; only out_flush() hands bytes on, and in_byte() calls it
// before every read, so nothing written is still pending when the editor waits for a key.
#include <cerrno>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string pending;
std::function<void(std::string_view)> sink;
bool failed = false; // a write to standard output failed
int output_flags = -1; // standard output's status flags when signals began to be caught

// False when the bytes could not all be written.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Write to `fd` without hanging: the descriptor is made non-blocking for it, and one that
// takes nothing for a quarter of a second, or keeps stalling, is given up. Only
// async-signal-safe calls.
void write_at_once(int fd, const char* p, std::size_t n) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && !(fl & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    for (int stalls = 0; n > 0;) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        pollfd ready{fd, POLLOUT, 0};
        if (w < 0 && errno == EAGAIN && ++stalls <= 8 && ::poll(&ready, 1, 250) > 0)
            continue;
        break;
    }
    if (fl >= 0 && !(fl & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, fl);
}

} // namespace

void out_byte(int c) {
    if (c == '\n')
        pending += '\r';
    pending += static_cast<char>(c);
}

void out_bytes(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; i++)
        out_byte(static_cast<unsigned char>(s[i]));
}

void out_str(const char* s) {
    for (; *s; s++)
        out_byte(static_cast<unsigned char>(*s));
}

void out_fmt(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out_bytes(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    out_bytes(big.data(), static_cast<std::size_t>(n));
}

void out_flush() {
    if (pending.empty())
        return;
    if (sink)
        sink(pending);
    else if (!failed && !write_all(1, pending.data(), pending.size()))
        failed = true; // the terminal has gone: the console read reports the end
    pending.clear();
}

bool out_failed() { return failed; }

void out_discard() { pending.clear(); }

void out_flush_at_once() {
    if (sink)
        sink(pending);
    else
        write_at_once(1, pending.data(), pending.size());
    pending.clear();
}

void out_stop_blocking() {
    int fl = ::fcntl(1, F_GETFL);
    if (fl >= 0)
        ::fcntl(1, F_SETFL, fl | O_NONBLOCK);
}

void out_keep_blocking_mode() { output_flags = ::fcntl(1, F_GETFL); }

void out_restore_blocking_mode() {
    if (output_flags >= 0)
        ::fcntl(1, F_SETFL, output_flags);
    output_flags = -1;
}

void out_set_sink(std::function<void(std::string_view)> s) { sink = std::move(s); }

void err_line(const char* text) {
    std::string line = std::string(text) + "\n";
    write_at_once(2, line.data(), line.size());
}

void std_text(int fd, const std::string& text) {
    (void)write_all(fd, text.data(), text.size());
}

void err_write_now(const char* text) {
    for (std::size_t n = std::strlen(text); n > 0;) {
        ssize_t w = ::write(2, text, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

void platform_output_clear() {
    pending.clear();
    sink = nullptr;
    failed = false;
}
