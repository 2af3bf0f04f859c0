// pliv-keys: the key tester and the key card. The tester sets the terminal up as the editor
// does, reads keys through the editor's own decoder and bindings, and prints one line per key:
// the bytes received, the key's name and what the editor would do with it. The card (--card)
// draws the keypad and lists the other keys from the default bindings, in Markdown for the
// README or in roff for the manual page; both documents hold exactly this output.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

namespace {

// ---- Defaults ----------------------------------------------------------------------------

// The command name key number n is bound to by default; null when it is unbound.
const char* default_command(int n) {
    for (const DefaultBinding& b : default_bindings)
        if (b.key == n)
            return command_name(b.command - COMMAND_BASE);
    return nullptr;
}

int key_number(int terminal, bool gold) {
    return TERMINAL_KEY + 2 * terminal + (gold ? 1 : 0);
}

// What the card shows for a key: its default command, "-" when it has none.
std::string default_meaning(int key) {
    const char* name = default_command(key);
    return name ? name : "-";
}

// ---- The key tables ----------------------------------------------------------------------

struct Table {
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> rows;
};

// The terminal keys off the keypad that have a binding, and the names of those that have none.
Table other_keys(std::string& unbound) {
    Table t{{"Key", "Command", "After GOLD"}, {}};
    for (int i = 0; i < NTERMINAL_KEYS; i++) {
        if (on_keypad(terminal_keys[i].name))
            continue;
        const char* cmd = default_command(key_number(i, false));
        const char* gold = default_command(key_number(i, true));
        if (!cmd && !gold) {
            unbound += unbound.empty() ? "" : ", ";
            unbound += terminal_keys[i].name;
            continue;
        }
        t.rows.push_back({terminal_keys[i].name, cmd ? cmd : "-", gold ? gold : "-"});
    }
    return t;
}

// The bound keys among key numbers first .. last, one row each.
Table bound_keys(int first, int last) {
    Table t{{"Key", "Command"}, {}};
    for (int n = first; n <= last; n++)
        if (const char* cmd = default_command(n))
            t.rows.push_back({key_name(n), cmd});
    return t;
}

// ---- Output formats ----------------------------------------------------------------------

void print_markdown_table(const Table& t) {
    auto row = [](const std::vector<std::string>& cells) {
        std::string s = "|";
        for (const std::string& c : cells)
            s += " " + c + " |";
        std::printf("%s\n", s.c_str());
    };
    row(t.head);
    std::string rule = "|";
    for (std::size_t i = 0; i < t.head.size(); i++)
        rule += "---|";
    std::printf("%s\n", rule.c_str());
    for (const auto& r : t.rows)
        row(r);
}

// Text for a roff line: the minus and the backslash must be escaped to print as themselves.
std::string roff(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '-')
            out += "\\-";
        else if (ch == '\\')
            out += "\\e";
        else
            out += ch;
    }
    return out;
}

void print_roff_table(const Table& t) {
    std::printf(".TS\n");
    for (std::size_t i = 0; i < t.head.size(); i++)
        std::printf("%sl", i ? " " : "");
    std::printf(".\n");
    auto row = [](const std::vector<std::string>& cells) {
        std::string s;
        for (std::size_t i = 0; i < cells.size(); i++) {
            if (i)
                s += '\t';
            s += roff(cells[i]);
        }
        std::printf("%s\n", s.c_str());
    };
    row(t.head);
    std::printf("_\n");
    for (const auto& r : t.rows)
        row(r);
    std::printf(".TE\n");
}

constexpr const char* card_legend =
    "Each key shows its name, its command, and below that its command after GOLD.";

void card_markdown() {
    std::printf("```\n");
    for (const std::string& line : keypad_card(CardBox::unicode, default_meaning))
        std::printf("%s\n", line.c_str());
    std::printf("```\n\n%s\n\n", card_legend);
    std::string unbound;
    std::printf("Editing keypad, cursor and function keys:\n\n");
    print_markdown_table(other_keys(unbound));
    std::printf("\nUnbound, so ignored: %s.\n\n", unbound.c_str());
    std::printf("Control keys (other control characters are inserted as text):\n\n");
    print_markdown_table(bound_keys(1, GOLD_LETTER_KEY - 1));
    std::printf("\nGOLD letters (GOLD, then the letter in either case):\n\n");
    print_markdown_table(bound_keys(GOLD_LETTER_KEY, TERMINAL_KEY - 1));
}

