// The key tree the decoder walks, the terminal keys it stands for, the compile-time checks
// that hold the two together, and the names of keys and key codes.
#include <cstdio>
#include <string>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"

// Indexes: 0 root; 1-4 root level; 5-6 after ESC; 7-34 the shared level; 35-38 after 1;
// 39-47 after 2; 48-52 after 3; 53-55 after 4, 5, 6; 56-70 after the two-digit parameters.
constexpr KeyEntry key_tree[KEY_TREE_SIZE] = {
    {0, 1, 4},
    // root level
    {0x1b, 5, 6},  // ESC
    {0x7f, 53, 0}, // DEL
    {0x8f, 7, 34}, // SS3
    {0x9b, 7, 34}, // CSI
    // after ESC
    {'O', 7, 34},
    {'[', 7, 34},
    // after every introducer
    {'1', 35, 38},
    {'2', 39, 47},
    {'3', 48, 52},
    {'4', 53, 53},
    {'5', 54, 54},
    {'6', 55, 55},
    {'A', 91, 0}, // cursor up
    {'B', 93, 0}, // cursor down
    {'C', 95, 0}, // cursor right
    {'D', 97, 0}, // cursor left
    {'M', 81, 0}, // keypad Enter
    {'P', 83, 0}, // PF1
    {'Q', 85, 0}, // PF2
    {'R', 87, 0}, // PF3
    {'S', 89, 0}, // PF4
    {'l', 77, 0}, // keypad comma
    {'m', 75, 0}, // keypad minus
    {'n', 79, 0}, // keypad period
    {'p', 55, 0}, // keypad 0
    {'q', 57, 0},
    {'r', 59, 0},
    {'s', 61, 0},
    {'t', 63, 0},
    {'u', 65, 0},
    {'v', 67, 0},
    {'w', 69, 0},
    {'x', 71, 0},
    {'y', 73, 0}, // keypad 9
    // after 1
    {'7', 56, 56},
    {'8', 57, 57},
    {'9', 58, 58},
    {'~', 99, 0}, // Find
    // after 2
    {'0', 59, 59},
    {'1', 60, 60},
    {'3', 61, 61},
    {'4', 62, 62},
    {'5', 63, 63},
    {'6', 64, 64},
    {'8', 65, 65},
    {'9', 66, 66},
    {'~', 101, 0}, // Insert Here
    // after 3
    {'1', 67, 67},
    {'2', 68, 68},
    {'3', 69, 69},
    {'4', 70, 70},
    {'~', 103, 0}, // Remove
    // after 4, 5, 6
    {'~', 105, 0}, // Select
    {'~', 107, 0}, // Prev Screen
    {'~', 109, 0}, // Next Screen
    // after 17 18 19 20 21 23 24 25 26 28 29 31 32 33 34
    {'~', 111, 0}, // F6
    {'~', 113, 0},
    {'~', 115, 0},
    {'~', 117, 0}, // F9
    {'~', 119, 0}, // F10
    {'~', 121, 0},
    {'~', 123, 0},
    {'~', 125, 0},
    {'~', 127, 0}, // F14
    {'~', 129, 0}, // Help
    {'~', 131, 0}, // Do
    {'~', 133, 0}, // F17
    {'~', 135, 0},
    {'~', 137, 0},
    {'~', 139, 0}, // F20
};

constexpr TerminalKey terminal_keys[NTERMINAL_KEYS] = {
    {"Delete", "\x7f"},    {"KP0", "p"},     {"KP1", "q"},     {"KP2", "r"},
    {"KP3", "s"},          {"KP4", "t"},     {"KP5", "u"},     {"KP6", "v"},
    {"KP7", "w"},          {"KP8", "x"},     {"KP9", "y"},     {"KP-", "m"},
    {"KP,", "l"},          {"KP.", "n"},     {"Enter", "M"},   {"PF1", "P"},
    {"PF2", "Q"},          {"PF3", "R"},     {"PF4", "S"},     {"Up", "A"},
    {"Down", "B"},         {"Right", "C"},   {"Left", "D"},    {"Find", "1~"},
    {"Insert Here", "2~"}, {"Remove", "3~"}, {"Select", "4~"}, {"Prev Screen", "5~"},
    {"Next Screen", "6~"}, {"F6", "17~"},    {"F7", "18~"},    {"F8", "19~"},
    {"F9", "20~"},         {"F10", "21~"},   {"F11", "23~"},   {"F12", "24~"},
    {"F13", "25~"},        {"F14", "26~"},   {"Help", "28~"},  {"Do", "29~"},
    {"F17", "31~"},        {"F18", "32~"},   {"F19", "33~"},   {"F20", "34~"},
};

