// The key file: what a terminal's own sequences stand for and what keys are bound to, written
// once by the user (or by pliv-keys --learn) and read at start-up. Lines, each on its own:
//   BYTES = KEY    the bytes a terminal sends (in the key tester's notation: ESC [ 1 5 ~,
//                  ^E, 0xC3, SP) stand for the VT220 key KEY (KP7, GOLD KP7, PF1, Find, F6)
//   KEY = WORDS    key KEY (as the tester names it: Ctrl-E, GOLD A, KP7, GOLD F7) is bound to
//                  the command names and "quoted text" WORDS, played back as DEFIN's are
//   set NAME VALUE a setting, as COMND's `set` takes it (set tabs 4, set hint off)
// A # outside quoted text begins a comment, to the end of the line; an empty line says
// nothing. A bad line is reported and left out; the others still count. Only a plain file
// of at most KEY_FILE_LIMIT bytes is read.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "control/messages.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"

std::vector<KeySequence> key_sequences;

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The key number named `name` as key_name gives it; 0 for none.
int named_key(const std::string& name) {
    for (int n = 1; n < NKEYS; n++)
        if (key_name(n) == name)
            return n;
    return 0;
}

// One byte in the tester's notation; -1 for none.
int named_byte(const std::string& w) {
    static const struct {
        const char* name;
        int byte;
    } names[] = {{"NUL", 0}, {"ESC", 0x1b}, {"SP", ' '}, {"DEL", 0x7f}, {"SS3", 0x8f}, {"CSI", 0x9b}};
    for (const auto& n : names)
        if (w == n.name)
            return n.byte;
    if (w.size() == 2 && w[0] == '^' && w[1] >= '@' && w[1] <= '_')
        return w[1] - '@';
    if (w.size() == 4 && w[0] == '0' && w[1] == 'x' && std::isxdigit(static_cast<unsigned char>(w[2])) &&
        std::isxdigit(static_cast<unsigned char>(w[3])))
        return static_cast<int>(std::strtol(w.c_str() + 2, nullptr, 16));
    if (w.size() == 1 && w[0] > ' ' && w[0] < 0x7f)
        return static_cast<unsigned char>(w[0]);
    return -1;
}

// The bytes the notation stands for; empty when a word is no byte.
std::string parse_bytes_notation(const std::string& text) {
    std::string bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string w = text.substr(at, end - at);
        at = end + 1;
        if (w.empty())
            continue;
        int b = named_byte(w);
        if (b < 0)
            return "";
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// The words a binding's right side stands for: command names and "quoted text"; false with
// `why` set when something else stands there.
bool parse_words(const std::string& text, std::vector<Word>& words, std::string& why) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            at++;
            continue;
        }
        if (text[at] == '"') {
            std::size_t end = text.find('"', at + 1);
            if (end == std::string::npos) {
                why = msg::kf_open_quote;
                return false;
            }
            for (std::size_t i = at + 1; i < end; i++)
                words.push_back(static_cast<Word>(char_code(static_cast<unsigned char>(text[i]))));
            at = end + 1;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string w = text.substr(at, end - at);
        at = end;
        int code = 0;
        for (int i = 0; i < NCOMMANDS; i++)
            if (w == command_name(i))
                code = COMMAND_BASE + i;
        if (!code) {
            why = message_text(msg::kf_no_command, w.c_str());
            return false;
        }
        words.push_back(static_cast<Word>(code));
    }
    return true;
}

constexpr long long KEY_FILE_LIMIT = 1 << 20;

// The line without its comment: from the first # outside quoted text on. A quote left open
// keeps the rest, so the line is then refused for it.
std::string without_comment(const std::string& raw) {
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '"')
            quoted = !quoted;
        else if (raw[i] == '#' && !quoted)
            return raw.substr(0, i);
    }
    return raw;
}

// What is wrong with the bytes of a "BYTES = KEY" line; null when nothing is. They may not
// take over a paste marker, nor be the start of a longer sequence the decoder reads as one
// key: they would be matched first and swallow its first bytes.
const char* sequence_fault(const std::string& bytes) {
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first >= 0x20 && first != 0x7f && first != 0x8f && first != 0x9b)
        return msg::kf_text_first;
    if (is_paste_marker(bytes))
        return msg::kf_paste_marker;
    if (begins_decoded_sequence(bytes))
        return msg::kf_prefix;
    return nullptr;
}

