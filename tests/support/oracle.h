// The screen oracle: after every key, every file window on the screen must show on its text
// rows exactly what a full repaint of the same window state would show, its status line its
// name, the control row its message or prompt, and the terminal cursor must stand at the
// current window's cursor (or at the answer's cursor while a prompt is open).
//
// The expected screen is computed from the records alone (the Window fields and the Lines),
// with a renderer of its own, so it checks the editor's drawing instead of restating it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

struct Window;

// Check the emulator's screen against the editor's records as they stand now. Returns "" when
// everything agrees, else a readable report (expected against actual rows).
std::string check_screen(const VtScreen& vt);

// The expected text of one text row of a file window, with the diamond as "◆" and trailing
// blanks removed; `line` is the text (or null for a blank row).
std::string expected_row_text(const char* line, int shift, int numc);

// How the oracle shows code point cp standing alone in a UTF-8 locale, as the C library reads
// it (wcrtomb, mbrtowc, wcwidth), the C1 controls named: -1 when it has no glyph and is named
// byte by byte, 0 for a zero-width mark, else its columns.
int oracle_code_width(char32_t cp);

// The same check for the text rows of one window alone (a window set up by hand, outside the
// ring): every row shows its line from the records, the select range in reverse video, nothing
// bold. Returns "" when they agree, else a report naming the first row that does not.
std::string check_text_rows(const VtScreen& vt, const Window* w);

// Checks the screen rule at every key boundary of a session. It installs itself as the
// session's on_read hook: before each read that starts a key it feeds the output so far to
// the emulator and checks the screen. A change of size due before that key then resizes the
// emulator, makes the console report the new size and tells the editor; the screen it draws
// for the new size is checked before the key is read. After the first failure it stops
// checking.
class ScreenOracle {
  public:
    // `boundaries`: byte offsets of the input at which a key begins (and the end of input);
    // `resizes`: the changes of the terminal's size, by the number of keys before each.
    ScreenOracle(Session& s, VtScreen& vt, std::vector<std::size_t> boundaries,
                 std::vector<TermResize> resizes = {});
    ScreenOracle(const ScreenOracle&) = delete;
    ScreenOracle& operator=(const ScreenOracle&) = delete;

    // Feed whatever output has not reached the emulator yet (after the run).
    void flush();
    bool failed() const { return !failure.empty(); }

    std::string failure; // the first report, with the key number it followed
    int checks = 0;      // screens checked
    int failed_key = -1; // number of keys read before the failing check
    // Called at every key boundary after the check (after the check of the screen for a new
    // size, when the size changes there), with the number of keys read so far.
    std::function<void(int)> at_key;

  private:
    void on_read();
    Session& s_;
    VtScreen& vt_;
    std::vector<std::size_t> bounds_;
    std::vector<TermResize> resizes_;
    std::size_t next_ = 0;
    std::size_t fed_ = 0;
    std::size_t next_resize_ = 0;
    long recheck_at_ = -1; // input offset at which the screen after a resize is checked
    void check(const std::string& when);
};