void card_roff() {
    std::printf(".SS Keypad\n.PP\n.nf\n");
    for (const std::string& line : keypad_card(CardBox::ascii, default_meaning))
        std::printf("%s\n", roff(line).c_str());
    std::printf(".fi\n.PP\n%s\n", card_legend);
    std::string unbound;
    std::printf(".SS Editing keypad, cursor and function keys\n");
    print_roff_table(other_keys(unbound));
    std::printf(".PP\nUnbound, so ignored: %s.\n", roff(unbound).c_str());
    std::printf(".SS Control keys\nOther control characters are inserted as text.\n");
    print_roff_table(bound_keys(1, GOLD_LETTER_KEY - 1));
    std::printf(".SS GOLD letters\nGOLD, then the letter in either case.\n");
    print_roff_table(bound_keys(GOLD_LETTER_KEY, TERMINAL_KEY - 1));
}

// ---- The tester --------------------------------------------------------------------------

// Standard input has ended; thrown from the input source so that the decoder never sees it.
struct InputEnded {};

// The bytes of the key being read, as the input source hands them to the decoder.
std::string received;

int read_input() {
    int c = std::getchar();
    if (c == EOF)
        throw InputEnded{};
    received += static_cast<char>(c);
    return c;
}

// Bytes written readably: ESC O w, CSI A, ^H, DEL, SP, 0xC3 0xA9.
std::string show(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        char buf[8];
        if (b == 0x00)
            out += "NUL";
        else if (b == 0x1b)
            out += "ESC";
        else if (b < 0x20)
            out += {'^', static_cast<char>('@' + b)};
        else if (b == ' ')
            out += "SP";
        else if (b == 0x7f)
            out += "DEL";
        else if (b == 0x8f)
            out += "SS3";
        else if (b == 0x9b)
            out += "CSI";
        else if (b >= 0x80) {
            std::snprintf(buf, sizeof buf, "0x%02X", b);
            out += buf;
        } else
            out += static_cast<char>(b);
    }
    return out;
}

bool is_gold_variant(int code) {
    int n = code - KEY_BASE;
    if (n >= GOLD_LETTER_KEY && n < TERMINAL_KEY)
        return true;
    return n >= TERMINAL_KEY && n < NKEYS && (n - TERMINAL_KEY) % 2 == 1;
}

// What the editor does with key code `code` (as decode_key gave it), given its bindings.
std::string action(int code) {
    if (code == 0)
        return "ignored (NUL)";
    if (code == KEY_UNKNOWN)
        return "ignored: nothing is typed";
    if (code == KEY_PASTE) {
        std::size_t lines = 1;
        for (char c : pasted_text)
            lines += c == '\n';
        return "inserts the pasted text as it is: " + std::to_string(pasted_text.size()) +
               " bytes, " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
    }
    if (code > KEY_BASE) {
        const Word* s = key_bindings[code - KEY_BASE];
        if (!s || s[0] == 0)
            return "unbound: ignored";
        if (s[0] == GOLD)
            return "GOLD: the next key gives its GOLD command";
        std::string out;
        for (; *s; s++) {
            out += out.empty() ? "" : " ";
            if (*s >= COMMAND_BASE && *s < COMMAND_BASE + NCOMMANDS)
                out += command_name(*s - COMMAND_BASE);
            else
                out += key_code_name(*s);
        }
        return out;
    }
    int ch = code_char(code);
    if (ch == '\t')
        return "inserts a tab (shown as spaces up to the next multiple of 8 columns)";
    if (ch > 0 && ch < 32)
        return "inserts " + key_code_name(code) + " (shown as " + char_name(ch) + ")";
    if (ch == ' ')
        return "inserts a space";
    if (ch > 0 && ch < 127)
        return std::string("inserts ") + static_cast<char>(ch);
    if (ch >= 127) {
        // The text keeps the byte; the screen shows it as it shows such a byte in a file.
        int low = ch & 0x7f;
        std::string shown = char_name(low) ? char_name(low) : std::string(1, static_cast<char>(low));
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(ch));
        return std::string("inserts byte ") + hex + " (shown as " + shown + ": low 7 bits)";
    }
    return "ignored";
}

