// One window built by hand, outside a running editor, for the drawing, screen-update and
// editing tests that want to set the records themselves: placed on an emulated screen, every
// byte sent kept and fed to the screen, every exit thrown as EditorExit.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/oracle.h"
#include "terminal/terminal.h"
#include "window/record.h"

// A screen of `rows` x `cols` holding one window of `numc` columns whose first text row is
// screen row `top` and whose last text row is `maxr`, shifted by `shift`; the terminal is set
// up (its bytes are in `sent`). Starts from clean globals; afterwards clears them again and
// expects every block allocated since the start given back. The text is made either of lines
// the test holds (add) or of lines from the heap (insert), not of both.
class HandWindow {
  public:
    explicit HandWindow(int top = 0, int maxr = 22, int numc = 80, int shift = 0, int rows = 24,
                        int cols = 80);
    ~HandWindow();
    HandWindow(const HandWindow&) = delete;
    HandWindow& operator=(const HandWindow&) = delete;

    // Append a line the test holds to the window's text.
    Line* add(const std::string& text);
    // Give such a line another text (of fewer than 4096 characters).
    void retext(Line* l, const std::string& text);
    // Append a line made by line_insert (released with the window).
    Line* insert(const std::string& text);
    // The line `n` lines after the first (n = number of lines: the eob line).
    Line* line(int n);
    // Put the cursor on line `n` at index `idx`, on window row `row`.
    void cursor(int n, int idx, int row);
    // Make the window the output window and forget what was sent so far.
    void select();
    // Draw every row from the records, without erasing: the rows must be blank.
    void paint();
    // The bytes sent since the last call.
    std::string take();

    VtScreen screen;
    Window* w = nullptr;
    std::string sent;

  private:
    // A line the test holds: its text stored past its links like a heap Line's.
    using HeldLine = SentinelLine<4096>;
    std::deque<HeldLine> lines_;
    bool heap_lines_ = false;
    long live_ = 0;
};

// The line shown on window row r, or null below the eob line (or above the first line).
Line* line_on_row(const Window* w, int r);

// Every text row of the window shows what the records say: text and reverse video (the
// screen oracle's renderer, support/oracle.h).
inline void expect_screen_rule(const HandWindow& d) {
    out_flush(); // the emulator sees what was sent so far; take() still returns it
    EXPECT_EQ(check_text_rows(d.screen, d.w), "");
}
