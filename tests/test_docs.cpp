// The user's documents: the key card in README.md and doc/pliv.1 is exactly what the key
// tester makes from the default bindings, the manual page renders without a warning, the
// commands the documents show are accepted by the built editor, and the install target
// puts the programs and the manual page where they belong.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// A path from the test environment, or the one the build compiled in.
std::string env(const char* name) {
    const char* p = std::getenv(name);
    if (p && *p)
        return p;
#ifdef PLIV_SOURCE_DIR_BUILT
    if (std::string(name) == "PLIV_SOURCE_DIR")
        return PLIV_SOURCE_DIR_BUILT;
#endif
#ifdef PLIV_KEYS_BINARY_BUILT
    if (std::string(name) == "PLIV_KEYS_BINARY")
        return PLIV_KEYS_BINARY_BUILT;
#endif
    return "";
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string sq(const std::string& s) {
    return "'" + s + "'";
}

#define REQUIRE_ENV(name)                                                                          \
    do {                                                                                           \
        if (env(name).empty())                                                                     \
            GTEST_SKIP() << name " is not set";                                                    \
    } while (0)

bool have(const char* program) {
    return run_command(std::string("command -v ") + program + " 2>&1").status == 0;
}

// The text between the line holding `begin` and the line starting with `end`.
std::string between_markers(const std::string& text, const std::string& begin,
                            const std::string& end) {
    std::size_t b = text.find(begin);
    if (b == std::string::npos)
        return "<no begin marker>";
    b = text.find('\n', b);
    if (b == std::string::npos)
        return "<no line after the begin marker>";
    std::size_t e = text.find("\n" + end, b);
    if (e == std::string::npos)
        return "<no end marker>";
    return text.substr(b + 1, e - b);
}

struct Document {
    const char* file;
    const char* format;
    const char* begin;
    const char* end;
};
const Document documents[] = {
    {"README.md", "markdown", "<!-- BEGIN KEY CARD", "<!-- END KEY CARD"},
    {"doc/pliv.1", "roff", ".\\\" BEGIN KEY CARD", ".\\\" END KEY CARD"},
};

TEST(Docs, KeyCardIsWhatTheBindingsGive) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    REQUIRE_ENV("PLIV_KEYS_BINARY");
    for (const Document& d : documents) {
        SCOPED_TRACE(d.file);
        CommandRun card = run_command(sq(env("PLIV_KEYS_BINARY")) + " --card " + d.format);
        ASSERT_EQ(card.status, 0);
        std::string text = read_file(env("PLIV_SOURCE_DIR") + "/" + d.file);
        EXPECT_EQ(between_markers(text, d.begin, d.end), card.out)
            << d.file << " disagrees with the bindings: run "
            << "`cmake --build build --target update-docs`";
    }
}

// ---- The PC keyboard table ----------------------------------------------------------------