std::string pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s + "  " : s + std::string(width - s.size(), ' ');
}

constexpr std::size_t BYTES_WIDTH = 20;
constexpr std::size_t KEY_WIDTH = 14;
constexpr std::size_t LINE_WIDTH = 80;

// One key's line: its bytes, its name and what pliv does, the last cut at blanks into lines
// that stay within LINE_WIDTH columns, continued under the third column.
std::string key_line(const std::string& bytes, const std::string& name, const std::string& what) {
    std::string out = pad(bytes, BYTES_WIDTH) + pad(name, KEY_WIDTH);
    std::size_t column = out.size();
    const std::size_t indent = BYTES_WIDTH + KEY_WIDTH;
    std::size_t at = 0;
    bool first = true;
    while (at < what.size()) {
        std::size_t room = LINE_WIDTH > column ? LINE_WIDTH - column : 1;
        std::size_t end = what.size();
        if (end - at > room) {
            std::size_t blank = what.rfind(' ', at + room);
            end = blank != std::string::npos && blank > at ? blank : at + room;
        }
        if (!first)
            out += "\n" + std::string(indent, ' ');
        out += what.substr(at, end - at);
        first = false;
        column = indent;
        at = end;
        while (at < what.size() && what[at] == ' ')
            at++;
    }
    return out + "\n";
}

// The end key: Ctrl-D twice in a row.
const std::string end_key = "\x04";

int test_keys(int seven) {
    ConsoleMode console;
    in_set_source(read_input);
    term_setup(seven);
    seven_bit_keys = seven;
    // The keys as the editor takes them: with the user's key file.
    const std::string bad = key_file_load(key_file_name());
    if (!bad.empty())
        out_str((bad + "\n").c_str());
    out_str("pliv-keys: press keys to see what pliv does with them; Ctrl-D twice ends.\n");
    out_str(key_line("bytes", "key", "pliv does").c_str());
    std::string previous;
    bool gold = false;
    int status = 0;
    try {
        for (;;) {
            received.clear();
            int code = decode_key(gold ? 1 : 0);
            std::string what = action(code);
            bool whole =
                code >= KEY_BASE + TERMINAL_KEY || code == KEY_UNKNOWN || key_from_sequence;
            if (!whole && received.size() > 1)
                what += " (" + show(received.substr(0, received.size() - 1)) +
                        " began no key and is dropped)";
            if (gold && (code == 0 || code == KEY_UNKNOWN))
                what += " (and so is the GOLD before it)";
            else if (gold && !is_gold_variant(code))
                what += " (GOLD has no meaning here and is dropped)";
            // The same rule as read_key: a key bound to GOLD makes the next key its GOLD
            // variant, anything else (NUL too) ends a pending GOLD.
            const Word* s = code > KEY_BASE ? key_bindings[code - KEY_BASE] : nullptr;
            gold = s && s[0] == GOLD;
            bool end = received == end_key && previous == end_key;
            if (received == end_key)
                what += end ? " (ends pliv-keys)" : " (press Ctrl-D again to end)";
            std::string name = code == 0 ? "NUL" : key_code_name(code);
            // A paste's bytes are its text: only its two ends are shown. A key that types
            // several bytes gives the later ones without bytes of their own.
            std::string bytes = code == KEY_PASTE    ? "ESC [ 2 0 0 ~ ... ESC [ 2 0 1 ~"
                                : received.empty() ? "(same key)"
                                                   : show(received);
            out_str(key_line(bytes, name, what).c_str());
            if (end)
                break;
            previous = received;
        }
    } catch (const InputEnded&) {
        if (!received.empty()) {
            out_str(pad(show(received), BYTES_WIDTH).c_str());
            out_str("input ended inside a key sequence\n");
        }
        out_str("pliv-keys: end of input\n");
    } catch (...) {
        // Out of memory in a string: the terminal is put back all the same.
        status = 1;
    }
    term_reset();
    out_flush();
    in_set_source(nullptr);
    return status;
}

