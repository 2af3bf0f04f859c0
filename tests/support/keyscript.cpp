// Key scripts: key names to the bytes a VT220 sends for them. The table is written from the
// terminal's keys (keypad in application mode, ESC O and ESC [ introducers), not taken from
// the editor's decoder, so a script checks the decoder instead of restating it.
#include "support/keyscript.h"

#include <cctype>
#include <cstdio>

namespace {

// Both fields are NUL-terminated C strings, so a key whose bytes include NUL cannot stand in the
// table; key_named builds such a key from its C- or x form instead.
struct NamedKey {
    const char* name;
    const char* bytes;
};

// Constant-initialised on purpose-built plain pointers, so it is ready when the strings in
// harness.h's keys namespace call key_named during start-up. Several names may share bytes (GOLD
// and PF1, HELP and F15, DO and F16), but a name must be unique because the first match wins. In a
// new entry, a hex digit straight after \x1b would be swallowed by the escape.
const NamedKey named_keys[] = {
    {"DEL", "\x7f"},
    {"KP0", "\x1bOp"},   {"KP1", "\x1bOq"},   {"KP2", "\x1bOr"},   {"KP3", "\x1bOs"},
    {"KP4", "\x1bOt"},   {"KP5", "\x1bOu"},   {"KP6", "\x1bOv"},   {"KP7", "\x1bOw"},
    {"KP8", "\x1bOx"},   {"KP9", "\x1bOy"},   {"KP-", "\x1bOm"},   {"KP,", "\x1bOl"},
    {"KP.", "\x1bOn"},   {"ENTER", "\x1bOM"},
    {"PF1", "\x1bOP"},   {"PF2", "\x1bOQ"},   {"PF3", "\x1bOR"},   {"PF4", "\x1bOS"},
    {"GOLD", "\x1bOP"},
    {"UP", "\x1b[A"},    {"DOWN", "\x1b[B"},  {"RIGHT", "\x1b[C"}, {"LEFT", "\x1b[D"},
    {"FIND", "\x1b[1~"}, {"INSERT", "\x1b[2~"}, {"REMOVE", "\x1b[3~"}, {"SELECT", "\x1b[4~"},
    {"PREV", "\x1b[5~"}, {"NEXT", "\x1b[6~"},
    {"F6", "\x1b[17~"},  {"F7", "\x1b[18~"},  {"F8", "\x1b[19~"},  {"F9", "\x1b[20~"},
    {"F10", "\x1b[21~"}, {"F11", "\x1b[23~"}, {"F12", "\x1b[24~"}, {"F13", "\x1b[25~"},
    {"F14", "\x1b[26~"}, {"F15", "\x1b[28~"}, {"HELP", "\x1b[28~"}, {"F16", "\x1b[29~"},
    {"DO", "\x1b[29~"},  {"F17", "\x1b[31~"}, {"F18", "\x1b[32~"}, {"F19", "\x1b[33~"},
    {"F20", "\x1b[34~"},
    {"RET", "\r"},       {"LF", "\n"},        {"TAB", "\t"},       {"BS", "\b"},
    {"ESC", "\x1b"},     {"SP", " "},
};

// Accepts both cases; -1 marks a character that is no hex digit, and callers test for it before
// combining two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Never returns, which is why key_named can end in a call to it without a return value.
[[noreturn]] void fail(const std::string& what) { throw KeyScriptError("key script: " + what); }

} // namespace

// Tries the table first, with case significant, then the two computed forms, and throws when none
// fits.
std::string key_named(std::string_view name) {
    for (const NamedKey& k : named_keys)
        if (name == k.name)
            return k.bytes;
    // Clearing all but the low five bits gives the control code: C-z becomes 'Z' (0x5a), then
    // 0x1a. Only '@' to '_' qualify, covering 0x00 to 0x1f, so C-? ends as an unknown key.
    if (name.size() == 3 && (name[0] == 'C' || name[0] == 'c') && name[1] == '-') {
        char c = name[2];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= '@' && c <= '_')
            return std::string(1, static_cast<char>(c & 0x1f));
    }
    if (name.size() == 3 && name[0] == 'x' && hex_digit(name[1]) >= 0 && hex_digit(name[2]) >= 0)
        return std::string(1, static_cast<char>(hex_digit(name[1]) * 16 + hex_digit(name[2])));
    fail("unknown key <" + std::string(name) + ">");
}

