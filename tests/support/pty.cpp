/*
 * Puts a program on a pseudo-terminal and gathers what it prints and how it ends. Pty::open makes
 * the pair, then spawn_on_pty forks a child that reopens the slave by name and hands over to
 * become_program. The parent reads with read_until or drain and collects the end with wait_status;
 * run_program uses these last two for its pipes as well.
 */
#include "support/pty.h"

#include "support/harness.h"
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

Pty::~Pty() {
    if (master >= 0)
        close(master);
    if (slave >= 0)
        close(slave);
}

bool Pty::open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return false;
    name = ptsname(master);
    slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    return slave >= 0;
}

void Pty::hang_up() {
    if (master >= 0)
        close(master);
    // Keeps the destructor from closing the same descriptor number again.
    master = -1;
}

pid_t spawn_on_pty(const Pty& pty, const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env, int err_fd) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A new session has no controlling terminal yet, which TIOCSCTTY below requires.
    setsid();
    int fd = ::open(pty.name.c_str(), O_RDWR);
    if (fd < 0)
        _exit(121);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(err_fd >= 0 ? err_fd : fd, 2);
    // The size comes from the pty (and from `env` when a test gives LINES or COLUMNS).
    unsetenv("LINES");
    unsetenv("COLUMNS");
    // `env` is added in there, after the unsetenv calls, so a test's own LINES survives.
    become_program(argv, ChildSetup{.cwd = cwd, .env = env});
}

bool read_until(int fd, std::string& got, const std::string& want) {
    char buf[4096];
    // Only polls that bring nothing count: 300 of 100 ms make 30 s of silence, summed over the
    // whole call.
    for (int quiet = 0; quiet < 300 && got.find(want) == std::string::npos;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            quiet++;
            continue;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got.find(want) != std::string::npos;
}

std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            s.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return s;
}

int wait_status(pid_t pid) {
    for (int i = 0; i < 3000; i++) {
        int st;
        // Exit status 3 gives 3; an end by SIGKILL (9) gives 137.
        if (waitpid(pid, &st, WNOHANG) == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        usleep(10000);
    }
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    return -2;
}
