// The built key tester, end to end: key bytes through a pipe give one readable line per key
// between the editor's own set-up and reset strings; on a pseudo-terminal it runs in raw mode
// and leaves the terminal as it found it. The key card it prints must place every default
// binding under the right key.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/main.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/program.h"
#include "support/pty.h"
#include "terminal/terminal.h"

namespace {

// The tester from the test environment, or the one the build compiled in.
std::string keys_binary() {
    // The environment variable wins over the path compiled in, and a variable that is set but
    // empty counts as unset. With neither, the result is an empty string, which is what
    // REQUIRE_BINARY tests for.
    const char* p = std::getenv("PLIV_KEYS_BINARY");
    if (p && *p)
        return p;
#ifdef PLIV_KEYS_BINARY_BUILT
    return PLIV_KEYS_BINARY_BUILT;
#else
    return "";
#endif
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would go on. The do/while makes it one
// statement that takes a semicolon.
#define REQUIRE_BINARY()                                                                           \
    do {                                                                                           \
        if (keys_binary().empty())                                                                 \
            GTEST_SKIP() << "PLIV_KEYS_BINARY is not set";                                         \
    } while (0)

// Run the key tester with `args` (words separated by blanks) on `input` through pipes.
ProgramRun run_tool(const std::string& args, const std::string& input) {
    // The program comes first, as run_program takes it, then each word of args. Blanks only
    // separate, so an empty args adds no argument at all, and an argument holding a blank cannot
    // be passed this way.
    std::vector<std::string> words = {keys_binary()};
    std::istringstream in(args);
    for (std::string w; in >> w;)
        words.push_back(w);
    return run_program(words, input);
}

// What one terminal call sends, captured in this process.
template <class F> std::string captured(F call) {
    // The sink writes into this local string by reference, so the output is flushed while the
    // string still lives and before it is returned; bytes still buffered would otherwise be
    // missing from the result.
    std::string bytes;
    out_set_sink([&](std::string_view s) { bytes += s; });
    call();
    out_flush();
    clean_globals();
    return bytes;
}

// seven is 1 for the 7-bit form of the control sequences and 0 for the 8-bit form; the callers
// choose it to match the form they expect the program to send.
std::string setup_bytes(int seven) {
    return captured([&] { term_setup(seven); });
}
// The reset as sent after the set-up in that form.
std::string reset_bytes(int seven) {
    // The reset is captured behind a set-up in the same form, then the set-up is cut off by its
    // length. This relies on term_setup sending the same bytes in both captures.
    std::size_t setup = setup_bytes(seven).size();
    return captured([&] {
               term_setup(seven);
               term_reset();
           })
        .substr(setup);
}

// Splits at CR LF only. A last piece without an ending is kept, while text that ends in CR LF
// gives no empty line after it: "a\r\nb" gives a and b, "a\r\n" gives just a, and empty text gives
// no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        std::size_t nl = text.find("\r\n", at);
        if (nl == std::string::npos) {
            if (at < text.size())
                lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, nl - at));
        at = nl + 2;
    }
}

// One expected line: bytes, key name and what pliv does, in the tester's three columns.
std::string line(const std::string& bytes, const std::string& key, const std::string& does) {
    // Text that fills its column or more is not cut but followed by two blanks. "ESC [ 5 7 4 4 2 ;
    // 5 u" has 21 characters, over the 20 of the column, so the key name after it starts at offset
    // 23 instead of 20.
    auto pad = [](const std::string& s, std::size_t w) {
        return s.size() >= w ? s + "  " : s + std::string(w - s.size(), ' ');
    };
    return pad(bytes, 20) + pad(key, 14) + does;
}

// A line continuing the third column of the line above it.
std::string more(const std::string& does) {
    // 34 is the 20 columns for the bytes plus the 14 for the key name, so the text starts where
    // the third column does.
    return std::string(34, ' ') + does;
}

const std::string banner =
    "pliv-keys: press keys to see what pliv does with them; Ctrl-D twice ends.";
const std::string heading = line("bytes", "key", "pliv does");

