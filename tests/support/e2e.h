// Driving the whole editor from a key script with the screen oracle watching every key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"
#include "support/keyscript.h"
#include "support/oracle.h"

// Screen size the editor takes from its arguments (-pN, -wN; the last one counts), else from
// what the console reports (`console`), else 24 by 80.
void screen_size(const std::vector<std::string>& args, int& rows, int& cols,
                 ConsoleSize console = {});

struct ScriptRun {
    int status = -1;
    std::string output;                       // every byte sent
    std::string oracle;                       // the oracle's first report, "" when none
    int checks = 0;                           // screens the oracle checked
    std::vector<std::vector<std::string>> at; // screen rows at each <SCREEN> mark
    std::vector<int> cursor_col;              // the terminal cursor's column at each mark
    std::vector<std::string> screen;          // screen rows after the run
    bool keys_left = false;                   // the editor ended before reading every key
    bool ran_out = false;                     // the editor asked for more keys than given
};

// Run the editor with `args` on the keys of `script`, the oracle checking every key (and the
// screen after every <RESIZE>); the console reports the size `console` from the start.
ScriptRun run_script(const std::vector<std::string>& args, std::string_view script,
                     ConsoleSize console = {});
ScriptRun run_keys(const std::vector<std::string>& args, const KeyScript& ks,
                   ConsoleSize console = {});
