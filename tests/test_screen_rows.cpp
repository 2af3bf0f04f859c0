// The rows outside every window's scrolling region: a window's status line and the erasing of
// rows left to no window. The bytes are the behaviour here (absolute moves, which attributes
// are switched off first), and so is the cache they leave: the cursor unknown, the attributes
// as sent.
#include <gtest/gtest.h>

#include <string>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace {

class ScreenRows : public CleanEditorTest {
  protected:
    void SetUp() override {
        CleanEditorTest::SetUp();
        out_set_sink([this](std::string_view b) { sent.append(b); });
    }
    void TearDown() override {
        if (w)
            window_free(w);
        CleanEditorTest::TearDown();
    }
    std::string take() {
        out_flush();
        std::string r = sent;
        sent.clear();
        return r;
    }
    Window* w = nullptr;
    std::string sent;
};

TEST_F(ScreenRows, ErasingARowSwitchesBoldAndReverseOffFirst) {
    const struct {
        int attr;
        const char* expect;
        int attr_after;
    } cases[] = {
        {0, "<CSI>22;1H<CSI>K", 0},
        {ATTR_BOLD, "<CSI>m<CSI>22;1H<CSI>K", 0},
        {ATTR_BOLD | ATTR_REVERSE, "<CSI>m<CSI>22;1H<CSI>K", 0},
        // Insert mode does not colour an erased row; SGR 0 would not end it anyway.
        {ATTR_INSERT, "<CSI>22;1H<CSI>K", ATTR_INSERT},
    };
    for (int seven = 0; seven <= 1; seven++) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.attr) + (seven ? " 7-bit" : " 8-bit"));
            term_setup(seven);
            take();
            curattr = c.attr;
            curr = 3;
            curc = 4;
            term_erase_row(21);
            std::string expect = c.expect;
            if (seven)
                for (std::size_t p; (p = expect.find("<CSI>")) != std::string::npos;)
                    expect.replace(p, 5, "<ESC>[");
            EXPECT_EQ(show_bytes(take()), expect);
            EXPECT_EQ(curattr, c.attr_after);
            EXPECT_EQ(curr, -1);
            EXPECT_EQ(curc, -1);
        }
    }
}

TEST_F(ScreenRows, StatusLineLeavesBoldAndReverseOnAndTheCursorUnknown) {
    term_setup(0);
    take();
    w = window_alloc("a\033[2Jb");
    ASSERT_NE(w, nullptr);
    w->top = 5;
    w->maxr = 9;
    w->numc = 6;
    curr = 0;
    curc = 0;
    term_status_line(w);
    // Row 16 is the one under rows 6 to 15. The name's ESC is shown by its five-letter name,
    // which with the "a" fills the six columns.
    const std::string bytes = take();
    EXPECT_EQ(show_bytes(bytes), "<CSI>16;1H<CSI>K<CSI>1m<CSI>7ma<ESC>");
    EXPECT_EQ(bytes.find('\033'), std::string::npos);
    EXPECT_EQ(curattr, ATTR_BOLD | ATTR_REVERSE);
    EXPECT_EQ(curr, -1);
    EXPECT_EQ(curc, -1);
}

} // namespace