// The lines between the set-up and the reset; fails the test when the frame is wrong.
std::vector<std::string> key_lines(const ProgramRun& r, int seven) {
    // The expected frame comes from the terminal code linked into this test, so a change to the
    // set-up or reset strings needs no change here, but the tester must be built from the same
    // code.
    std::string setup = setup_bytes(seven);
    std::string reset = reset_bytes(seven);
    EXPECT_EQ(show_bytes(r.out.substr(0, setup.size())), show_bytes(setup));
    EXPECT_GE(r.out.size(), setup.size() + reset.size());
    // EXPECT_GE does not leave the function, so this return is needed: the unsigned subtractions
    // below would wrap round on output shorter than the frame.
    if (r.out.size() < setup.size() + reset.size())
        return {};
    EXPECT_EQ(show_bytes(r.out.substr(r.out.size() - reset.size())), show_bytes(reset));
    std::vector<std::string> lines =
        split_lines(r.out.substr(setup.size(), r.out.size() - setup.size() - reset.size()));
    // The banner and the column heading always come first, even when no key was read. Fewer than
    // two lines would make the indexing below run past the end.
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2)
        return {};
    EXPECT_EQ(lines[0], banner);
    EXPECT_EQ(lines[1], heading);
    // Only the lines for keys and the closing message are left, so the callers compare them
    // without repeating the frame.
    return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// One run of the tester. expect must also hold the lines for the two Ctrl-D that the test adds
// behind input.
struct PipeCase {
    const char* what;
    std::string input;
    std::vector<std::string> expect;
};

const std::string end_twice = "\x04\x04";
// The first Ctrl-D is only announced and the second in a row ends the program, so the same key has
// two different lines.
const std::string first_end = line("^D", "Ctrl-D", "EXIT (press Ctrl-D again to end)");
const std::string last_end = line("^D", "Ctrl-D", "EXIT (ends pliv-keys)");

TEST(KeysTool, OneReadableLinePerKeyThroughAPipe) {
    REQUIRE_BINARY();
    // All cases run with -7, where the bytes 0x8F and 0x9B are text and begin no key. The NUL is
    // added as a std::string of one character, because a plain literal turned into a string would
    // stop at it.
    const PipeCase cases[] = {
        {"keypad keys alone, after GOLD, and the GOLD key itself",
         "\x1bOw\x1bOP\x1bOw\x07m",
         {line("ESC O w", "KP7", "PAGE"),
          line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("ESC O w", "GOLD KP7", "COMND"),
          line("^G", "Ctrl-G", "GOLD: the next key gives its GOLD command"),
          line("m", "GOLD M", "unbound: ignored"), first_end, last_end}},
        {"both 7-bit introducers, DEL, editing and function keys",
         "\x1b[A\x1bOP"
         "a\x1b[2~\x7f\x1b[21~\x1b[18~",
         {line("ESC [ A", "Up", "UP"),
          line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("a", "GOLD A", "QUITW"), line("ESC [ 2 ~", "Insert Here", "PASTE"),
          line("DEL", "Delete", "DELCH"), line("ESC [ 2 1 ~", "F10", "EXIT"),
          line("ESC [ 1 8 ~", "F7", "unbound: ignored"), first_end, last_end}},
        {"text and control characters the editor inserts",
         "x \x08\x1bq\t",
         {line("x", "x", "inserts x"), line("SP", "Space", "inserts a space"),
          line("^H", "Ctrl-H", "inserts Ctrl-H (shown as <BS>)"),
          line("ESC q", "q", "inserts q (ESC began no key and is dropped)"),
          line("^I", "Ctrl-I", "inserts a tab (shown as spaces up to the next"),
          more("multiple of 8 columns)"),
          first_end, last_end}},
        {"a sequence the decoder does not know is one key that types nothing, after GOLD too",
         "\x1b[15~\x1bOH\x1bOP\x1b[201~",
         {line("ESC [ 1 5 ~", "unknown key", "ignored: nothing is typed"),
          line("ESC O H", "unknown key", "ignored: nothing is typed"),
          line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("ESC [ 2 0 1 ~", "unknown key", "ignored: nothing is typed (and so is the GOLD"),
          more("before it)"), first_end, last_end}},
        {"ESC then a key is that key",
         "\x1b\x1b[B\x1b\x7f",
         {line("ESC ESC [ B", "Down", "DOWN"), line("ESC DEL", "Delete", "DELCH"), first_end,
          last_end}},
        {"with -7 SS3 and CSI are text: UTF-8 ya and e caron",
         "\xd1\x8f\xc4\x9b",
         {line("0xD1", "<xD1>", "inserts byte 0xD1 (shown as Q: low 7 bits)"),
          line("SS3", "<x8F>", "inserts byte 0x8F (shown as ^O: low 7 bits)"),
          line("0xC4", "<xC4>", "inserts byte 0xC4 (shown as D: low 7 bits)"),
          line("CSI", "<x9B>", "inserts byte 0x9B (shown as <ESC>: low 7 bits)"), first_end,
          last_end}},
        {"UTF-8 and Latin-1 bytes are text, kept whole and shown by their low 7 bits",
         "\xc3\xa9\x85\xff",
         {line("0xC3", "<xC3>", "inserts byte 0xC3 (shown as C: low 7 bits)"),
          line("0xA9", "<xA9>", "inserts byte 0xA9 (shown as ): low 7 bits)"),
          line("0x85", "<x85>", "inserts byte 0x85 (shown as ^E: low 7 bits)"),
          line("0xFF", "<xFF>", "inserts byte 0xFF (shown as <DEL>: low 7 bits)"), first_end,
          last_end}},
        {"GOLD is lost on a key without a GOLD meaning, and on NUL",
         "\x1bOP"
         "5\x1bOP" +
             std::string(1, '\0') + "\x1bOP\x04",
         {line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("5", "5", "inserts 5 (GOLD has no meaning here and is"), more("dropped)"),
          line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("NUL", "NUL", "ignored (NUL) (and so is the GOLD before it)"),
          line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
          line("^D", "Ctrl-D", "EXIT (GOLD has no meaning here and is dropped)"),
          more("(press Ctrl-D again to end)"),
          last_end}},
    };
    // Whole lists are compared, so a missing, extra or reordered line fails as well as a wrong
    // one. The "zz" behind the end keys would show up as two more lines if it were read.
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes after the end key are never read.
        ProgramRun r = run_tool("-7", c.input + end_twice + "zz");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines = key_lines(r, 1);
        EXPECT_EQ(lines, c.expect);
        for (const std::string& l : lines)
            EXPECT_LE(l.size(), 80u) << "wider than the terminal: " << l;
    }
}

