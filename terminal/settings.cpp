// The run settings: what the locale, the options and the kind of program decide about the
// terminal, in one place, so that the editor and its key tester set the terminal up alike and
// read its keys alike.
#include "terminal/terminal.h"

RunSettings decide_run_settings(const RunChoices& c) {
    RunSettings s;
    s.utf8 = c.utf8_locale;
    // A UTF-8 terminal takes no 8-bit controls, and 0x8F and 0x9B continue many of its
    // characters: UTF-8 implies the 7-bit forms both ways.
    s.seven_bit_controls = c.seven_option || c.utf8_locale;
    s.seven_bit_keys = s.seven_bit_controls;
    s.keyboard_modes = true;
    // A screen of a size of its own is the user's to keep in view; otherwise the editor's
    // screen is drawn apart from the shell's and the shell's comes back at the end.
    s.alternate_screen = c.full_screen && !c.rows_fixed && !c.cols_fixed;
    return s;
}