struct PcKey {
    std::string pc, sends, vt220, does;
    bool operator==(const PcKey&) const = default;
};

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The rows of the table between the markers: Markdown cells between bars, or roff cells
// between tabs (with "\-" for the minus).
std::vector<PcKey> pc_keys(const std::string& table, char separator) {
    std::vector<PcKey> rows;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        for (std::size_t p; (p = line.find("\\-")) != std::string::npos;)
            line.erase(p, 1);
        if (separator == '|') {
            if (line.rfind("| ", 0) != 0)
                continue;
            line = line.substr(1);
        }
        std::vector<std::string> cells;
        std::istringstream cs(line);
        for (std::string c; std::getline(cs, c, separator);)
            cells.push_back(trimmed(c));
        if (cells.size() != 4 || cells[0] == "PC key")
            continue;
        rows.push_back({cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

// Key bytes from the tester's notation: "ESC [ 1 ~", "^P".
std::string key_bytes_of(const std::string& notation) {
    std::istringstream in(notation);
    std::string bytes;
    for (std::string w; in >> w;) {
        if (w == "ESC")
            bytes += '\x1b';
        else if (w.size() == 2 && w[0] == '^')
            bytes += static_cast<char>(w[1] & 0x1f);
        else
            bytes += w;
    }
    return bytes;
}

// README and manual list the same PC keys, and each does there what the key tester says:
// the VT220 key it names and its command, or (for keys it does not know) nothing at all.
// Three tables: the keys of xterm's VT220 keyboard, those of a terminal with the keyboard
// protocol, and those the shipped key file for a keyboard without a keypad gives (the
// tester then reads that file).
TEST(Docs, PcKeyboardTableIsWhatTheKeyTesterShows) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    REQUIRE_ENV("PLIV_KEYS_BINARY");
    std::string readme = read_file(env("PLIV_SOURCE_DIR") + "/README.md");
    std::string manual = read_file(env("PLIV_SOURCE_DIR") + "/doc/pliv.1");
    for (const char* table : {"PC KEYBOARD", "PROTOCOL KEYBOARD", "LAPTOP KEYBOARD"}) {
        SCOPED_TRACE(table);
        const std::string name = table;
        TempDir config;
        std::string with_config;
        if (name == "LAPTOP KEYBOARD") {
            ASSERT_EQ(mkdir(config.file("pliv").c_str(), 0700), 0);
            config.write("pliv/keys", read_file(env("PLIV_SOURCE_DIR") + "/doc/laptop.keys"));
            with_config = "XDG_CONFIG_HOME=" + sq(config.path()) + " ";
        }
        std::vector<PcKey> rows = pc_keys(
            between_markers(readme, "<!-- BEGIN " + name, "<!-- END " + name), '|');
        ASSERT_GE(rows.size(), 10u);
        EXPECT_EQ(pc_keys(between_markers(manual, ".\\\" BEGIN " + name, ".\\\" END " + name),
                          '\t'),
                  rows);
        TempDir dir;
        for (const PcKey& k : rows) {
            SCOPED_TRACE(k.pc);
            dir.write("in", key_bytes_of(k.sends) + "\x04\x04");
            CommandRun r = run_command(with_config + sq(env("PLIV_KEYS_BINARY")) + " -7 <" +
                                       sq(dir.file("in")));
            ASSERT_EQ(r.status, 0);
            // The lines after the heading, up to the end key; continuation lines left out.
            std::vector<std::string> lines;
            std::size_t at = r.out.find("pliv does\r\n");
            ASSERT_NE(at, std::string::npos) << r.out;
            std::istringstream in(r.out.substr(at + 11));
            for (std::string l; std::getline(in, l) && l.rfind("^D", 0) != 0;)
                if (!l.empty() && l[0] != ' ')
                    lines.push_back(l.substr(0, l.size() - 1)); // without the CR
            ASSERT_EQ(lines.size(), 1u);
            // The columns as the tester pads them: 20 and 14 wide, or two blanks after a
            // text that fills its column.
            auto after = [](std::size_t length, std::size_t width) {
                return length >= width ? length + 2 : width;
            };
            const std::size_t key_at = after(k.sends.size(), 20);
            const std::string& l = lines[0];
            EXPECT_EQ(trimmed(l.substr(0, key_at)), k.sends);
            const std::string key = l.substr(key_at, l.find("  ", key_at) - key_at);
            const std::size_t does_at = key_at + after(key.size(), 14);
            const std::string does = l.size() > does_at ? l.substr(does_at) : "";
            if (k.vt220 == "no key") {
                // A modifier key alone is no key press at all: not even a pending GOLD ends.
                EXPECT_EQ(key, "no key");
                EXPECT_EQ(does.rfind("ignored: a modifier alone", 0), 0u) << l;
                EXPECT_EQ(k.does, "nothing");
            } else if (k.vt220 != "none") {
                EXPECT_EQ(key, k.vt220);
                EXPECT_EQ(does.rfind(k.does, 0), 0u) << l;
            } else {
                // A key the editor does not know is one key that types nothing.
                EXPECT_EQ(key, "unknown key");
                EXPECT_EQ(does, "ignored: nothing is typed");
                EXPECT_EQ(k.does, "nothing");
            }
        }
    }
}

// ---- The messages ------------------------------------------------------------------------

// Backslash escapes of a C++ string literal or of roff (\- is a minus, \& nothing), runs of
// blanks and line ends folded into one blank, blanks at the ends dropped.
std::string folded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            c = text[++i];
            if (c == '&') // roff's zero-width mark
                continue;
            if (c == '(' && text.compare(i + 1, 2, "dq") == 0) { // roff's double quote
                i += 2;
                c = '"';
            }
            if (c == 'n' || c == 't')
                c = ' ';
            else if (c == 'e')
                c = '\\';
        }
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The fixed texts of control/messages.h by name, and each cut into its pieces between the
// printf fields.
struct FixedText {
    std::string name, text;
    std::vector<std::string> pieces;
};
std::vector<FixedText> fixed_texts(const std::string& header) {
    std::vector<FixedText> out;
    const std::regex entry(R"re(inline constexpr char (\w+)\[\] = "((?:[^"\\]|\\.)*)";)re");
    const std::regex field(R"(%[-0-9.]*[sd])");
    for (std::sregex_iterator m(header.begin(), header.end(), entry), end; m != end; ++m) {
        FixedText t{(*m)[1], (*m)[2], {}};
        for (std::sregex_token_iterator p(t.text.begin(), t.text.end(), field, -1), e; p != e;
             ++p)
            if (std::string piece = folded(*p); !piece.empty())
                t.pieces.push_back(piece);
        out.push_back(t);
    }
    return out;
}

// One line of roff: its macro (".BI") or "" for text, and its words ("quoted" ones whole).
std::pair<std::string, std::vector<std::string>> roff_words(const std::string& line) {
    std::string macro;
    std::size_t i = 0;
    if (!line.empty() && line[0] == '.') {
        i = line.find(' ');
        macro = line.substr(0, i);
        i = i == std::string::npos ? line.size() : i + 1;
    }
    std::vector<std::string> words;
    while (i < line.size()) {
        if (line[i] == ' ') {
            i++;
        } else if (line[i] == '"') {
            std::size_t e = line.find('"', i + 1);
            words.push_back(line.substr(i + 1, e - i - 1));
            i = e == std::string::npos ? line.size() : e + 1;
        } else {
            std::size_t e = std::min(line.find(' ', i), line.size());
            words.push_back(line.substr(i, e - i));
            i = e;
        }
    }
    return {macro, words};
}

// The MESSAGES section of the manual as read, and the fixed pieces of every message it lists
// (the lines after .TP and .TQ: words in italics are fields).
struct ManualMessages {
    std::string text;
    std::vector<std::string> pieces;
};
ManualMessages manual_messages(const std::string& page) {
    ManualMessages m;
    std::istringstream in(between_markers(page, ".SH MESSAGES", ".SH "));
    bool tag = false;
    for (std::string line; std::getline(in, line);) {
        auto [macro, words] = roff_words(line);
        if (macro == ".TP" || macro == ".TQ" || macro == ".PP") {
            tag = macro != ".PP";
            continue;
        }
        // .BI, .IB, .IR, ...: the words alternate between the two fonts, joined; .B and .I
        // set all of them in one font, with blanks between.
        const bool alternate = macro.size() == 3;
        std::string shown;
        for (std::size_t w = 0; w < words.size(); w++) {
            shown += (w > 0 && !alternate ? " " : "") + words[w];
            if (tag && alternate && macro[1 + w % 2] != 'I' && !folded(words[w]).empty())
                m.pieces.push_back(folded(words[w]));
        }
        if (tag && (macro == ".B" || macro == ".R") && !folded(shown).empty())
            m.pieces.push_back(folded(shown));
        m.text += " " + shown;
        tag = false;
    }
    m.text = folded(m.text);
    return m;
}

// Every message, prompt and question of control/messages.h stands in the manual's MESSAGES
// section, its fields in italics, and the section lists no message the header does not hold.
TEST(Docs, ManualListsEveryMessage) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    const std::vector<FixedText> texts =
        fixed_texts(read_file(env("PLIV_SOURCE_DIR") + "/control/messages.h"));
    ASSERT_FALSE(texts.empty()) << "no fixed texts found in control/messages.h";
    const ManualMessages manual =
        manual_messages(read_file(env("PLIV_SOURCE_DIR") + "/doc/pliv.1"));
    for (const FixedText& t : texts)
        for (const std::string& piece : t.pieces)
            EXPECT_NE(manual.text.find(piece), std::string::npos)
                << "msg::" << t.name << ": \"" << piece << "\" is not under MESSAGES";
    for (const std::string& piece : manual.pieces) {
        bool held = false;
        for (const FixedText& t : texts)
            held = held || folded(t.text).find(piece) != std::string::npos;
        EXPECT_TRUE(held) << "MESSAGES lists \"" << piece << "\", which control/messages.h lacks";
    }
}

TEST(Docs, ManualPageRendersWithoutWarnings) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    if (!have("groff"))
        GTEST_SKIP() << "groff is not installed";
    std::string page = sq(env("PLIV_SOURCE_DIR") + "/doc/pliv.1");
    TempDir dir;
    for (const char* device : {"utf8", "ascii"}) {
        SCOPED_TRACE(device);
        // Only the warnings are collected; the page itself goes to a scratch file.
        CommandRun r = run_command(std::string("groff -t -ww -man -T") + device + " " + page +
                                   " 2>&1 >" + sq(dir.file("page")));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

// The arguments of every command line in `text` that runs the editor as `program`, with the
// shell's $(tput lines) and $(tput cols) given a 24 by 80 terminal's answers.
std::vector<std::vector<std::string>> editor_commands(const std::string& text,
                                                      const std::string& program) {
    std::vector<std::vector<std::string>> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find(program + " ");
        if (at == std::string::npos || (at > 0 && line[at - 1] != ' ' && line[at - 1] != '/'))
            continue;
        std::string rest = line.substr(at + program.size());
        for (std::size_t p; (p = rest.find("\\-")) != std::string::npos;)
            rest.erase(p, 1);
        for (std::size_t p; (p = rest.find("$(tput lines)")) != std::string::npos;)
            rest.replace(p, 13, "24");
        for (std::size_t p; (p = rest.find("$(tput cols)")) != std::string::npos;)
            rest.replace(p, 12, "80");
        std::istringstream words(rest);
        std::vector<std::string> args;
        for (std::string w; words >> w && w != "&&" && w != "|";)
            args.push_back(w);
        found.push_back(args);
    }
    return found;
}

TEST(Docs, ShownCommandLinesAreAccepted) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    REQUIRE_ENV("PLIV_BINARY");
    struct Source {
        const char* file;
        const char* program;
        std::size_t at_least;
    } sources[] = {
        {"README.md", "./build/pliv", 1}, // the build-and-start command
        {"README.md", "pliv", 1},
        {"doc/pliv.1", "pliv", 2}, // the examples
    };
    for (const Source& s : sources) {
        std::string text = read_file(env("PLIV_SOURCE_DIR") + "/" + s.file);
        auto commands = editor_commands(text, s.program);
        EXPECT_GE(commands.size(), s.at_least) << s.file << ": " << s.program;
        for (const auto& args : commands) {
            // The options, on a file that does not exist yet in a scratch folder: the editor
            // starts, and its input ends at once with nothing changed.
            TempDir dir;
            std::string cmd = sq(env("PLIV_BINARY")) + " " + sq(dir.file("new.txt"));
            std::string shown;
            for (const std::string& a : args) {
                shown += " " + a;
                if (a[0] == '-')
                    cmd.append(" ").append(sq(a));
            }
            SCOPED_TRACE(std::string(s.file) + ": pliv" + shown);
            CommandRun r = run_command(": | " + cmd + " 2>&1");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out.rfind("Pliv T0.3\r\n", 0), 0u) << show_bytes(r.out);
            EXPECT_FALSE(dir.exists("new.txt"));
        }
    }
}

// The README's build command leaves `build` configured without the tests; the test script run
// after it in the same folder must turn them on there and fail a run that finds none. The
// script runs on a copy, with cmake, ctest and the other tools it looks for replaced by
// stand-ins that only write down how they were called.
TEST(Docs, RunTestsTurnsTheTestsOnInEveryTreeAndFailsWithoutThem) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    if (access("/usr/include/gtest/gtest.h", R_OK) != 0)
        GTEST_SKIP() << "the script would install the test library";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("scripts").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("build").c_str(), 0755), 0); // as the README's command leaves it
    dir.write("scripts/run-tests", read_file(env("PLIV_SOURCE_DIR") + "/scripts/run-tests"));
    for (const char* tool : {"cmake", "ctest", "g++", "make", "pkg-config", "tmux", "groff", "apt-get"}) {
        dir.write(std::string("bin/") + tool,
                  std::string("#!/bin/sh\necho \"") + tool + " $*\" >>\"" + dir.file("calls") + "\"\n");
        ASSERT_EQ(chmod(dir.file(std::string("bin/") + tool).c_str(), 0755), 0);
    }
    CommandRun r = run_command("cd " + sq(dir.path()) + " && PATH=" + sq(dir.file("bin")) +
                       ":/usr/bin:/bin bash scripts/run-tests --quick >out 2>&1; echo $?");
    EXPECT_EQ(r.out, "0\n") << dir.read("out");
    std::istringstream calls(dir.read("calls"));
    int configured = 0, ran = 0;
    for (std::string line; std::getline(calls, line);) {
        SCOPED_TRACE(line);
        EXPECT_NE(line.rfind("apt-get", 0), 0u) << "nothing is installed";
        if (line.rfind("cmake -S", 0) == 0) {
            configured++;
            EXPECT_NE(line.find("-DPLIV_TESTS=ON"), std::string::npos);
        }
        if (line.rfind("ctest", 0) == 0) {
            ran++;
            EXPECT_NE(line.find("--no-tests=error"), std::string::npos);
        }
    }
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(ran, 1);
}