// The keys of a terminal with the keyboard protocol (as kitty sends them under the flags the
// tester pushes, as the editor does) are named and bound as the VT220 keys they stand for.
TEST(KeysTool, KeyboardProtocolKeysShowAsTheVt220Keys) {
    REQUIRE_BINARY();
    // key and does are what the first line must show; the bytes column is worked out from input in
    // the loop.
    struct Case {
        std::string input;
        const char* key;
        const char* does;
    };
    // In a report the fields are key number, modifiers and text. In "57406;129;55" the modifiers
    // are 1 plus 128 for Num Lock and 55 is the character 7, so keypad 7 gives PAGE with Num Lock
    // on or off. After a colon stands the kind of event: 3 is a release and gives no key, while 2,
    // a repeat, counts as an unknown key.
    const Case cases[] = {
        {"\x1b[57423u", "KP7", "PAGE"},
        {"\x1b[57406;129;55u", "KP7", "PAGE"},
        {"\x1b[E", "KP5", "BCKUP"},
        {"\x1b[57404;129;53u", "KP5", "BCKUP"},
        {"\x1b[57413u", "KP,", "DELC"},
        {"\x1b[57412u", "KP-", "DELW"},
        {"\x1b[57411u", "PF3", "FNDNX"},
        {"\x1b[57410u", "PF2", "HELP"},
        {"\x1b[57426u", "KP.", "SELCT"},
        {"\x1b[57409;129;46u", "KP.", "SELCT"},
        {"\x1b[57425u", "KP0", "LINE"},
        {"\x1b[57399;129;48u", "KP0", "LINE"},
        {"\x1b[57414u", "Enter", "ENTER"},
        {"\x1b[57360u", "PF1", "GOLD: the next key gives its GOLD command"},
        {"\x1b[97;;97u", "a", "inserts a"},
        {"\x1b[97;2;65u", "A", "inserts A"},
        {"\x1b[100;5u", "Ctrl-D", "EXIT (press Ctrl-D again to end)"},
        {"\x1b[13u", "Ctrl-M", "NEWL"},
        {"\x1b[127u", "Delete", "DELCH"},
        {"\x1b[27u", "unknown key", "ignored: nothing is typed"},
        {"\x1b[P", "PF1", "GOLD: the next key gives its GOLD command"},
        {"\x1b[13~", "PF3", "FNDNX"},
        {"\x1b[H", "Find", "FIND"},
        {"\x1b[F", "Select", "SELCT"},
        {"\x1b[1;5C", "Right", "RIGHT"},
        {"\x1b[6;2~", "Next Screen", "NEXTS"},
        {"\x1b[21;5~", "F10", "EXIT"},
        {"\x1b[57441;2u", "no key", "ignored: a modifier alone or a release"},
        {"\x1b[57442;5u", "no key", "ignored: a modifier alone or a release"},
        {"\x1b[97;1:3u", "no key", "ignored: a modifier alone or a release"},
        {"\x1b[1;1:3A", "no key", "ignored: a modifier alone or a release"},
        {"\x1b[97;1:2u", "unknown key", "ignored: nothing is typed"},
        {"\x1b[233;;233u", "<xE9>", "inserts byte 0xE9 (shown as i: low 7"}, // goes on below
        {"\x1b[1078;;1078u", "unknown key", "ignored: nothing is typed"},
    };
    for (const Case& c : cases) {
        // Rebuilds the bytes column from the input: ESC by name, other bytes as themselves, one
        // blank between. "\x1b[13u" becomes "ESC [ 1 3 u". This holds only for inputs made of ESC
        // and printable characters.
        std::string shown;
        for (char ch : c.input)
            shown.append(shown.empty() ? "" : " ").append(ch == '\x1b' ? "ESC" : std::string(1, ch));
        SCOPED_TRACE(shown);
        ProgramRun r = run_tool("-7", c.input + end_twice);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = key_lines(r, 1);
        // The next check indexes the list, and key_lines returns an empty one when the frame is
        // wrong, so the test has to stop here.
        ASSERT_FALSE(lines.empty());
        // Only the first line is compared: some texts go on in a second line, and the lines for
        // the end keys are checked by other tests.
        EXPECT_EQ(lines[0], line(shown, c.key, c.does));
    }
}

