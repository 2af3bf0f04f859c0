// Driving the whole editor from a key script with the screen oracle watching every key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    std::vector<std::pair<int, int>> cursor_at; // cursor row and column at each mark
    std::vector<std::string> screen;          // screen rows after the run
    std::pair<int, int> cursor{-1, -1};       // cursor row and column after the run
    bool keys_left = false;                   // the editor ended before reading every key
    bool ran_out = false;                     // the editor asked for more keys than given
};

// Run the editor with `args` on the keys of `script`, the oracle checking every key (and the
// screen after every <RESIZE>); the console reports the size `console` from the start.
ScriptRun run_script(const std::vector<std::string>& args, std::string_view script,
                     ConsoleSize console = {});
ScriptRun run_keys(const std::vector<std::string>& args, const KeyScript& ks,
                   ConsoleSize console = {});

// A case folder's `screen` file against a run: one screen per <SCREEN> mark of the keys (the
// screen after the run when the keys mark none), the screens after the first each under a
// line "<SCREEN>". A screen is its rows from the top (trailing blanks ignored, rows not
// given are blank), optionally after a line "<CURSOR row column>" (both counted from 0).
// Returns every difference, one or more lines each; "" when everything matches.
std::string screen_differences(const ScriptRun& run, const std::string& screen_file);