// Each pass of the loop handles one token: it collects the token's keys, then appends them as
// often as its repeat count says. Marks and resizes record how many keys came before them and add
// none.
KeyScript parse_keys(std::string_view s) {
    KeyScript ks;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        // Reached only between tokens; a # inside quotes is typed text.
        if (c == '#') {
            while (i < s.size() && s[i] != '\n')
                i++;
            continue;
        }
        std::vector<std::string> token; // the keys of this token
        if (c == '<') {
            // A name ends at the first '>' after at least one character, so <KP,> and <C->>
            // are not needed: no key name holds '>'.
            std::size_t close = s.find('>', i + 2);
            if (close == std::string_view::npos)
                fail("unclosed <");
            std::string_view name = s.substr(i + 1, close - i - 1);
            i = close + 1;
            // Skips the repeat handling below, so a *N after <SCREEN> or <RESIZE> is reported as
            // stray text.
            if (name == "SCREEN") {
                ks.marks.push_back(ks.keys.size());
                continue;
            }
            if (name.substr(0, 7) == "RESIZE ") {
                std::string size(name.substr(7));
                int rows = 0, cols = 0;
                char x = 0, extra = 0;
                // The fourth conversion catches trailing characters: "30x100" converts three
                // items, "30x100a" four, and is refused.
                if (std::sscanf(size.c_str(), "%d%c%d%c", &rows, &x, &cols, &extra) != 3 ||
                    x != 'x' || rows < 1 || cols < 1)
                    fail("bad size in <" + std::string(name) + "> (rows x columns: 30x100)");
                ks.resizes.push_back({ks.keys.size(), rows, cols});
                continue;
            }
            token.push_back(key_named(name));
        } else if (c == '"') {
            // The whole string is one token, so "ab"*2 types a, b, a, b.
            i++;
            for (;;) {
                if (i >= s.size())
                    fail("unclosed \"");
                char q = s[i++];
                if (q == '"')
                    break;
                if (q == '\\') {
                    if (i >= s.size())
                        fail("\\ at the end");
                    char e = s[i++];
                    switch (e) {
                    case 'n': q = '\n'; break;
                    case 't': q = '\t'; break;
                    case 'r': q = '\r'; break;
                    case '"': q = '"'; break;
                    case '\\': q = '\\'; break;
                    case 'x':
                        if (i + 1 >= s.size() || hex_digit(s[i]) < 0 || hex_digit(s[i + 1]) < 0)
                            fail("bad \\x escape");
                        q = static_cast<char>(hex_digit(s[i]) * 16 + hex_digit(s[i + 1]));
                        i += 2;
                        break;
                    default:
                        fail(std::string("unknown escape \\") + e);
                    }
                }
                // The lead byte tells how many continuation bytes should follow: 0xe2 asks for 2.
                // ASCII, stray continuation bytes and invalid leads ask for none and stay single
                // keys.
                const auto lead = static_cast<unsigned char>(q);
                const std::size_t more = lead >= 0xf0 && lead <= 0xf4   ? 3
                                         : lead >= 0xe0 && lead <= 0xef ? 2
                                         : lead >= 0xc2 && lead <= 0xdf ? 1
                                                                        : 0;
                std::string key(1, q);
                // A UTF-8 character written as itself is one key, as one key press sends it.
                if (s[i - 1] == q && more > 0 && i + more <= s.size()) {
                    // An escaped byte doesn't get here: after \xc3 the previous source character
                    // is the digit 3, not the byte itself. Thus \xHH escapes can split a character
                    // into separate keys.
                    std::string_view rest = s.substr(i, more);
                    bool whole = true;
                    for (char r : rest)
                        whole = whole && (static_cast<unsigned char>(r) & 0xc0) == 0x80;
                    if (whole) {
                        key.append(rest);
                        i += more;
                    }
                }
                token.push_back(key);
            }
        } else {
            std::size_t end = i;
            while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])))
                end++;
            fail("stray text '" + std::string(s.substr(i, end - i)) +
                 "' (typed text goes in quotes)");
        }
        // The * must touch its token, since a space before it makes it stray text. A count of 0
        // drops the token.
        int repeat = 1;
        if (i < s.size() && s[i] == '*') {
            i++;
            std::size_t start = i;
            repeat = 0;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                repeat = repeat * 10 + (s[i++] - '0');
            if (i == start)
                fail("* without a count");
        }
        for (int r = 0; r < repeat; r++)
            ks.keys.insert(ks.keys.end(), token.begin(), token.end());
    }
    return ks;
}

std::string KeyScript::bytes() const {
    std::string out;
    for (const std::string& k : keys)
        out += k;
    return out;
}

// Holds one more entry than there are keys, and entry n is the offset after n keys: sizes 3 and 1
// give 0, 3, 4. ScreenOracle::on_read uses the index as its count of keys read.
std::vector<std::size_t> KeyScript::boundaries() const {
    std::vector<std::size_t> at;
    std::size_t pos = 0;
    at.push_back(0);
    for (const std::string& k : keys) {
        pos += k.size();
        at.push_back(pos);
    }
    return at;
}

// Drops the script's marks and resizes; callers needing them must use parse_keys.
std::string key_bytes(std::string_view script) { return parse_keys(script).bytes(); }