// Ctrl-D ends the tester however the terminal sends it; a modifier key pressed alone between
// the two does not break the pair.
TEST(KeysTool, EndKeyAsAKeyboardProtocolReport) {
    REQUIRE_BINARY();
    // 100 is the code of the letter d, and the modifiers field 5 is 1 plus 4 for Ctrl.
    const std::string ctrl_d = "\x1b[100;5u";
    // The report in the middle is a Ctrl key alone. It gets its own line but does not count as a
    // key between the two Ctrl-D; the q behind them must not be read.
    ProgramRun r = run_tool("-7", ctrl_d + "\x1b[57442;5u" + ctrl_d + "q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(key_lines(r, 1),
              (std::vector<std::string>{
                  line("ESC [ 1 0 0 ; 5 u", "Ctrl-D", "EXIT (press Ctrl-D again to end)"),
                  line("ESC [ 5 7 4 4 2 ; 5 u", "no key", "ignored: a modifier alone or a release"),
                  line("ESC [ 1 0 0 ; 5 u", "Ctrl-D", "EXIT (ends pliv-keys)")}));
}

TEST(KeysTool, EndKeyMustComeTwiceInARow) {
    REQUIRE_BINARY();
    // The q after the first Ctrl-D breaks the pair, so the next Ctrl-D is a first one again. PF1
    // breaks it once more, and the Ctrl-D after GOLD counts as a first one, not as the end; only
    // the last byte ends the tester.
    ProgramRun r = run_tool("-7", "\x04q\x04\x1bOP\x04\x04");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> expect = {
        first_end,
        line("q", "q", "inserts q"),
        first_end,
        line("ESC O P", "PF1", "GOLD: the next key gives its GOLD command"),
        line("^D", "Ctrl-D", "EXIT (GOLD has no meaning here and is dropped)"),
        more("(press Ctrl-D again to end)"),
        last_end,
    };
    EXPECT_EQ(key_lines(r, 1), expect);
}