namespace {

// ---- Compile-time checks of the tree ---------------------------------------------------

// Every level lies inside the table and is sorted strictly ascending, so bisection finds
// each byte; every entry but the root carries a byte, so no entry was left out (a short
// initializer list would leave zero entries at the end).
constexpr bool tree_well_formed() {
    for (int i = 1; i < KEY_TREE_SIZE; i++)
        if (key_tree[i].byte == 0)
            return false;
    for (int i = 0; i < KEY_TREE_SIZE; i++) {
        const KeyEntry& e = key_tree[i];
        if (is_leaf(e)) {
            if (i == 0 || e.first < TERMINAL_KEY || e.first >= NKEYS || e.first % 2 == 0)
                return false;
            continue;
        }
        if (e.first <= i || e.last < e.first || e.last >= KEY_TREE_SIZE)
            return false;
        for (int c = e.first + 1; c <= e.last; c++)
            if (key_tree[c - 1].byte >= key_tree[c].byte)
                return false;
    }
    return true;
}

// The number of byte sequences that end in a leaf below entry i.
constexpr int sequences_below(int i) {
    const KeyEntry& e = key_tree[i];
    if (is_leaf(e))
        return 1;
    int n = 0;
    for (int c = e.first; c <= e.last; c++)
        n += sequences_below(c);
    return n;
}

// The key number the tree gives to the bytes, starting from entry `from`; 0 when the bytes
// leave the tree or stop at an inner entry.
constexpr int walk(int from, const char* bytes) {
    int at = from;
    for (const char* p = bytes; *p; p++) {
        const KeyEntry& e = key_tree[at];
        if (is_leaf(e))
            return 0;
        int found = -1;
        for (int c = e.first; c <= e.last; c++)
            if (key_tree[c].byte == static_cast<unsigned char>(*p))
                found = c;
        if (found < 0)
            return 0;
        at = found;
    }
    return is_leaf(key_tree[at]) ? key_tree[at].first : 0;
}

// The tree and the table of terminal keys describe the same keys: each key's bytes after
// each introducer (Delete's on its own) lead to its key number.
constexpr bool tree_matches_terminal_keys() {
    constexpr const char* introducers[] = {"\x1bO", "\x1b[", "\x8f", "\x9b"};
    if (walk(0, terminal_keys[0].bytes) != TERMINAL_KEY)
        return false;
    for (int i = 1; i < NTERMINAL_KEYS; i++) {
        for (const char* intro : introducers) {
            char seq[8] = {};
            int n = 0;
            for (const char* p = intro; *p; p++)
                seq[n++] = *p;
            for (const char* p = terminal_keys[i].bytes; *p; p++)
                seq[n++] = *p;
            if (walk(0, seq) != TERMINAL_KEY + 2 * i)
                return false;
        }
    }
    return true;
}

static_assert(tree_well_formed());
static_assert(sequences_below(0) == 1 + 4 * (NTERMINAL_KEYS - 1)); // 173 sequences
static_assert(tree_matches_terminal_keys());
static_assert(TERMINAL_KEY + 2 * NTERMINAL_KEYS == NKEYS);

} // namespace

// ---- Names -----------------------------------------------------------------------------

std::string key_name(int number) {
    if (number >= 1 && number <= 26)
        return std::string("Ctrl-") + static_cast<char>('A' + number - 1);
    if (number >= GOLD_LETTER_KEY && number < TERMINAL_KEY)
        return std::string("GOLD ") + static_cast<char>('A' + number - GOLD_LETTER_KEY);
    if (number >= TERMINAL_KEY && number < NKEYS) {
        int i = (number - TERMINAL_KEY) / 2;
        bool gold = (number - TERMINAL_KEY) % 2 == 1;
        return std::string(gold ? "GOLD " : "") + terminal_keys[i].name;
    }
    return "";
}

std::string key_code_name(int code) {
    if (code == KEY_UNKNOWN)
        return "unknown key";
    if (code == KEY_PASTE)
        return "paste";
    if (code > KEY_BASE)
        return key_name(code - KEY_BASE);
    if (code >= 1 && code <= 26)
        return key_name(code);
    switch (code) {
    case 27:
        return "ESC";
    case 28:
        return "Ctrl-\\";
    case 29:
        return "Ctrl-]";
    case 30:
        return "Ctrl-^";
    case 31:
        return "Ctrl-_";
    case 32:
        return "Space";
    default:
        break;
    }
    if (code > 32 && code < 127)
        return std::string(1, static_cast<char>(code));
    int byte = code == 127 ? 127 : code_char(code);
    if (byte >= 127) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "<x%02X>", static_cast<unsigned char>(byte));
        return buf;
    }
    return "";
}