TEST(Docs, RunTestsScriptIsExecutable) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    struct stat st {};
    ASSERT_EQ(stat((env("PLIV_SOURCE_DIR") + "/scripts/run-tests").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(Docs, InstallPutsProgramsAndManualPage) {
    REQUIRE_ENV("PLIV_SOURCE_DIR");
    REQUIRE_ENV("PLIV_BINARY");
    REQUIRE_ENV("PLIV_KEYS_BINARY");
    if (!have("cmake"))
        GTEST_SKIP() << "cmake is not on the PATH";
    std::string build = env("PLIV_BINARY");
    build = build.substr(0, build.rfind('/'));
    TempDir prefix;
    CommandRun r =
        run_command("cmake --install " + sq(build) + " --prefix " + sq(prefix.path()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* program : {"bin/pliv", "bin/pliv-keys"}) {
        struct stat st {};
        ASSERT_EQ(stat(prefix.file(program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
    }
    EXPECT_EQ(prefix.read("share/man/man1/pliv.1"),
              read_file(env("PLIV_SOURCE_DIR") + "/doc/pliv.1"));
    // The installed programs are the built ones.
    CommandRun card = run_command(sq(prefix.file("bin/pliv-keys")) + " --card markdown");
    EXPECT_EQ(card.status, 0);
    EXPECT_EQ(card.out, run_command(sq(env("PLIV_KEYS_BINARY")) + " --card markdown").out);
    CommandRun usage = run_command(sq(prefix.file("bin/pliv")) + " -x 2>&1");
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.out.find("Usage: pliv"), std::string::npos);
}

} // namespace