TEST(KeysTool, EndOfInputEndsCleanly) {
    REQUIRE_BINARY();
    // Running out of input is a normal end: status 0, a closing message and the full reset, also
    // when the input stops in the middle of a key.
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> expect;
    } cases[] = {
        {"between keys", "k", {line("k", "k", "inserts k"), "pliv-keys: end of input"}},
        {"inside a key sequence",
         "\x1b[2",
         {"ESC [ 2" + std::string(13, ' ') + "input ended inside a key sequence",
          "pliv-keys: end of input"}},
        {"at once", "", {"pliv-keys: end of input"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun r = run_tool("-7", c.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(key_lines(r, 1), c.expect); // the reset (keypad numeric mode) is sent too
    }
}

TEST(KeysTool, EightBitFormWithoutDashSeven) {
    REQUIRE_BINARY();
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows:
    // the A and the 15 would otherwise become part of the escape. Both forms of introducer are
    // mixed here, as the 7-bit one must still be read without -7.
    ProgramRun r = run_tool("", "\x1bOm\x9b"
                                "A\x8fP\x9b"
                                "15~" +
                                    end_twice);
    EXPECT_EQ(r.status, 0);
    // The 0 asks for the frame in 8-bit form, since without -7 and in this environment that is
    // what the tester should send.
    EXPECT_EQ(key_lines(r, 0),
              (std::vector<std::string>{
                  line("ESC O m", "KP-", "DELW"), line("CSI A", "Up", "UP"),
                  line("SS3 P", "PF1", "GOLD: the next key gives its GOLD command"),
                  line("CSI 1 5 ~", "unknown key", "ignored: nothing is typed (and so is the GOLD"),
                  more("before it)"), first_end, last_end}));
}

TEST(KeysTool, BadOptionPrintsUsageAndTouchesNoTerminal) {
    REQUIRE_BINARY();
    // These are an unknown option, a word too many, --card without a format and --card with a
    // format that does not exist.
    for (const char* args : {"-x", "-7 extra", "--card", "--card html"}) {
        SCOPED_TRACE(args);
        ProgramRun r = run_tool(args, "\x04\x04");
        EXPECT_EQ(r.status, 1);
        // Empty output shows that the arguments are checked before the set-up string is sent; the
        // usage goes to standard error alone.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Usage: pliv-keys [-7] [--learn] | pliv-keys --card markdown|roff\n");
    }
}

// ---- On a pseudo-terminal ----------------------------------------------------------------

bool same_mode(const termios& a, const termios& b) {
    // The fields are compared one by one, as a memcmp of the whole struct would also compare
    // padding and fields such as the speeds. Only the array of control characters is compared as
    // memory.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(KeysTool, RawModeOnATerminalAndRestoredAfterwards) {
    REQUIRE_BINARY();
    Pty pty;
    ASSERT_TRUE(pty.open());
    termios before;
    // The mode belongs to the terminal and not to a process, so the test can read it through its
    // own descriptor for the slave side before, during and after the child's run.
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);

    pid_t pid = spawn_on_pty(pty, {keys_binary(), "-7"}, "", {}, -1);
    ASSERT_GE(pid, 0);
    std::string got;
    // The end of the banner is the sign that start-up is over, so the mode read after it is the
    // one the tester works in.
    bool started = read_until(pty.master, got, "twice ends.");
    termios during;
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    // Keys go in only once raw mode is on, so the line discipline passes them unchanged.
    std::string keys = "\x1bOl\x03\x04\x04";
    // ESC O l is the keypad comma, followed by Ctrl-C and the two Ctrl-D that end the run. A short
    // write would leave the tester waiting for its end key.
    EXPECT_EQ(write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // Looks for the tail of a cursor move in the reset string. Without a start there is nothing to
    // wait for, so the read is skipped.
    bool ended = started && read_until(pty.master, got, "135;1H");
    int status = wait_status(pid);
    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);

    // Checked only after the child has been waited for, so a failed start does not leave it behind
    // when the assertion returns.
    ASSERT_TRUE(started) << show_bytes(got);
    EXPECT_TRUE(ended) << show_bytes(got);
    EXPECT_EQ(status, 0);
    // Without ICANON bytes arrive one by one, without ECHO the terminal does not print them
    // itself, and without ISIG Ctrl-C is a byte.
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // With ICRNL on, Return would arrive as LF instead of CR; with IXON on, Ctrl-S and Ctrl-Q
    // would be taken as flow control and never reach the tester.
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_TRUE(same_mode(before, after)) << "the terminal mode was not restored";
    // Ctrl-C reaches the tester as a byte: no signal ends it.
    EXPECT_NE(got.find(line("ESC O l", "KP,", "DELC") + "\r\n"), std::string::npos)
        << show_bytes(got);
    EXPECT_NE(got.find(line("^C", "Ctrl-C", "inserts Ctrl-C (shown as ^C)")), std::string::npos);
    // The last ESC > must stand exactly one reset length before the end. This shows both that the
    // reset begins with it and that nothing is sent after the reset.
    EXPECT_EQ(got.rfind("\x1b>"), got.size() - reset_bytes(1).size()) << "keypad numeric mode";
}

// Killed by a signal, the tester still sends the whole reset string (the keyboard protocol's
// flags popped, so the shell does not read key reports) and puts the console mode back.
TEST(KeysTool, ASignalPutsTheTerminalBack) {
    REQUIRE_BINARY();
    // Each signal gets a new terminal and a new process, so the mode left by one run cannot hide a
    // fault in the next.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        Pty pty;
        ASSERT_TRUE(pty.open());
        termios before;
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        pid_t pid = spawn_on_pty(pty, {keys_binary(), "-7"}, "", {}, -1);
        ASSERT_GE(pid, 0);
        std::string got;
        // Waits for the heading and then for the answer to a key, so that the signal comes while
        // the tester is reading keys and not during its start-up.
        ASSERT_TRUE(read_until(pty.master, got, "pliv does"));
        const std::string key = "\x1bOl";
        ASSERT_EQ(write(pty.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
        ASSERT_TRUE(read_until(pty.master, got, "DELC"));
        kill(pid, sig);
        // Reads up to the complete reset string, not just its beginning, so a reset cut short by
        // the signal makes this fail.
        const bool ended = read_until(pty.master, got, reset_bytes(1));
        const int status = wait_status(pid);
        termios after;
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_TRUE(ended) << show_bytes(got);
        // The status is 128 plus the signal number, as shells report it: 143 for SIGTERM, which is
        // 15.
        EXPECT_EQ(status, 128 + sig);
        EXPECT_TRUE(same_mode(before, after)) << "the terminal mode was not restored";
    }
}

// ---- The same settings as the editor -------------------------------------------------------

// The editor's set-up string as it sent it: from after the banner up to its first status line.
std::string editor_setup(const std::string& bytes) {
    // 11 is the length of the banner "Pliv T0.3" with its CR LF, so the cut starts right behind
    // it.
    const std::size_t from = bytes.find("Pliv T0.3\r\n");
    // The status line begins with a move to row 24, column 1, in the 7-bit or the 8-bit form, so
    // both are tried. An empty result means that the banner or the move was not found.
    const std::size_t to = bytes.find("\x1b[24;1H") != std::string::npos ? bytes.find("\x1b[24;1H")
                                                                          : bytes.find("\x9b" "24;1H");
    if (from == std::string::npos || to == std::string::npos)
        return "";
    return bytes.substr(from + 11, to - from - 11);
}

// For the same locale and options, pliv-keys and the editor decide the same settings and set
// the terminal up with the same bytes (the editor's full screen on the alternate screen, the
// tester's lines on the normal one), so that what pliv-keys shows is what the editor reads.
TEST(KeysTool, SetsTheTerminalUpAsTheEditorDoes) {
    REQUIRE_BINARY();
    if (!editor_binary_runs())
        GTEST_SKIP() << "PLIV_BINARY is not set";
    struct Twin {
        const char* what;
        const char* locale;
        const char* seven; // "" or "-7"
        bool seven_bit;    // the forms both send
    };
    // A UTF-8 locale gives the 7-bit form even without -7: there the bytes 0x8F and 0x9B occur
    // inside characters and cannot serve as introducers as well.
    const Twin twins[] = {
        {"C locale", "C", "", false},
        {"C locale with -7", "C", "-7", true},
        {"UTF-8 locale", "C.UTF-8", "", true},
        {"UTF-8 locale with -7", "C.UTF-8", "-7", true},
    };
    const std::string alternate_enter = "\x1b[?1049h", alternate_enter8 = "\x9b?1049h";
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.what);
        TempDir dir;
        dir.write("f", "x\n");
        ChildSetup setup;
        setup.env = {std::string("LC_ALL=") + t.locale, "LINES=24", "COLUMNS=80"};
        std::vector<std::string> editor = {editor_binary()}, tool = {keys_binary()};
        // An empty string stands for no option. Passed on as it is, it would be an empty argument
        // to both programs.
        if (*t.seven) {
            editor.push_back(t.seven);
            tool.push_back(t.seven);
        }
        editor.push_back(dir.file("f"));
        // Through pipes neither has a size from the terminal: the editor takes LINES, COLUMNS.
        ProgramRun e = run_program(editor, "\x1a", setup);
        ProgramRun k = run_program(tool, "\x1b[100;5u\x1b[100;5u", setup);
        EXPECT_EQ(k.status, 0);
        std::string want = editor_setup(e.out);
        const std::string& enter = t.seven_bit ? alternate_enter : alternate_enter8;
        // Tests that the string starts with the switch to the alternate screen, which the tester
        // does not send. An empty string from editor_setup fails here too, so the erase below
        // removes just the switch.
        ASSERT_EQ(want.rfind(enter, 0), 0u) << show_bytes(e.out);
        want.erase(0, enter.size());
        EXPECT_EQ(show_bytes(k.out.substr(0, want.size())), show_bytes(want));
        // Compares with the string made in this process as well; two programs that agree on wrong
        // bytes would pass the check above.
        EXPECT_EQ(want, setup_bytes(t.seven_bit ? 1 : 0));
        // And both read the keys the same way: in UTF-8 a protocol key's text is UTF-8.
        ProgramRun typed = run_program(tool, "\x1b[233;;233u\x04\x04", setup);
        // The report carries the character 233, e with an acute accent. As UTF-8 it is the two
        // bytes 0xC3 0xA9, as Latin-1 the single byte 0xE9, so the first byte inserted tells which
        // way the tester went.
        const bool utf8 = std::string(t.locale) == "C.UTF-8";
        EXPECT_NE(typed.out.find(utf8 ? "inserts byte 0xC3" : "inserts byte 0xE9"), std::string::npos)
            << typed.out;
    }
}