// The two sides of a "LEFT = RIGHT" line, trimmed; false when there is no " = ".
bool sides(const std::string& line, std::string& left, std::string& right) {
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos)
        return false;
    left = trim(line.substr(0, eq));
    right = trim(line.substr(eq + 3));
    return true;
}

// ---- The forms of a line, one row each in `line_forms` ---------------------------------
// Each gets the line without its comment, trimmed.

bool is_nothing(const std::string& line) { return line.empty(); }
bool say_nothing(const std::string&, std::string&) { return true; }

// set NAME VALUE: a setting, as COMND's `set` takes it.
bool is_setting(const std::string& line) {
    return line.compare(0, 3, "set") == 0 && line.size() > 3 && (line[3] == ' ' || line[3] == '\t');
}
bool take_setting(const std::string& line, std::string& why) {
    return setting_line(user_settings, line.substr(4), why);
}

// KEY = WORDS: a binding.
bool is_binding(const std::string& line) {
    std::string left, right;
    return sides(line, left, right) && named_key(left) != 0;
}
bool take_binding(const std::string& line, std::string& why) {
    std::string left, right;
    (void)sides(line, left, right);
    std::vector<Word> words;
    if (!parse_words(right, words, why))
        return false;
    if (!bind_words(named_key(left), words.data(), static_cast<int>(words.size()))) {
        why = msg::kf_no_memory;
        return false;
    }
    return true;
}

// BYTES = KEY: what a terminal's sequence stands for.
bool is_sequence(const std::string& line) {
    std::string left, right;
    return sides(line, left, right);
}
bool take_sequence(const std::string& line, std::string& why) {
    std::string left, right;
    (void)sides(line, left, right);
    const std::string bytes = parse_bytes_notation(left);
    if (bytes.empty()) {
        why = message_text(msg::kf_no_key, left.c_str());
        return false;
    }
    if (bytes.size() > 32) {
        why = msg::kf_too_long;
        return false;
    }
    if (const char* fault = sequence_fault(bytes)) {
        why = fault;
        return false;
    }
    const int key = named_key(right);
    if (key < TERMINAL_KEY) {
        why = message_text(msg::kf_no_vt220_key, right.c_str());
        return false;
    }
    key_sequences.push_back({bytes, key});
    return true;
}

// Whatever else stands on a line is not understood.
bool is_other(const std::string&) { return true; }
bool refuse_other(const std::string&, std::string& why) {
    why = msg::kf_no_equals;
    return false;
}

struct LineForm {
    bool (*is)(const std::string& line); // the line has this form
    bool (*take)(const std::string& line, std::string& why); // false with `why`: a bad line
};
// Tried in order; the first form the line has takes it. The last takes every line.
constexpr LineForm line_forms[] = {
    {is_nothing, say_nothing},     {is_setting, take_setting}, {is_binding, take_binding},
    {is_sequence, take_sequence}, {is_other, refuse_other},
};

// One line; false with `why` set when it is bad (nothing of it then counts).
bool key_file_line(const std::string& raw, std::string& why) {
    const std::string line = trim(without_comment(raw));
    for (const LineForm& form : line_forms)
        if (form.is(line))
            return form.take(line, why);
    return false; // not reached: the last form takes every line
}

} // namespace

std::string key_file_name() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/pliv/keys";
    const char* home = home_folder();
    if (home && *home)
        return std::string(home) + "/.config/pliv/keys";
    return "";
}

std::string key_file_load(const std::string& name) {
    // Opened without blocking and checked before anything is read: a FIFO, a device or a
    // folder under the name would hang the start or be read for ever.
    FileInfo info;
    bool missing = false;
    std::FILE* f = file_open_text(name.c_str(), info, missing);
    if (!f)
        return missing ? "" : message_text(msg::key_file_bad, name.c_str());
    std::string text;
    if (info.size <= KEY_FILE_LIMIT) {
        char block[4096];
        for (std::size_t n; text.size() <= static_cast<std::size_t>(KEY_FILE_LIMIT) &&
                            (n = std::fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, n);
    }
    const bool whole = info.size <= KEY_FILE_LIMIT && !std::ferror(f) &&
                       text.size() <= static_cast<std::size_t>(KEY_FILE_LIMIT);
    std::fclose(f);
    if (!whole)
        return message_text(msg::key_file_bad, name.c_str());
    std::istringstream in(text);
    std::string first_error;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        std::string why;
        if (!key_file_line(line, why) && first_error.empty())
            first_error = message_text(msg::key_file_line, name.c_str(), number, why.c_str());
    }
    return first_error;
}

void key_file_clear() { std::vector<KeySequence>().swap(key_sequences); }
