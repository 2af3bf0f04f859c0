// The keypad card: the keypad drawn as text, each key with its label, its command and below
// that its command after GOLD. The key tester draws it from the default bindings for the
// documents, the HELP command from the bindings in force.
#include <cstring>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"

namespace {

// Index of the terminal key with this name in terminal_keys.
int terminal_index(const char* name) {
    for (int i = 0; i < NTERMINAL_KEYS; i++)
        if (std::strcmp(terminal_keys[i].name, name) == 0)
            return i;
    return 0;
}

constexpr int ROWS = 5;
constexpr int COLS = 4;
constexpr int CELL_WIDTH = 9; // characters inside a cell
constexpr int CELL_LINES = 3; // name, command, command after GOLD

// The keypad as the terminal has it: Enter spans two rows, keypad 0 two columns.
const char* const keypad_layout[ROWS][COLS] = {
    {"PF1", "PF2", "PF3", "PF4"},   {"KP7", "KP8", "KP9", "KP-"},   {"KP4", "KP5", "KP6", "KP,"},
    {"KP1", "KP2", "KP3", "Enter"}, {"KP0", "KP0", "KP.", "Enter"},
};

struct BoxChars {
    // Indexed by the arms a junction has: up 1, down 2, left 4, right 8.
    const char* junction[16];
    const char* horizontal;
    const char* vertical;
};

const BoxChars unicode_box = {
    {" ", "│", "│", "│", "─", "┘", "┐", "┤", "─", "└", "┌", "├", "─", "┴", "┬", "┼"},
    "─",
    "│",
};
const BoxChars ascii_box = {
    {" ", "|", "|", "|", "-", "+", "+", "+", "-", "+", "+", "+", "-", "+", "+", "+"},
    "-",
    "|",
};

// The label printed on a keypad key: "7" for KP7, "PF1" and "Enter" as they are.
std::string key_label(const char* name) {
    if (std::strncmp(name, "KP", 2) == 0)
        return name + 2;
    return name;
}

const char* cell(int r, int c) {
    if (r < 0 || r >= ROWS || c < 0 || c >= COLS)
        return "";
    return keypad_layout[r][c];
}

} // namespace

bool on_keypad(const char* name) {
    for (const auto& row : keypad_layout)
        for (const char* k : row)
            if (std::strcmp(k, name) == 0)
                return true;
    return false;
}

std::vector<std::string> keypad_card(CardBox kind, std::string (*meaning)(int key)) {
    const BoxChars& box = kind == CardBox::unicode ? unicode_box : ascii_box;
    const int height = ROWS * (CELL_LINES + 1) + 1;
    const int width = COLS * (CELL_WIDTH + 1) + 1;
    std::vector<std::vector<std::string>> canvas(height, std::vector<std::string>(width, " "));
    auto x_of = [](int c) { return c * (CELL_WIDTH + 1); };
    auto y_of = [](int r) { return r * (CELL_LINES + 1); };
    // A border runs between two grid cells that belong to different keys.
    auto hborder = [](int r, int c) { // above grid row r, in column c
        return c >= 0 && c < COLS && std::strcmp(cell(r - 1, c), cell(r, c)) != 0;
    };
    auto vborder = [](int r, int c) { // left of grid column c, in row r
        return r >= 0 && r < ROWS && std::strcmp(cell(r, c - 1), cell(r, c)) != 0;
    };
    for (int r = 0; r <= ROWS; r++)
        for (int c = 0; c <= COLS; c++) {
            int arms = (vborder(r - 1, c) ? 1 : 0) | (vborder(r, c) ? 2 : 0) |
                       (hborder(r, c - 1) ? 4 : 0) | (hborder(r, c) ? 8 : 0);
            canvas[y_of(r)][x_of(c)] = box.junction[arms];
            if (r < ROWS && vborder(r, c))
                for (int y = 1; y <= CELL_LINES; y++)
                    canvas[y_of(r) + y][x_of(c)] = box.vertical;
            if (c < COLS && hborder(r, c))
                for (int x = 1; x <= CELL_WIDTH; x++)
                    canvas[y_of(r)][x_of(c) + x] = box.horizontal;
        }
    // Each key's text, centred across its columns, on the first lines of its rows.
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
            const char* name = cell(r, c);
            if (std::strcmp(cell(r - 1, c), name) == 0 || std::strcmp(cell(r, c - 1), name) == 0)
                continue; // not the key's top-left grid cell
            int span = 1;
            while (std::strcmp(cell(r, c + span), name) == 0)
                span++;
            int t = terminal_index(name);
            const int key = TERMINAL_KEY + 2 * t;
            std::string lines[CELL_LINES] = {key_label(name), meaning(key), meaning(key + 1)};
            for (std::string& l : lines)
                if (static_cast<int>(l.size()) > span * (CELL_WIDTH + 1) - 1)
                    l.resize(static_cast<std::size_t>(span * (CELL_WIDTH + 1) - 1));
            int inner = span * (CELL_WIDTH + 1) - 1;
            for (int y = 0; y < CELL_LINES; y++) {
                int len = static_cast<int>(lines[y].size());
                int x0 = x_of(c) + 1 + (inner - len + 1) / 2;
                for (int i = 0; i < len; i++)
                    canvas[y_of(r) + 1 + y][x0 + i] = std::string(1, lines[y][i]);
            }
        }
    std::vector<std::string> out;
    for (const auto& row : canvas) {
        std::string line;
        for (const std::string& s : row)
            line += s;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}