// ---- The key card ------------------------------------------------------------------------

std::string card(const char* format) {
    return run_tool(std::string("--card ") + format, "").out;
}

// The command a key number is bound to by default, "-" when unbound.
std::string bound(int n) {
    // Clearing the globals first brings back the default bindings, so nothing an earlier test
    // bound is compared with the card. Only the first word of a binding is named; the subtraction
    // turns it into the index command_name takes.
    editor_globals_clear();
    const Word* s = key_bindings[n];
    return s ? command_name(s[0] - COMMAND_BASE) : "-";
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Key numbers by their printable names, as the decoder names them.
std::map<std::string, int> numbers_by_name() {
    // Numbers start at 1. Should two numbers have the same name, the higher one would stay in the
    // map.
    std::map<std::string, int> m;
    for (int n = 1; n < NKEYS; n++)
        m[key_name(n)] = n;
    return m;
}

TEST(KeysCard, EveryKeypadKeyShowsItsOwnCommands) {
    REQUIRE_BINARY();
    // The ASCII keypad of the roff card, unescaped.
    std::string roff = card("roff");
    // In roff, .nf turns line filling off and .fi turns it on again, so the drawing is what stands
    // between them.
    std::size_t b = roff.find(".nf\n");
    std::size_t e = roff.find(".fi\n");
    ASSERT_TRUE(b != std::string::npos && e != std::string::npos && b < e);
    std::vector<std::string> rows;
    // Skips the four characters of ".nf" and its newline. The .fi stands at the start of a line,
    // so the body ends in a newline and the loop below loses no row.
    std::string body = roff.substr(b + 4, e - b - 4);
    for (std::size_t at = 0, nl; (nl = body.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string r = body.substr(at, nl - at);
        // roff needs a minus written as a backslash and a minus. Dropping the backslash gives each
        // sign one column again; without that, the cells of different rows would not line up.
        for (std::size_t p; (p = r.find("\\-")) != std::string::npos;)
            r.erase(p, 1);
        rows.push_back(r);
    }
    // A key's label is the first text line of its cell: the line above it is a border.
    std::map<std::string, int> found;
    // The checks look one row up for the border and two rows down for the commands, which sets
    // both limits of the loop.
    for (std::size_t y = 1; y + 2 < rows.size(); y++) {
        const std::string& r = rows[y];
        // Each pair of neighbouring bars encloses one cell. The right bar of one cell is the left
        // bar of the next, so the walk goes on from x2.
        for (std::size_t x = r.find('|'); x != std::string::npos;) {
            std::size_t x2 = r.find('|', x + 1);
            if (x2 == std::string::npos)
                break;
            std::string label = trim(r.substr(x + 1, x2 - x - 1));
            // Without the look at the row above, the two command rows of a key would be taken for
            // labels as well.
            if (!label.empty() && rows[y - 1][x + 1] == '-') {
                std::string name = label;
                int t = -1;
                // The card leaves out the KP of the keypad keys, so a label matches as it stands,
                // like PF1, or with KP before it, like 7 for KP7.
                for (int i = 0; i < NTERMINAL_KEYS; i++)
                    if (name == terminal_keys[i].name || "KP" + name == terminal_keys[i].name)
                        t = i;
                EXPECT_GE(t, 0) << "no key named " << label;
                if (t >= 0) {
                    // Counts instead of marking, so that a key drawn twice is noticed at the end.
                    found[terminal_keys[t].name]++;
                    // Each terminal key has two numbers in a row, the even offset for the key
                    // alone and the next one for the key after GOLD: entry 3 has the offsets 6 and
                    // 7.
                    int n = TERMINAL_KEY + 2 * t;
                    EXPECT_EQ(trim(rows[y + 1].substr(x + 1, x2 - x - 1)), bound(n)) << label;
                    EXPECT_EQ(trim(rows[y + 2].substr(x + 1, x2 - x - 1)), bound(n + 1))
                        << label << " after GOLD";
                    // 19 columns are two cells of nine and the bar that would stand between them.
                    if (label == "0") {
                        EXPECT_EQ(x2 - x - 1, 19u) << "keypad 0 is two keys wide";
                    }
                    // Where a key of normal height has its lower border, Enter must still have a
                    // blank row.
                    if (label == "Enter") {
                        EXPECT_EQ(trim(rows[y + 3].substr(x + 1, x2 - x - 1)), "")
                            << "Enter is two keys high";
                    }
                }
            }
            x = x2;
        }
    }
    const char* keypad[] = {"PF1", "PF2", "PF3", "PF4", "KP7", "KP8", "KP9",   "KP-", "KP4",
                            "KP5", "KP6", "KP,", "KP1", "KP2", "KP3", "Enter", "KP0", "KP."};
    for (const char* k : keypad)
        EXPECT_EQ(found[k], 1) << k;
    // The loop above finds missing keys; the equal size rules out any key on the card besides
    // these 18.
    EXPECT_EQ(found.size(), std::size(keypad));
}

TEST(KeysCard, TablesListEveryOtherBoundKeyOnceWithItsCommand) {
    REQUIRE_BINARY();
    std::map<std::string, int> numbers = numbers_by_name();
    std::string md = card("markdown");
    std::set<int> listed;
    std::size_t at = 0;
    for (std::size_t nl; (nl = md.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string r = md.substr(at, nl - at);
        // Takes table rows only, and of those not the one with the headings.
        if (r.rfind("| ", 0) != 0 || r.rfind("| Key ", 0) == 0)
            continue;
        std::vector<std::string> cells;
        // Starts behind the first bar and takes the text up to each following one, so "| F10 |
        // EXIT |" gives the cells F10 and EXIT.
        for (std::size_t p = 1, q; (q = r.find('|', p)) != std::string::npos; p = q + 1)
            cells.push_back(trim(r.substr(p, q - p)));
        ASSERT_GE(cells.size(), 2u) << r;
        // Checked before the lookup, as operator[] would quietly add an unknown name with the
        // number 0.
        ASSERT_TRUE(numbers.count(cells[0])) << "no key named " << cells[0];
        int n = numbers[cells[0]];
        EXPECT_TRUE(listed.insert(n).second) << cells[0] << " listed twice";
        EXPECT_EQ(cells[1], bound(n)) << cells[0];
        // A row of three cells also gives the command after GOLD, which belongs to the next key
        // number; a row of two covers the key alone.
        if (cells.size() == 3) {
            EXPECT_TRUE(listed.insert(n + 1).second);
            EXPECT_EQ(cells[2], bound(n + 1)) << cells[0] << " after GOLD";
        }
    }
    // With the keypad's 36 key numbers, every bound key appears exactly once.
    for (int n = 1; n < NKEYS; n++) {
        // Entries 1 to 18 of terminal_keys are the keypad, two numbers each, which makes the 36.
        // Entry 0 lies outside and must be listed in the tables if it is bound.
        bool keypad_key = n >= TERMINAL_KEY + 2 && n < TERMINAL_KEY + 2 * 19;
        if (bound(n) != "-" && !keypad_key) {
            EXPECT_TRUE(listed.count(n)) << key_name(n) << " is bound but not listed";
        }
    }
    // The unbound terminal keys are named as such.
    std::size_t u = md.find("Unbound, so ignored: ");
    ASSERT_NE(u, std::string::npos);
    std::string unbound = md.substr(u, md.find('\n', u) - u);
    // A name is searched with the blank before it and the comma or full stop after it, so that a
    // short name such as F1 is not found inside a longer one such as F17.
    for (int t = 0; t < NTERMINAL_KEYS; t++) {
        int n = TERMINAL_KEY + 2 * t;
        bool named =
            unbound.find(std::string(" ") + terminal_keys[t].name + ",") != std::string::npos ||
            unbound.find(std::string(" ") + terminal_keys[t].name + ".") != std::string::npos;
        // Works in both directions: a key with a command, alone or after GOLD, must not be named,
        // and a key with neither must be.
        EXPECT_EQ(named, bound(n) == "-" && bound(n + 1) == "-") << terminal_keys[t].name;
    }
}

} // namespace
