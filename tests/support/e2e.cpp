// Driving the whole editor from a key script with the screen oracle watching every key.
#include "support/e2e.h"

#include <cstdlib>

void screen_size(const std::vector<std::string>& args, int& rows, int& cols,
                 ConsoleSize console) {
    rows = console.rows > 0 ? console.rows : 24;
    cols = console.cols > 0 ? console.cols : 80;
    for (const std::string& a : args) {
        if (a.size() >= 2 && a[0] == '-' && a[1] == 'p')
            rows = std::atoi(a.c_str() + 2);
        if (a.size() >= 2 && a[0] == '-' && a[1] == 'w')
            cols = std::atoi(a.c_str() + 2);
    }
}

ScriptRun run_keys(const std::vector<std::string>& args, const KeyScript& ks,
                   ConsoleSize console) {
    int rows, cols;
    screen_size(args, rows, cols, console);
    ScriptRun result;
    VtScreen vt(rows, cols, Utf8Locale::active());
    Session s;
    size_set_sources([console] { return console; }, [] { return ConsoleSize{}; });
    s.keys(ks.bytes());
    ScreenOracle oracle(s, vt, ks.boundaries(), ks.resizes);
    bool asked_past_end = false;
    std::size_t total = ks.bytes().size();
    oracle.at_key = [&](int keys_read) {
        for (std::size_t m : ks.marks)
            if (m == static_cast<std::size_t>(keys_read)) {
                result.at.push_back(vt.rows());
                result.cursor_col.push_back(vt.cursor_col());
            }
        if (static_cast<std::size_t>(s.bytes_read()) >= total)
            asked_past_end = true;
    };
    result.status = s.run(args);
    oracle.flush();
    result.output = s.output;
    result.oracle = oracle.failure;
    result.checks = oracle.checks;
    result.screen = vt.rows();
    result.keys_left = !s.input_exhausted();
    result.ran_out = asked_past_end && s.input_exhausted();
    return result;
}

ScriptRun run_script(const std::vector<std::string>& args, std::string_view script,
                     ConsoleSize console) {
    return run_keys(args, parse_keys(script), console);
}
