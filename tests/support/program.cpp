// Running a built program as a child of the test, its standard streams on pipes.
#include "support/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/harness.h"
#include "support/pty.h"

void become_program(const std::vector<std::string>& argv, const ChildSetup& setup) {
    if (!setup.err_file.empty()) {
        int err = open(setup.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            dup2(err, 2);
    }
    // Runs after the dup2 above, so the error file's first descriptor is closed here too while its
    // copy at 2 stays open.
    for (int other = 3; other < 1024; other++)
        close(other);
    if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
        _exit(120);
    // putenv keeps the pointer instead of copying the text, so the strings must live until the
    // program starts; they do, as this function never returns to the owner of `setup`.
    for (const std::string& e : setup.env)
        putenv(const_cast<char*>(e.c_str()));
    if (setup.before_exec)
        setup.before_exec();
    exec_words(argv);
}

Child spawn_piped(const std::vector<std::string>& argv, const ChildSetup& setup) {
    int in[2], out[2], err[2] = {-1, -1};
    const bool err_piped = setup.err_file.empty();
    if (pipe(in) != 0)
        return {};
    if (pipe(out) != 0 || (err_piped && pipe(err) != 0)) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0)
                close(fd);
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (err_piped)
            dup2(err[1], 2);
        become_program(argv, setup);
    }
    // While the parent held out[1] or err[1] open, reading the other end would never reach the end
    // of the output.
    close(in[0]);
    close(out[1]);
    if (err_piped)
        close(err[1]);
    if (pid < 0) {
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0)
                close(fd);
        return {};
    }
    return Child{pid, in[1], out[0], err[0]};
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input,
                       const ChildSetup& setup) {
    ProgramRun r;
    Child c = spawn_piped(argv, setup);
    if (c.pid < 0)
        return r;
    // The input goes out on its own thread: a child blocked on a full output pipe stops reading,
    // and a parent still writing would then wait for it forever.
    std::thread writer = write_all_and_close(c.in, input);
    std::thread errors;
    // Drained alongside r.out, since a full error pipe would stall the child before it closed its
    // output.
    if (c.err >= 0)
        errors = std::thread([&] { r.err = drain(c.err); });
    r.out = drain(c.out);
    writer.join();
    if (errors.joinable())
        errors.join();
    close(c.out);
    if (c.err >= 0)
        close(c.err);
    r.status = wait_status(c.pid);
    // Read after the wait, when the child itself can write nothing more.
    if (!setup.err_file.empty()) {
        std::ifstream f(setup.err_file, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        r.err = s.str();
    }
    return r;
}
