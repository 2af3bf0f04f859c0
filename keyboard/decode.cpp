// Key decoding: the console's bytes become key codes, one per key press, through a constant
// tree whose levels are sorted by unsigned byte value and searched by bisection. The four
// introducers (ESC O, ESC [, SS3, CSI) share one level of continuations. A key bound to a
// sequence that begins with GOLD is a prefix: it is never delivered and moves the next key
// to its GOLD variant. A control sequence no key stands for is read up to its final byte and
// comes back as KEY_UNKNOWN, so no part of it is ever typed. Nothing here allocates or keeps
// state between calls.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/control.h"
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

constexpr bool is_leaf(const KeyEntry& e) {
    return e.last == 0;
}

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

// True when key number n is bound to a sequence that begins with GOLD.
bool is_gold_prefix(int n) {
    const Word* s = key_bindings[n];
    return s && s[0] == GOLD;
}

} // namespace

// ---- Decoding --------------------------------------------------------------------------

int seven_bit_keys = 0;
std::string pasted_text;
bool pasted_whole = true;
bool paste_ended_by_silence = false;
bool pasted_line_ended_before = false;
bool key_from_sequence = false;

namespace {

// The child of `at` that matches byte c, found by bisection; null when none does. With -7
// the terminal sends 7-bit sequences only, so SS3 and CSI begin no key: they are text.
const KeyEntry* child(const KeyEntry* at, int c) {
    if (at == &key_tree[0] && seven_bit_keys && (c == 0x8f || c == 0x9b))
        return nullptr;
    int lo = at->first;
    int hi = at->last;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int b = key_tree[mid].byte; // unsigned: SS3 and CSI sort above DEL
        if (b == c)
            return &key_tree[mid];
        if (b > c)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// A byte that begins a key of its own (ESC, DEL, and SS3 and CSI from an 8-bit terminal):
// met where it continues nothing, it ends the sequence being read and is decoded afresh.
bool starts_afresh(int c) {
    return c == 0x1b || c == 0x7f || (!seven_bit_keys && (c == 0x8f || c == 0x9b));
}

// The bytes of a control sequence between its introducer and its final byte: parameters
// (0x30 to 0x3F) and intermediates (0x20 to 0x2F).
bool inside_sequence(int c) {
    return c >= 0x20 && c <= 0x3f;
}

bool final_byte(int c) {
    return c >= 0x40 && c <= 0x7e;
}

} // namespace

bool is_paste_marker(const std::string& bytes) {
    for (const char* intro : {"\x1b[", "\x9b"})
        for (const char* number : {"200~", "201~"})
            if (bytes == std::string(intro) + number)
                return true;
    return false;
}

bool begins_decoded_sequence(const std::string& bytes) {
    if (bytes.size() < 2)
        return false;
    // Bytes that stop inside the tree, short of a key.
    const KeyEntry* at = &key_tree[0];
    for (std::size_t i = 0; at && i < bytes.size(); i++) {
        at = child(at, static_cast<unsigned char>(bytes[i]));
        if (at && is_leaf(*at))
            at = nullptr;
    }
    if (at)
        return true;
    // A control sequence not yet ended: CSI and nothing but parameters and intermediates.
    const std::size_t intro = bytes.compare(0, 2, "\x1b[") == 0                     ? 2
                              : static_cast<unsigned char>(bytes[0]) == 0x9b ? 1
                                                                              : 0;
    if (intro == 0)
        return false;
    for (std::size_t i = intro; i < bytes.size(); i++)
        if (!inside_sequence(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

namespace {

// The key code a key file sequence gives, with GOLD pending or not.
int sequence_code(const KeySequence& s, int gold) {
    const bool gold_variant = (s.key - TERMINAL_KEY) % 2 == 1;
    return KEY_BASE + s.key + (gold && !gold_variant ? 1 : 0);
}

// Byte c on its own, with GOLD pending or not. Slot 0 is never bound, so NUL gives 0.
int lone_byte(int c, int gold) {
    if (c < 0x20 || c == 0x7f)
        for (const KeySequence& s : key_sequences)
            if (s.bytes.size() == 1 && static_cast<unsigned char>(s.bytes[0]) == c)
                return sequence_code(s, gold);
    if (c <= 26)
        return key_bindings[c] ? KEY_BASE + c : c;
    if (gold && c >= 'A' && c <= 'Z')
        return KEY_BASE + GOLD_LETTER_KEY + (c - 'A');
    if (gold && c >= 'a' && c <= 'z')
        return KEY_BASE + GOLD_LETTER_KEY + (c - 'a');
    // A byte from 0x80 up is text (a UTF-8 or Latin-1 character typed or pasted), never
    // the command whose code it happens to equal.
    return char_code(c);
}

// ---- Bytes read ahead -------------------------------------------------------------------
// Looking for a key file sequence reads bytes that may turn out to begin another key; they
// are handed out again, first, by next_byte.
constexpr int MAX_AHEAD = 64;
int ahead[MAX_AHEAD];
int ahead_count = 0;

int next_byte() {
    if (ahead_count > 0) {
        const int c = ahead[0];
        for (int i = 1; i < ahead_count; i++)
            ahead[i - 1] = ahead[i];
        ahead_count--;
        return c;
    }
    int c = in_byte();
    // A change of size between two bytes of a key: the screen is drawn again and the
    // decoding so far stays as it is.
    while (c == IN_RESIZED) {
        screen_resized();
        c = in_byte();
    }
    if (c < 0)
        input_ended();
    return c;
}

// Put bytes back in front of those still ahead.
void unread(const std::string& bytes) {
    const int n = static_cast<int>(bytes.size());
    for (int i = ahead_count - 1; i >= 0; i--)
        ahead[i + n] = ahead[i];
    for (int i = 0; i < n; i++)
        ahead[i] = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    ahead_count += n;
}

// The key a key file sequence of two or more bytes gives, read byte by byte while the bytes
// still begin one (the longest that matches wins); KEY_UNKNOWN when none matches, with every
// byte read put back for the tree.
int file_sequence(int gold) {
    std::string got;
    const KeySequence* matched = nullptr;
    std::size_t matched_length = 0;
    for (;;) {
        got += static_cast<char>(next_byte());
        bool longer = false;
        for (const KeySequence& s : key_sequences) {
            if (s.bytes.size() < 2 || s.bytes.compare(0, got.size(), got) != 0)
                continue;
            if (s.bytes.size() == got.size()) {
                matched = &s;
                matched_length = got.size();
            } else {
                longer = true;
            }
        }
        if (!longer || static_cast<int>(got.size()) >= MAX_AHEAD / 2)
            break;
    }
    unread(got.substr(matched ? matched_length : 0));
    return matched ? sequence_code(*matched, gold) : KEY_UNKNOWN;
}

bool has_file_sequences() {
    for (const KeySequence& s : key_sequences)
        if (s.bytes.size() >= 2)
            return true;
    return false;
}

// ---- Keys still to come from one sequence ----------------------------------------------
// A key that types several bytes (a UTF-8 character, several code points) gives one key
// code per byte: the first is returned at once, the others wait here for the next calls.
constexpr int MAX_PENDING = 64;
int pending[MAX_PENDING];
int pending_next = 0;
int pending_count = 0;

void pend(int code) {
    if (pending_count < MAX_PENDING)
        pending[pending_count++] = code;
}

// ---- Control sequences of today's terminals --------------------------------------------
// Beyond the VT220's sequences the tree holds, terminals send keys with modifiers
// (CSI 1 ; m X, CSI n ; m ~), PC keys of their own (CSI H, CSI F, CSI E for keypad 5,
// CSI 7 ~ ...), every key under the keyboard protocol's flags (CSI number[:shifted[:base]]
// [; modifiers[:event]] [; text] u) and the start of a bracketed paste (CSI 200 ~). Such a
// sequence is read whole and becomes the VT220 key, control byte or text it stands for;
// whatever has no meaning here is KEY_UNKNOWN.

constexpr int MAX_SEQUENCE = 64;
constexpr int MAX_FIELDS = 3;    // number ; modifiers ; text
constexpr int MAX_SUBFIELDS = 8; // parts of a field, split at ':'

struct Sequence {
    char bytes[MAX_SEQUENCE]; // the parameter and intermediate bytes after the introducer
    int n = 0;
    bool overflow = false;
};

void add_byte(Sequence& s, int c) {
    if (s.n < MAX_SEQUENCE)
        s.bytes[s.n++] = static_cast<char>(c);
    else
        s.overflow = true;
}

// The fields of a sequence as numbers, -1 for an empty or absent part.
struct Fields {
    long v[MAX_FIELDS][MAX_SUBFIELDS];
    int parts[MAX_FIELDS]; // parts present in each field (0: the field is absent)
    int count;             // fields present
};

// Split the bytes into numbers; false for anything but digits, ';' and ':' (a private
// marker, an intermediate byte, too many fields or parts, a number beyond U+10FFFF).
bool split_fields(const Sequence& s, Fields& f) {
    for (int i = 0; i < MAX_FIELDS; i++) {
        f.parts[i] = 0;
        for (long& x : f.v[i])
            x = -1;
    }
    if (s.overflow)
        return false;
    int field = 0, part = 0;
    f.count = 1;
    f.parts[0] = 1;
    for (int i = 0; i < s.n; i++) {
        const char c = s.bytes[i];
        if (c >= '0' && c <= '9') {
            long& x = f.v[field][part];
            x = (x < 0 ? 0 : x) * 10 + (c - '0');
            if (x > 0x10ffff)
                return false;
        } else if (c == ';') {
            if (++field >= MAX_FIELDS)
                return false;
            part = 0;
            f.parts[field] = 1;
            f.count = field + 1;
        } else if (c == ':') {
            if (++part >= MAX_SUBFIELDS)
                return false;
            f.parts[field] = part + 1;
        } else {
            return false;
        }
    }
    return true;
}

// Modifier bits as the sequences carry them (the parameter is 1 + the bits).
constexpr long MOD_SHIFT = 1;
constexpr long MOD_CTRL = 4;

// The key code of the terminal key whose bytes (as terminal_keys has them) are `bytes`;
// KEY_UNKNOWN for none.
int terminal_key(const char* bytes, int gold) {
    for (int i = 1; i < NTERMINAL_KEYS; i++)
        if (std::strcmp(terminal_keys[i].bytes, bytes) == 0)
            return KEY_BASE + TERMINAL_KEY + 2 * i + (gold ? 1 : 0);
    return KEY_UNKNOWN;
}

struct NumberKey {
    long number;
    const char* bytes; // of the terminal key it stands for
};

// The CSI n ~ keys of a PC that a VT220 sends otherwise: Home and End as Find and Select
// (where a VT220 keyboard has them), F1 to F4 as PF1 to PF4.
constexpr NumberKey tilde_keys[] = {
    {7, "1~"}, {8, "4~"}, {11, "P"}, {12, "Q"}, {13, "R"}, {14, "S"},
};

// Final letters: the VT220's own, keypad 5 as sent with NumLock off (E), Home (H), End (F).
struct LetterKey {
    char final;
    const char* bytes;
};
constexpr LetterKey letter_keys[] = {
    {'A', "A"}, {'B', "B"},  {'C', "C"}, {'D', "D"}, {'E', "u"}, {'F', "4~"},
    {'H', "1~"}, {'M', "M"}, {'P', "P"}, {'Q', "Q"}, {'R', "R"}, {'S', "S"},
};

// The keyboard protocol's numbers of keys that type no text: the keypad in both NumLock
// states as the VT220 keypad (+ and the separator as its comma, / and * as PF2 and PF3),
// the NumLock key as PF1, F13 to F20 as the VT220's F13, F14, Help, Do and F17 to F20.
constexpr NumberKey protocol_keys[] = {
    {57360, "P"},   {57376, "25~"}, {57377, "26~"}, {57378, "28~"}, {57379, "29~"},
    {57380, "31~"}, {57381, "32~"}, {57382, "33~"}, {57383, "34~"}, {57399, "p"},
    {57400, "q"},   {57401, "r"},   {57402, "s"},   {57403, "t"},   {57404, "u"},
    {57405, "v"},   {57406, "w"},   {57407, "x"},   {57408, "y"},   {57409, "n"},
    {57410, "Q"},   {57411, "R"},   {57412, "m"},   {57413, "l"},   {57414, "M"},
    {57416, "l"},   {57417, "t"},   {57418, "v"},   {57419, "x"},   {57420, "r"},
    {57421, "y"},   {57422, "s"},   {57423, "w"},   {57424, "q"},   {57425, "p"},
    {57426, "n"},   {57427, "u"},
};

template <std::size_t N> const char* number_key(const NumberKey (&table)[N], long number) {
    for (const NumberKey& k : table)
        if (k.number == number)
            return k.bytes;
    return nullptr;
}

// The key codes that type code point cp, one per byte, into out (room for 4): as UTF-8 in
// UTF-8 mode, else as the one byte below 256 (none beyond it). A letter takes GOLD as a
// typed one does. Returns their number.
int code_point_keys(long cp, int gold, int* out) {
    if (cp < 0x80) {
        out[0] = lone_byte(static_cast<int>(cp), gold);
        return 1;
    }
    if (!utf8_mode) {
        out[0] = char_code(static_cast<int>(cp));
        return cp <= 0xff ? 1 : 0;
    }
    char bytes[4];
    const int n = utf8_encode(static_cast<char32_t>(cp), bytes);
    for (int i = 0; i < n; i++)
        out[i] = char_code(static_cast<unsigned char>(bytes[i]));
    return n;
}

// Controls are no text.
bool is_text(long cp) {
    return cp >= 0x20 && cp != 0x7f && !(cp >= 0x80 && cp < 0xa0);
}

// The code points cps[0..n) typed: the first key code is returned, the others are queued;
// KEY_UNKNOWN when none of them can be typed.
int type_text(const long* cps, int n, int gold) {
    int first = KEY_UNKNOWN;
    for (int i = 0; i < n; i++) {
        int codes[4];
        if (!is_text(cps[i]))
            continue;
        const int m = code_point_keys(cps[i], gold && first == KEY_UNKNOWN, codes);
        for (int j = 0; j < m; j++) {
            if (first == KEY_UNKNOWN)
                first = codes[j];
            else
                pend(codes[j]);
        }
    }
    return first;
}

// The keyboard protocol's numbers of keys that only change others: Caps Lock, Scroll Lock,
// and Shift, Ctrl, Alt, Super, Hyper, Meta (left and right), ISO level 3 and level 5 shift.
// Pressed alone they are no key at all (NumLock is PF1, as on the VT220's keypad).
bool modifier_alone(long key) {
    return key == 57358 || key == 57359 || (key >= 57441 && key <= 57454);
}

// Event types in the modifier field (1 + bits : event): 1 a press, 2 a repeat, 3 a release.
constexpr long EVENT_REPEAT = 2;
constexpr long EVENT_RELEASE = 3;

// Whether the fields of a whole sequence ending in `final` report no key press: a release of
// any key, or a modifier key alone.
bool no_key(const Fields& f, int final) {
    return f.v[1][1] == EVENT_RELEASE || (final == 'u' && modifier_alone(f.v[0][0]));
}

// CSI number[:shifted[:base]] [; modifiers[:event]] [; text] u
int protocol_key(const Fields& f, int gold) {
    const long key = f.v[0][0];
    const long shifted = f.v[0][1];
    const long mods = f.v[1][0] > 0 ? f.v[1][0] - 1 : 0;
    if (key < 0)
        return KEY_UNKNOWN;
    if (const char* bytes = number_key(protocol_keys, key))
        return terminal_key(bytes, gold);
    if (key >= 0xe000 && key <= 0xf8ff)
        return KEY_UNKNOWN; // modifier and lock keys alone, media keys: nothing here
    switch (key) {
    case 27: // Escape, as its byte, only ever begins a key
        return KEY_UNKNOWN;
    case 127: // Backspace: the VT220's Delete key
        return KEY_BASE + TERMINAL_KEY + (gold ? 1 : 0);
    case 8:
    case 9:
    case 13:
        return lone_byte(static_cast<int>(key), gold);
    default:
        break;
    }
    if (mods & MOD_CTRL) {
        // Ctrl with a letter or one of @ [ \ ] ^ _ is its control byte (Ctrl-@ a NUL and
        // Ctrl-[ an ESC, which do nothing); with anything else Ctrl has no meaning here.
        const long k = key >= 'a' && key <= 'z' ? key - 0x20 : key;
        if (k < '@' || k > '_')
            return KEY_UNKNOWN;
        const int c = static_cast<int>(k) & 0x1f;
        return c == 0 || c == 0x1b ? KEY_UNKNOWN : lone_byte(c, gold);
    }
    if (f.parts[2] > 0)
        return type_text(f.v[2], f.parts[2], gold); // the text the key types

    // No text given: the key's own character, shifted while Shift is held.
    long cp = key;
    if (mods & MOD_SHIFT) {
        if (shifted > 0)
            cp = shifted;
        else if (key >= 'a' && key <= 'z')
            cp = key - 0x20;
    }
    return type_text(&cp, 1, gold);
}

// ---- Bracketed paste ----------------------------------------------------------------------
// A paste is handed on as it arrives: each KEY_PASTE carries what came up to a moment with
// no byte at hand, so a hangup, a rescue or the end of input keeps every pasted byte. A
// paste that brings no byte for PASTE_SILENCE_MS ends as if its end marker had come.

constexpr int PASTE_SILENCE_MS = 2000;

struct PasteState {
    bool open = false;      // its start marker came and its end has not
    int matched = 0;        // bytes of the end marker met so far
    bool after_cr = false;  // the last byte kept was CR: an LF after it is the same line end
    bool dropped = false;   // memory ran out: the rest of this paste is read and dropped
    bool line_ended = false; // an earlier part held a line end
};
PasteState paste;
bool input_gone = false; // the input ended inside a paste: the next key read ends the run

// The next byte of a paste: -1 at the end of input, IN_TIMEOUT after the silence.
int paste_byte(bool wait) {
    if (ahead_count > 0)
        return next_byte();
    for (;;) {
        const int c = wait ? in_byte_within(PASTE_SILENCE_MS) : in_byte();
        if (c != IN_RESIZED)
            return c;
        screen_resized();
    }
}

// Keep byte c of the paste: CR LF, CR and LF each become one "\n", NUL bytes are dropped,
// every other byte is kept as it came.
void paste_keep(int c) {
    if (c == 0)
        return;
    if (c == '\n' && paste.after_cr) {
        paste.after_cr = false;
        return;
    }
    paste.after_cr = c == '\r';
    if (paste.dropped)
        return;
    try {
        pasted_text += c == '\r' ? '\n' : static_cast<char>(c);
    } catch (const std::bad_alloc&) {
        // The rest is read and dropped; this part inserts nothing.
        paste.dropped = true;
        pasted_whole = false;
        std::string().swap(pasted_text);
    }
}

// The next part of the open paste into pasted_text, up to its end marker, a moment with no
// byte at hand (once something has come), the silence or the end of input.
int paste_part() {
    static const char end[] = "\x1b[201~";
    constexpr int END_LENGTH = sizeof end - 1;
    if (!pasted_text.empty() && pasted_text.find('\n') != std::string::npos)
        paste.line_ended = true;
    pasted_text.clear();
    pasted_whole = !paste.dropped;
    paste_ended_by_silence = false;
    pasted_line_ended_before = paste.line_ended;
    key_from_sequence = true;
    for (;;) {
        const bool at_hand = ahead_count > 0 || in_ready();
        if (!at_hand && !pasted_text.empty())
            return KEY_PASTE; // what came so far goes in now; the paste goes on
        const int c = paste_byte(!at_hand);
        if (c == IN_TIMEOUT || c < 0) {
            // The bytes of an end marker begun are kept: nothing says they were one.
            for (int i = 0; i < paste.matched; i++)
                paste_keep(static_cast<unsigned char>(end[i]));
            paste = PasteState{};
            paste_ended_by_silence = c == IN_TIMEOUT;
            input_gone = c != IN_TIMEOUT;
            return KEY_PASTE;
        }
        if (c == static_cast<unsigned char>(end[paste.matched])) {
            if (++paste.matched == END_LENGTH) {
                paste = PasteState{};
                return KEY_PASTE;
            }
            continue;
        }
        for (int i = 0; i < paste.matched; i++)
            paste_keep(static_cast<unsigned char>(end[i]));
        paste.matched = c == 0x1b ? 1 : 0;
        if (!paste.matched)
            paste_keep(c);
    }
}

// The start marker has come.
int paste_begin() {
    paste = PasteState{};
    paste.open = true;
    pasted_text.clear();
    return paste_part();
}

// The key a whole control sequence after CSI stands for, the sequence ending in `final`.
int sequence_key(const Sequence& s, int final, int gold) {
    Fields f;
    if (!split_fields(s, f))
        return KEY_UNKNOWN;
    if (no_key(f, final))
        return KEY_NOTHING;
    // A repeat report does nothing (the protocol's flags ask for none).
    if (f.v[1][1] == EVENT_REPEAT)
        return KEY_UNKNOWN;
    if (final == 'u')
        return protocol_key(f, gold);
    const long number = f.v[0][0];
    if (f.parts[0] > 1 || f.count > 2)
        return KEY_UNKNOWN;
    if (final == '~') {
        if (number == 200 && f.count == 1)
            return paste_begin();
        if (number < 0)
            return KEY_UNKNOWN;
        if (const char* bytes = number_key(tilde_keys, number))
            return terminal_key(bytes, gold);
        char bytes[24]; // room for any long
        std::snprintf(bytes, sizeof bytes, "%ld~", number);
        return terminal_key(bytes, gold);
    }
    // CSI X, or CSI 1 ; modifiers X.
    if (number != -1 && number != 1)
        return KEY_UNKNOWN;
    for (const LetterKey& k : letter_keys)
        if (k.final == final)
            return terminal_key(k.bytes, gold);
    return KEY_UNKNOWN;
}

} // namespace

bool no_key_report(const std::string& bytes) {
    const std::size_t n = bytes.size();
    std::size_t from = 0;
    if (n >= 3 && bytes[0] == '\x1b' && bytes[1] == '[')
        from = 2;
    else if (n >= 2 && static_cast<unsigned char>(bytes[0]) == 0x9b && !seven_bit_keys)
        from = 1;
    else
        return false;
    const int final = static_cast<unsigned char>(bytes[n - 1]);
    if (final < 0x40 || final > 0x7e)
        return false;
    Sequence seq;
    for (std::size_t i = from; i + 1 < n; i++)
        add_byte(seq, static_cast<unsigned char>(bytes[i]));
    Fields f;
    return split_fields(seq, f) && no_key(f, final);
}

int decode_key(int gold) {
    for (;;) {
        const int k = decode_report(gold);
        if (k != KEY_NOTHING)
            return k;
    }
}

int decode_report(int gold) {
    if (input_gone)
        input_ended();
    if (paste.open)
        return paste_part();
    if (pending_next < pending_count) {
        key_from_sequence = true;
        const int code = pending[pending_next++];
        if (pending_next == pending_count)
            pending_next = pending_count = 0;
        return code;
    }
    key_from_sequence = false;
    if (has_file_sequences()) {
        const int k = file_sequence(gold);
        if (k != KEY_UNKNOWN)
            return k;
    }
    const KeyEntry* const root = &key_tree[0];
    const KeyEntry* const esc = &key_tree[1];
    const KeyEntry* at = root;
    bool introduced = false; // an introducer was read: the bytes form a control sequence
    bool by_csi = false;     // that introducer was CSI (ESC [ or 0x9B), not SS3
    bool unknown = false;    // they have left the tree: read up to the final byte
    Sequence seq;            // the bytes after the introducer
    int c = -1;              // the byte in hand; -1 when the next one must be read
    for (;;) {
        if (c < 0)
            c = next_byte();
        const KeyEntry* e = unknown ? nullptr : child(at, c);
        if (e) {
            if (is_leaf(*e))
                return KEY_BASE + e->first + (gold ? 1 : 0);
            if (introduced)
                add_byte(seq, c);
            else
                by_csi = (at == esc && c == '[') || (at == root && c == 0x9b);
            // Every inner entry but ESC itself lies past an introducer.
            introduced = e->byte != 0x1b;
            at = e;
            c = -1;
            continue;
        }
        if (at != root) {
            if (starts_afresh(c)) {
                at = root;
                introduced = unknown = by_csi = false;
                seq = Sequence{};
                continue; // c is decoded again from the root
            }
            if (introduced && inside_sequence(c)) {
                unknown = true;
                add_byte(seq, c);
                c = -1;
                continue;
            }
            if (introduced && final_byte(c)) {
                key_from_sequence = true;
                return by_csi ? sequence_key(seq, c, gold) : KEY_UNKNOWN;
            }
        }
        // The byte continues no sequence: what was read before it is dropped and the byte
        // stands alone.
        return lone_byte(c, gold);
    }
}

void decode_globals_clear() {
    pending_next = pending_count = 0;
    ahead_count = 0;
    std::string().swap(pasted_text);
    pasted_whole = true;
    paste = PasteState{};
    input_gone = false;
    paste_ended_by_silence = false;
    pasted_line_ended_before = false;
    key_from_sequence = false;
}

int read_key() {
    int gold = 0;
    for (;;) {
        int k = decode_key(gold);
        // A GOLD key while GOLD is pending keeps it pending; NUL and an unknown key drop it,
        // and so does a paste (KEY_PASTE is no bound key).
        gold = k >= KEY_BASE && is_gold_prefix(k - KEY_BASE);
        if (k > 0 && !gold)
            return k;
    }
}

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
