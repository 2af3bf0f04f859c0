// pliv-keys: the key tester and the key card. The tester sets the terminal up as the editor
// does, reads keys through the editor's own decoder and bindings, and prints one line per key:
// the bytes received, the key's name and what the editor would do with it. The card (--card)
// draws the keypad and lists the other keys from the default bindings, in Markdown for the
// README or in roff for the manual page; both documents hold exactly this output.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"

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

// Standard input has ended, or a caught signal has come; thrown from the input source so that
// the decoder never sees it.
struct InputEnded {};

// The bytes of the key being read, as the input source hands them to the decoder.
std::string received;

int read_input() {
    const int c = in_console_byte();
    if (c == -1)
        throw InputEnded{};
    if (c >= 0)
        received += static_cast<char>(c);
    return c;
}

// The terminal set up as the editor sets it up, from the same run settings (a line tester
// has no full screen, so it stays on the normal one), and the same signals caught: every way
// out puts the terminal back.
class ToolTerminal {
  public:
    explicit ToolTerminal(int seven) {
        RunChoices choices;
        choices.utf8_locale = locale_utf8();
        choices.seven_option = seven != 0;
        const RunSettings settings = decide_run_settings(choices);
        utf8_mode = settings.utf8;
        signals_catch();
        in_set_source(read_input);
        term_setup(settings.seven_bit_controls ? 1 : 0, settings.alternate_screen);
        seven_bit_keys = settings.seven_bit_keys ? 1 : 0;
    }
    ToolTerminal(const ToolTerminal&) = delete;
    ToolTerminal& operator=(const ToolTerminal&) = delete;
    // The reset string, the console mode back; the status to end with (128 + the signal
    // after one came).
    int end(int status) {
        if (ended_)
            return status;
        ended_ = true;
        const int sig = signal_caught();
        term_reset();
        out_flush_at_once();
        console_restore(sig != 0); // after a signal the terminal may have stopped reading
        in_set_source(nullptr);
        signals_release();
        if (sig) {
            std::fprintf(stderr, "pliv-keys: %s came\n", signal_name(sig));
            return 128 + sig;
        }
        return status;
    }
    ~ToolTerminal() { end(0); }

  private:
    ConsoleMode console_;
    bool ended_ = false;
};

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

// The end key, Ctrl-D, however the terminal sends it (its byte, or a keyboard protocol
// report that decodes to it).
bool is_end_key(int code) { return received == "\x04" || code == 4 || code == KEY_BASE + 4; }

int test_keys(int seven) {
    ToolTerminal terminal(seven);
    // The keys as the editor takes them: with the user's key file.
    const std::string bad = key_file_load(key_file_name());
    if (!bad.empty())
        out_str((bad + "\n").c_str());
    out_str("pliv-keys: press keys to see what pliv does with them; Ctrl-D twice ends.\n");
    out_str(key_line("bytes", "key", "pliv does").c_str());
    bool previous_end = false;
    bool gold = false;
    int status = 0;
    try {
        for (;;) {
            received.clear();
            if (signal_caught())
                throw InputEnded{};
            int code = decode_report(gold ? 1 : 0);
            if (code == KEY_NOTHING) {
                // A modifier key alone or a release: nothing happens, a pending GOLD stays.
                out_str(key_line(show(received), "no key",
                                 "ignored: a modifier alone or a release")
                            .c_str());
                continue;
            }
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
            const bool end_key = !received.empty() && is_end_key(code);
            const bool end = end_key && previous_end;
            if (end_key)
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
            previous_end = end_key;
        }
    } catch (const InputEnded&) {
        if (!received.empty()) {
            out_str(pad(show(received), BYTES_WIDTH).c_str());
            out_str("input ended inside a key sequence\n");
        }
        if (!signal_caught())
            out_str("pliv-keys: end of input\n");
    } catch (...) {
        // Out of memory in a string: the terminal is put back all the same.
        status = 1;
    }
    return terminal.end(status);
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

// A byte that ends a control sequence, and one that lies inside it.
bool final_byte(int c) { return c >= 0x40 && c <= 0x7e; }
bool inside_sequence(int c) { return c >= 0x20 && c <= 0x3f; }

// The bytes of one report from the terminal, read by their form rather than by their timing
// (two keys pressed quickly are two reports): a control sequence whole (ESC [ or CSI, or
// ESC O or SS3, then parameters and a final byte), ESC and one other byte, a UTF-8 character
// in UTF-8 mode, else one byte. ESC alone is the Escape key when nothing follows it within a
// tenth of a second. A byte that cannot continue the report is kept for the next one.
std::string held;

int next_input() {
    if (!held.empty()) {
        const int c = static_cast<unsigned char>(held[0]);
        held.erase(0, 1);
        return c;
    }
    const int c = in_byte();
    received.clear(); // the tester's record of a key's bytes is not needed here
    if (c < 0)
        throw InputEnded{};
    return c;
}

bool input_within(int ms) { return !held.empty() || in_arrives_within(ms); }

std::string one_report() {
    std::string r;
    int c = next_input();
    r += static_cast<char>(c);
    bool sequence = false;
    if (c == 0x1b) {
        if (!input_within(100))
            return r; // Escape alone
        c = next_input();
        if (c == 0x1b) {
            held += static_cast<char>(c); // the next report's first byte
            return r;
        }
        r += static_cast<char>(c);
        sequence = c == '[' || c == 'O';
        if (!sequence)
            return r; // ESC and a byte: Alt with a key
    } else if ((c == 0x9b || c == 0x8f) && !seven_bit_keys) {
        sequence = true;
    } else if (utf8_mode && c >= 0xc2 && c <= 0xf4) {
        const int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
        for (int i = 0; i < more && input_within(100); i++) {
            c = next_input();
            if ((c & 0xc0) != 0x80) {
                held += static_cast<char>(c);
                break;
            }
            r += static_cast<char>(c);
        }
        return r;
    }
    while (sequence) {
        c = next_input();
        if (inside_sequence(c)) {
            r += static_cast<char>(c);
        } else if (final_byte(c)) {
            r += static_cast<char>(c);
            break;
        } else {
            held += static_cast<char>(c); // the sequence broke off: what came so far is a key
            break;
        }
    }
    return r;
}

// One key press: reports that are no key press (a modifier key alone, a release) are passed
// over.
std::string key_press() {
    for (;;) {
        std::string r = one_report();
        if (!no_key_report(r))
            return r;
    }
}

bool is_escape(const std::string& press) {
    return press == "\x1b" || press == "\x1b[27u" || press == "\x1b[27;1u";
}

bool is_return(const std::string& press) {
    return press == "\r" || press == "\x1b[13u" || press == "\x1b[13;1u";
}

// The letter a press types, as a plain byte or as the keyboard protocol's report (the key's
// number first, its text last); 0 for anything else.
int typed_letter(const std::string& press) {
    if (press.size() == 1)
        return static_cast<unsigned char>(press[0]);
    if (press.size() < 4 || press.compare(0, 2, "\x1b[") != 0 || press.back() != 'u')
        return 0;
    long n = 0;
    std::size_t i = 2;
    for (; i < press.size() && press[i] >= '0' && press[i] <= '9'; i++)
        n = n * 10 + (press[i] - '0');
    const std::size_t last = press.rfind(';');
    if (last != std::string::npos && last > i && press.find(';', i + 1) != last) {
        // CSI key ; modifiers ; text u: the text typed
        long t = 0;
        for (std::size_t j = last + 1; j + 1 < press.size() && press[j] >= '0' && press[j] <= '9'; j++)
            t = t * 10 + (press[j] - '0');
        return t > 0 && t < 128 ? static_cast<int>(t) : 0;
    }
    return n > 0 && n < 128 ? static_cast<int>(n) : 0;
}

bool answer_yes() {
    const int c = typed_letter(key_press());
    out_str("\n");
    return c == 'y' || c == 'Y';
}

// The file's text: the head and the lines learnt.
bool write_key_file(const std::string& name, const std::string& lines) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
    std::ofstream out(name, std::ios::trunc);
    out << "# pliv key file written by pliv-keys --learn: what this terminal sends for each\n"
           "# VT220 key. Lines \"BYTES = KEY\"; see the manual for bindings.\n"
        << lines;
    out.close();
    return static_cast<bool>(out);
}