// ---- Learning the keys ---------------------------------------------------------------------

// The key as a question names it: "keypad 7", "keypad minus", "PF1", "Find".
std::string long_name(const char* name) {
    static const struct {
        const char* name;
        const char* said;
    } said[] = {{"KP-", "keypad minus"}, {"KP,", "keypad comma"}, {"KP.", "keypad period"},
                {"Enter", "keypad Enter"}};
    for (const auto& s : said)
        if (std::strcmp(s.name, name) == 0)
            return s.said;
    if (std::strncmp(name, "KP", 2) == 0)
        return std::string("keypad ") + (name + 2);
    return name;
}

// The bytes of one key press: the first waited for, then whatever follows it within a tenth
// of a second. Empty at the end of input.
std::string key_press() {
    std::string bytes;
    unsigned char c;
    if (::read(0, &c, 1) != 1)
        return bytes;
    bytes += static_cast<char>(c);
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0 || ::read(0, &c, 1) != 1)
            return bytes;
        bytes += static_cast<char>(c);
    }
}

// Ask for each VT220 key in turn and write the key file from the answers.
int learn_keys(int seven) {
    const std::string name = key_file_name();
    if (name.empty()) {
        std::fputs("pliv-keys: no home folder, so no place for the key file\n", stderr);
        return 1;
    }
    ConsoleMode console;
    term_setup(seven);
    seven_bit_keys = seven;
    std::string lines;
    bool ended = false;
    if (file_name_taken(name.c_str())) {
        out_str((name + " exists: replace it? (y/n) ").c_str());
        out_flush();
        const std::string answer = key_press();
        ended = answer.empty();
        out_str("\n");
        if (answer != "y" && answer != "Y") {
            term_reset();
            out_str("pliv-keys: the key file is left as it was\n");
            out_flush();
            return 1;
        }
    }
    for (int i = 1; i < NTERMINAL_KEYS && !ended; i++) {
        out_str(("press the key you want as " + long_name(terminal_keys[i].name) +
                 ", or Return to skip: ")
                    .c_str());
        out_flush();
        const std::string bytes = key_press();
        ended = bytes.empty();
        const unsigned char first = ended ? 0 : static_cast<unsigned char>(bytes[0]);
        std::string said;
        if (ended || bytes == "\r" || bytes == "\x1b[13u")
            said = "skipped";
        else if (first >= 0x20 && first != 0x7f && first != 0x8f && first != 0x9b)
            said = "that key types text: skipped";
        else if (bytes.size() > 32)
            said = "too long: skipped";
        else {
            said = show(bytes);
            lines += said + " = " + terminal_keys[i].name + "\n";
        }
        out_str((said + "\n").c_str());
    }
    term_reset();
    out_flush();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
    std::ofstream out(name, std::ios::trunc);
    out << "# pliv key file written by pliv-keys --learn: what this terminal sends for each\n"
           "# VT220 key. Lines \"BYTES = KEY\"; see the manual for bindings.\n"
        << lines;
    out.close();
    if (!out) {
        std::fprintf(stderr, "pliv-keys: %s could not be written\n", name.c_str());
        return 1;
    }
    std::printf("pliv-keys: %s written\n", name.c_str());
    return 0;
}

constexpr const char* usage =
    "Usage: pliv-keys [-7] [--learn] | pliv-keys --card markdown|roff\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--card") == 0) {
        if (std::strcmp(argv[2], "markdown") == 0) {
            card_markdown();
            return 0;
        }
        if (std::strcmp(argv[2], "roff") == 0) {
            card_roff();
            return 0;
        }
    }
    int seven = 0;
    bool learn = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-7") == 0) {
            seven = 1;
        } else if (std::strcmp(argv[i], "--learn") == 0) {
            learn = true;
        } else {
            std::fputs(usage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 1;
        }
    }
    return learn ? learn_keys(seven) : test_keys(seven);
}
