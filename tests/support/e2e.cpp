// Driving the whole editor from a key script with the screen oracle watching every key.
#include "support/e2e.h"

#include <cstdlib>
#include <sstream>

// Runs the editor in-process on a key script and turns the run into a ScriptRun that can be
// compared with a text file of expected screens. The editor's output goes to an emulator screen
// through the oracle, whose per-key callback copies the screen and cursor at the script's marks.
// The comparison then pairs those copies in order with the screens parsed from the file, or uses
// the final screen when no copy was taken.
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
    // Must follow the construction of the Session, whose constructor resets both size sources to
    // an empty size.
    size_set_sources([console] { return console; }, [] { return ConsoleSize{}; });
    s.keys(ks.bytes());
    ScreenOracle oracle(s, vt, ks.boundaries(), ks.resizes);
    bool asked_past_end = false;
    std::size_t total = ks.bytes().size();
    oracle.at_key = [&](int keys_read) {
        // The loop doesn't stop at a match, so a mark listed twice for one key count records two
        // screens, keeping one entry per mark.
        for (std::size_t m : ks.marks)
            if (m == static_cast<std::size_t>(keys_read)) {
                result.at.push_back(vt.rows());
                result.cursor_at.emplace_back(vt.cursor_row(), vt.cursor_col());
            }
        // With every scripted byte already taken, a further call means that the editor wants
        // another key.
        if (static_cast<std::size_t>(s.bytes_read()) >= total)
            asked_past_end = true;
    };
    result.status = s.run(args);
    oracle.flush();
    result.output = s.output;
    result.oracle = oracle.failure;
    result.checks = oracle.checks;
    result.screen = vt.rows();
    result.cursor = {vt.cursor_row(), vt.cursor_col()};
    result.keys_left = !s.input_exhausted();
    result.ran_out = asked_past_end && s.input_exhausted();
    return result;
}

ScriptRun run_script(const std::vector<std::string>& args, std::string_view script,
                     ConsoleSize console) {
    return run_keys(args, parse_keys(script), console);
}

namespace {

struct ExpectedScreen {
    std::vector<std::string> rows;
    bool has_cursor = false;
    int row = -1, col = -1;
};

// Starts with one screen, so n separator lines give n + 1 screens and an empty file gives one
// screen without rows. Malformed cursor lines are added to `bad` and not kept as rows.
std::vector<ExpectedScreen> expected_screens(const std::string& file, std::string& bad) {
    std::vector<ExpectedScreen> screens(1);
    std::istringstream in(file);
    for (std::string l; std::getline(in, l);) {
        // VtScreen::row drops trailing blanks too, so both sides compare equal.
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        ExpectedScreen& e = screens.back();
        if (l == "<SCREEN>") {
            screens.emplace_back();
        } else if (l.rfind("<CURSOR ", 0) == 0 && e.rows.empty() && !e.has_cursor) {
            // Skips the 8 characters of "<CURSOR ": "<CURSOR 3 10>" leaves "3 10>", read as row 3,
            // column 10 and the closing '>'.
            std::istringstream nums(l.substr(8));
            char close = 0;
            e.has_cursor = (nums >> e.row >> e.col >> close) && close == '>';
            if (!e.has_cursor)
                bad += "bad cursor line: " + l + "\n";
        } else {
            e.rows.push_back(l);
        }
    }
    return screens;
}

} // namespace

std::string screen_differences(const ScriptRun& run, const std::string& screen_file) {
    std::ostringstream why;
    std::string bad;
    std::vector<ExpectedScreen> want = expected_screens(screen_file, bad);
    why << bad;
    std::vector<std::vector<std::string>> got = run.at;
    std::vector<std::pair<int, int>> cursor = run.cursor_at;
    if (got.empty()) {
        got.push_back(run.screen);
        cursor.push_back(run.cursor);
    }
    if (want.size() != got.size())
        why << "the screen file holds " << want.size() << " screens, the run took " << got.size()
            << "\n";
    for (std::size_t i = 0; i < want.size() && i < got.size(); i++) {
        const std::string at =
            got.size() > 1 ? "screen " + std::to_string(i + 1) + " " : std::string("screen ");
        // Runs to the longer of the two: screen rows the file omits must be blank, while a 25th
        // line against 24 rows is reported at row 24, even when blank.
        for (std::size_t r = 0; r < got[i].size() || r < want[i].rows.size(); r++) {
            std::string w = r < want[i].rows.size() ? want[i].rows[r] : "";
            std::string g = r < got[i].size() ? got[i][r] : "(no such row)";
            if (w != g)
                why << at << "row " << r << ":\n  expected |" << w << "|\n  actual   |" << g
                    << "|\n";
        }
        if (want[i].has_cursor && std::pair(want[i].row, want[i].col) != cursor[i])
            why << at << "cursor: expected " << want[i].row << " " << want[i].col << ", actual "
                << cursor[i].first << " " << cursor[i].second << "\n";
    }
    return why.str();
}