// Ask for each VT220 key in turn and write the key file from the answers.
int learn_keys(int seven) {
    const std::string name = key_file_name();
    if (name.empty()) {
        std::fputs("pliv-keys: no home folder, so no place for the key file\n", stderr);
        return 1;
    }
    ToolTerminal terminal(seven);
    const int questions = NTERMINAL_KEYS - 1;
    std::string lines;
    int learnt = 0;
    // Whether the file may be written: not when it exists and the user did not say yes, nor
    // after Escape twice and no, nor after a signal.
    bool write = !file_name_taken(name.c_str());
    try {
        if (!write) {
            out_str((name + " exists: replace it? (y/n) ").c_str());
            if (!answer_yes()) {
                out_str("pliv-keys: the key file is left as it was\n");
                return terminal.end(1);
            }
            write = true;
        }
        out_str(("pliv-keys --learn: " + std::to_string(questions) +
                 " keys, one press each. Return skips a key; Escape twice stops.\n")
                    .c_str());
            bool stopped = false;
        for (int i = 1; i <= questions && !stopped; i++) {
            out_str((std::to_string(i) + " of " + std::to_string(questions) +
                     ": press the key you want as " + long_name(terminal_keys[i].name) +
                     ", or Return to skip: ")
                        .c_str());
            std::string bytes = key_press();
            if (is_escape(bytes)) {
                out_str("(Escape: once more stops) ");
                bytes = key_press();
                stopped = is_escape(bytes);
                if (stopped) {
                    out_str("\n");
                    break;
                }
            }
            const unsigned char first = static_cast<unsigned char>(bytes[0]);
            std::string said;
            if (is_return(bytes))
                said = "skipped";
            else if (first >= 0x20 && first != 0x7f &&
                     !((first == 0x8f || first == 0x9b) && !seven_bit_keys))
                said = "that key types text: skipped";
            else if (bytes.size() > 32)
                said = "too long: skipped";
            else {
                said = show(bytes);
                lines += said + " = " + terminal_keys[i].name + "\n";
                learnt++;
            }
            out_str((said + "\n").c_str());
        }
        if (stopped) {
            out_str(("stopped: write the " + std::to_string(learnt) + " key" +
                     (learnt == 1 ? "" : "s") + " learnt so far to " + name + "? (y/n) ")
                        .c_str());
            write = answer_yes();
        }
    } catch (const InputEnded&) {
        // The end of input: what was learnt so far is written. After a signal nothing is.
        out_str("\n");
    }
    const bool by_signal = signal_caught() != 0;
    const int status = terminal.end(0);
    if (by_signal)
        return status;
    if (!write) {
        std::printf("pliv-keys: the key file is left as it was\n");
        return 1;
    }
    if (!write_key_file(name, lines)) {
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
