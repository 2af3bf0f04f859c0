// Running a built program on a pseudo-terminal of its own: the terminal's master side stays
// here, the program gets the slave as its controlling terminal, standard input and output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Pty {
    int master = -1;
    int slave = -1; // kept open here too, so the mode can be read after the program ended
    std::string name;
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();
    bool open();
    // Close the master side: the terminal hangs up.
    void hang_up();
};

// Start `argv` (the program first) in `cwd` on the pty, with `env` added to the environment
// and standard error on `err_fd` (< 0: on the terminal too). Nothing else of this process
// stays open in the child (become_program, support/program.h).
pid_t spawn_on_pty(const Pty& pty, const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env, int err_fd);

// Read from `fd` until `want` has appeared in `got` (false when it did not within 30 s).
bool read_until(int fd, std::string& got, const std::string& want);
// Everything readable from `fd` until its end.
std::string drain(int fd);
// The child's exit status, or 128 + the signal that ended it; after 30 s it is killed and
// -2 is returned (a guard against a hang, not a timing check).
int wait_status(pid_t pid);
