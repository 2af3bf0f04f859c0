// Running a built program (the editor, the key tester) as a child of the test, its standard
// streams on pipes. support/pty.h starts one on a pseudo-terminal with the same child set-up.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// How the child starts: in which folder, with what added to its environment, where its
// standard error goes, and anything else it must do first (limits, signal dispositions).
struct ChildSetup {
    std::string cwd{};                   // "" : the test's own folder
    std::vector<std::string> env{};      // NAME=value, each added to the environment
    std::string err_file{};              // standard error into this file (made anew); "" : a pipe
    std::function<void()> before_exec{}; // runs in the child just before the program starts
};

// In a forked child whose standard streams are in place: apply `setup` and start the program
// argv[0] with these words (exec_words). Nothing else of the test stays open in the program
// (a copy of a terminal's master side would keep the terminal from hanging up).
[[noreturn]] void become_program(const std::vector<std::string>& argv, const ChildSetup& setup);

// A child on pipes: `in` writes to its standard input, `out` and `err` read its standard
// output and error (err -1 when standard error goes to a file). The caller closes them.
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};
// Start argv[0] with these words; pid -1 when no pipe or process could be made.
Child spawn_piped(const std::vector<std::string>& argv, const ChildSetup& setup = {});

struct ProgramRun {
    int status = -1; // the exit status, or 128 + the signal that ended it (wait_status)
    std::string out; // every byte of its standard output
    std::string err; // its standard error (from the pipe, or the file it went to)
};
// Start argv[0] with these words, give it `input` (then the end of input), collect its
// output and wait for it to end.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input,
                       const ChildSetup& setup = {});
