// HELP's keypad card, the settings card of `set` alone, and WHERE. They live in control/ and
// not in keyboard/ or edit/ because they draw over the windows: a card fills the text area
// until a key is pressed, reads that key itself, and has the windows drawn again as they stood.
#include <climits>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/messages.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "window/window.h"

namespace {

// The column of the HELP card that lists the bound GOLD letters and control keys, right of
// the keypad when the screen is wide enough.
constexpr int HELP_LIST_COLUMN = 44;
constexpr int HELP_ENTRY_WIDTH = 18; // two keys a row: "GOLD U UNDO"
constexpr int HELP_NAME_WIDTH = 7;

std::string card_meaning(int key) { return binding_text(key); }

// The keypad card with the bindings in force over the text area, for the screen's size now.
void draw_help_card() {
    std::vector<std::string> lines = keypad_card(CardBox::ascii, card_meaning);
    const std::size_t keypad_rows = lines.size();
    lines.push_back("");
    lines.push_back("Press any key to go back to the text.");
    if (scrcols >= HELP_LIST_COLUMN + 2 * HELP_ENTRY_WIDTH) {
        std::vector<std::string> list = {"GOLD letters:"};
        auto add_keys = [&](int from, int to) {
            std::string row;
            for (int k = from; k <= to; k++) {
                if (!key_bindings[k])
                    continue;
                std::string entry = key_name(k);
                entry.resize(HELP_NAME_WIDTH, ' ');
                entry += binding_text(k);
                entry.resize(HELP_ENTRY_WIDTH - 1, ' ');
                row += entry;
                if (row.size() >= 2 * (HELP_ENTRY_WIDTH - 1)) {
                    list.push_back(row);
                    row.clear();
                } else {
                    row += ' ';
                }
            }
            if (!row.empty())
                list.push_back(row);
        };
        add_keys(GOLD_LETTER_KEY, TERMINAL_KEY - 1);
        list.push_back("Control keys:");
        add_keys(1, GOLD_LETTER_KEY - 1);
        for (std::size_t i = 0; i < list.size() && i < keypad_rows; i++) {
            std::string& l = lines[i];
            l.resize(HELP_LIST_COLUMN, ' ');
            l += list[i];
        }
    }
    for (int r = 0; r < scrrows - 1; r++) {
        const std::size_t i = static_cast<std::size_t>(r);
        term_text_row(r, i < lines.size() ? lines[i].c_str() : "", scrcols);
    }
}

// COMND's `set` alone when the settings do not fit on the control row: one a row.
void draw_settings_card() {
    std::vector<std::string> lines = settings_shown(user_settings);
    lines.push_back("");
    lines.push_back("Press any key to go back to the text.");
    for (int r = 0; r < scrrows - 1; r++) {
        const std::size_t i = static_cast<std::size_t>(r);
        term_text_row(r, i < lines.size() ? lines[i].c_str() : "", scrcols);
    }
}

// The card on the screen, waiting for its key; null when there is none.
void (*card_waiting)() = nullptr;

// HELP (and the settings card): the card fills the text area until a key is pressed; that
// key is not carried out, and the text area is drawn again as it stood. A change of size
// meanwhile lays the screen out for the new size and draws the card again over it
// (help_resized).
void show_card(void (*draw)()) {
    draw();
    card_waiting = draw;
    (void)decode_key(0);
    card_waiting = nullptr;
    win_redraw();
}

} // namespace

// "Line N of M, column C": the cursor's line (M + 1 on the end-of-buffer line), the lines of
// the text and the cursor's display column, all counted from 1.
void where_am_i(Window* w) {
    const int above = w->cabove;
    const int total = w->nlines;
    const int column = index_to_col(0, INT_MAX - 1, line_text(w->cline), w->cidx);
    ctl_message(message_text(msg::where, above + 1, total, column + 1).c_str());
}

void show_help() { show_card(draw_help_card); }

// `set` alone: every setting on the control row, or on a card when they do not fit there.
void show_settings() {
    std::string row;
    for (const std::string& s : settings_shown(user_settings))
        row += (row.empty() ? "" : ", ") + s;
    if (static_cast<int>(row.size()) < scrcols)
        ctl_message(row.c_str());
    else
        show_card(draw_settings_card);
}

void help_resized() {
    if (card_waiting)
        card_waiting();
}

void card_globals_clear() {
    card_waiting = nullptr;
}
