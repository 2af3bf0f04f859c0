// Key bindings, command fetch and key definition: the default table, next_command's playback,
// DEFIN's recording, the ownership of recorded sequences (released when replaced, kept while
// being played back) and the out-of-memory paths. Keys go in through the console seam; a
// small loop stands in for the dispatcher, calling define_key for DEFIN.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "window/record.h"

namespace {

constexpr int K = KEY_BASE;
const std::string DEFINE = keys::ctrl('K'), ESC = "\x1b";
const std::string F8 = keys::F8, F9 = keys::F9;
constexpr int F7_KEY = 113;

class Bindings : public CleanEditorTest {
  protected:
    // Run the bytes through next_command as the main loop would, carrying out DEFIN; the
    // words delivered, in order. -1 at the end when the input ran out inside a key or a
    // definition.
    Words run(const std::string& bytes) { return decode_bytes(bytes, ReadAs::words); }

    static Words words_of(const Word* s) {
        Words v;
        for (; s && *s; s++)
            v.push_back(*s);
        return v;
    }
};

// ---- Defaults --------------------------------------------------------------------------

struct Expected {
    int key;
    int command;
};

// The default bindings, written out from the key tables.
std::vector<Expected> expected_defaults() {
    std::vector<Expected> e = {{4, EXIT},   {7, GOLD},   {10, NEWL},  {11, DEFIN}, {13, NEWL},
                               {18, RFRSH}, {21, DELLN}, {23, RFRSH}, {26, EXIT}};
    struct Letter {
        char letter;
        int command;
    };
    for (Letter l : {Letter{'A', QUITW}, Letter{'C', EXITW}, Letter{'E', EXIT}, Letter{'G', GOTO},
                     Letter{'I', INCLD}, Letter{'L', WHERE}, Letter{'N', NEXTW}, Letter{'O', OPENW},
                     Letter{'Q', QUIT},  Letter{'R', REDO},  Letter{'S', SUBST}, Letter{'U', UNDO},
                     Letter{'V', SHIFT}, Letter{'W', WRITE}})
        e.push_back({27 + l.letter - 'A', l.command});
    struct Pair {
        int key;
        int alone, gold;
    };
    for (Pair p : {Pair{53, DELCH, DELCH},  Pair{55, LINE, OPENL},   Pair{57, WORD, CHGCS},
                   Pair{59, EOL, DELEL},    Pair{61, CHAR, SPCIN},   Pair{63, ADVNC, BOTOM},
                   Pair{65, BCKUP, TOP},    Pair{67, CUT, PASTE},    Pair{69, PAGE, COMND},
                   Pair{71, SECT, FILL},    Pair{73, APEND, RPLCE},  Pair{75, DELW, UNDW},
                   Pair{77, DELC, UNDC},    Pair{79, SELCT, RESET},  Pair{81, ENTER, SUBS},
                   Pair{83, GOLD, GOLD},    Pair{85, HELP, HELP},    Pair{87, FNDNX, FIND},
                   Pair{89, DELL, UNDL},    Pair{91, UP, UP},        Pair{93, DOWN, DOWN},
                   Pair{95, RIGHT, RIGHT},  Pair{97, LEFT, LEFT},    Pair{99, FIND, FIND},
                   Pair{101, PASTE, PASTE}, Pair{103, CUT, CUT},     Pair{105, SELCT, SELCT},
                   Pair{107, PREVS, PREVS}, Pair{109, NEXTS, NEXTS}, Pair{111, QUIT, QUIT},
                   Pair{119, EXIT, EXIT},   Pair{123, LINE, LINE},   Pair{125, DELW, DELW},
                   Pair{129, HELP, HELP},   Pair{131, COMND, COMND}}) {
        e.push_back({p.key, p.alone});
        e.push_back({p.key + 1, p.gold});
    }
    return e;
}

void expect_default_bindings() {
    std::array<int, NKEYS> expect{};
    for (const Expected& e : expected_defaults())
        expect[e.key] = e.command;
    for (int key = 0; key < NKEYS; key++) {
        SCOPED_TRACE(key_name(key));
        if (expect[key] == 0)
            EXPECT_EQ(key_bindings[key], nullptr);
        else // the command table's own one-command sequence, no storage of its own
            EXPECT_EQ(key_bindings[key], command_sequence(expect[key] - COMMAND_BASE));
    }
}

TEST_F(Bindings, DefaultsPointIntoTheCommandTable) {
    expect_default_bindings();
}

TEST_F(Bindings, DefaultTableListsExactlyTheDefaults) {
    std::vector<Expected> expect = expected_defaults();
    ASSERT_EQ(static_cast<int>(expect.size()), NDEFAULT_BINDINGS);
    std::array<int, NKEYS> want{};
    for (const Expected& e : expect)
        want[e.key] = e.command;
    for (const DefaultBinding& b : default_bindings) {
        SCOPED_TRACE(key_name(b.key));
        EXPECT_EQ(static_cast<int>(b.command), want[b.key]);
    }
}

TEST_F(Bindings, KeysFetchTheirCommands) {
    std::string in = keys::KP7 + keys::gold(keys::KP7) + keys::gold("a") + keys::ctrl('U') +
                     keys::DOWN + keys::gold(keys::PF3) + keys::DEL + keys::HELP + keys::F10 +
                     keys::ctrl('G') + "w" + keys::RET;
    EXPECT_EQ(run(in), (Words{PAGE, COMND, QUITW, DELLN, DOWN, FIND, DELCH, HELP, EXIT,
                                         WRITE, NEWL}));
}

// ---- next_command ----------------------------------------------------------------------

TEST_F(Bindings, UnboundAndEmptyKeysAreSkippedSilently) {
    static const Word empty[] = {0};
    key_bindings[117] = empty; // F9 bound to nothing
    std::string in = keys::F7 + "x" + F9 + keys::gold("b") + std::string(1, '\0') + F8 +
                     keys::gold(keys::F7) + "\xc1" + keys::gold("5") + keys::ctrl('A');
    EXPECT_EQ(run(in), (Words{'x', char_code(0xc1), '5', 1}));
}

TEST_F(Bindings, PlaybackDeliversOneWordPerCallThenReadsTheConsole) {
    static const Word seq[] = {FIND, 'a', 'b', NEWL, 0};
    key_bindings[F7_KEY] = seq;
    feed(keys::F7 + "z");
    EXPECT_EQ(next_command(), FIND);
    EXPECT_EQ(playback, seq + 1);
    EXPECT_EQ(next_command(), 'a');
    EXPECT_EQ(next_command(), 'b');
    EXPECT_EQ(next_command(), NEWL);
    EXPECT_FALSE(exhausted()) << "the console is not read while a sequence plays";
    EXPECT_EQ(next_command(), 'z');
    EXPECT_EQ(playback, nullptr);
}

// ---- define_key ------------------------------------------------------------------------

TEST_F(Bindings, EmptyDefinitionMakesAControlCharacterDoNothing) {
    EXPECT_EQ(run(DEFINE + "\x01\x01" + "\x01" + "y"), (Words{DEFIN, 'y'}));
    ASSERT_NE(key_bindings[1], nullptr);
    EXPECT_EQ(key_bindings[1][0], 0);
    feed("\x01");
    EXPECT_EQ(read_key(), K + 1) << "Ctrl-A now counts as bound";
}

TEST_F(Bindings, RecordedSearchPlaysBack) {
    // GOLD PF3 is FIND; Return is NEWL.
    std::string define = DEFINE + keys::F7 + keys::gold(keys::PF3) + "ab" + keys::RET + keys::F7;
    EXPECT_EQ(run(define + keys::F7 + "z"), (Words{DEFIN, FIND, 'a', 'b', NEWL, 'z'}));
    EXPECT_EQ(words_of(key_bindings[F7_KEY]), (Words{FIND, 'a', 'b', NEWL}));
}

TEST_F(Bindings, RecordingStoresKeyCodesAndExpandsBoundKeys) {
    static const Word empty[] = {0};
    key_bindings[117] = empty; // F9
    // 0xC1 (as the character it is) and ESC x come as codes; Ctrl-A is unbound and Tab too; KP7 is PAGE; F8 is
    // unbound and F9 empty, so they add nothing.
    std::string define = DEFINE + keys::F7 + "\xc1" + "\x1bx" + keys::ctrl('A') + "\t" + keys::KP7 +
                         F8 + F9 + keys::F7;
    run(define);
    const Words words = {char_code(0xc1), 'x', 1, '\t', PAGE};
    EXPECT_EQ(words_of(key_bindings[F7_KEY]), words);
    EXPECT_EQ(run(keys::F7), words);
}

// A sequence no key stands for is read whole and records nothing, as the key to define and
// inside the recording; the key after it is the one that counts.
TEST_F(Bindings, UnknownSequencesRecordNothing) {
    const std::string F5 = "\x1b[15~", SS3_PARAMETERS = "\x1bO1;5P";
    run(DEFINE + F5 + keys::F7 + "a" + SS3_PARAMETERS + keys::gold(F5) + "b" + keys::F7);
    EXPECT_EQ(words_of(key_bindings[F7_KEY]), (Words{'a', 'b'}));
    EXPECT_EQ(run(keys::F7), (Words{'a', 'b'}));
}

TEST_F(Bindings, RecordingAKeyCopiesItsWords) {
    run(DEFINE + keys::F7 + "xy" + keys::F7);
    run(DEFINE + F8 + keys::F7 + "z" + F8);
    run(DEFINE + keys::F7 + "q" + keys::F7);
    EXPECT_EQ(run(F8 + keys::F7), (Words{'x', 'y', 'z', 'q'}));
    EXPECT_EQ(held(), 2) << "the first sequence of F7 was released when replaced";
}

TEST_F(Bindings, KeyPlayingBackMayRedefineItself) {
    run(DEFINE + keys::F7 + DEFINE + "ab" + keys::F7); // F7: DEFIN a b
    ASSERT_EQ(words_of(key_bindings[F7_KEY]), (Words{DEFIN, 'a', 'b'}));
    feed(keys::F7 + keys::F7 + "z" + keys::F7 + keys::F7);
    EXPECT_EQ(next_command(), DEFIN);
    define_key(); // reads F7 z F7 from the console, not from the sequence
    EXPECT_EQ(words_of(key_bindings[F7_KEY]), Words{'z'});
    EXPECT_EQ(held(), 2) << "the old sequence is kept while it plays";
    EXPECT_EQ(next_command(), 'a');
    EXPECT_EQ(next_command(), 'b');
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(next_command(), 'z'); // the end of the old playback, then the new F7
    EXPECT_EQ(held(), 1) << "the old sequence is released when its playback ends";
}

TEST_F(Bindings, KeyPlayingBackMayRedefineItselfTwice) {
    run(DEFINE + keys::F7 + DEFINE + DEFINE + "a" + keys::F7); // F7: DEFIN DEFIN a
    std::string first = keys::F7 + "1" + keys::F7, second = keys::F7 + "2" + keys::F7;
    EXPECT_EQ(run(keys::F7 + first + second + keys::F7),
              (Words{DEFIN, DEFIN, 'a', '2'}));
    EXPECT_EQ(held(), 1);
}

TEST_F(Bindings, DefinKeyMayRedefineItself) {
    // Ctrl-K's default sequence lives in the command table and is never released.
    EXPECT_EQ(run(DEFINE + DEFINE + "x" + DEFINE + DEFINE), (Words{DEFIN, 'x'}));
    EXPECT_EQ(words_of(key_bindings[11]), Words{'x'});
    EXPECT_EQ(run(keys::PF1 + keys::KP0), Words{OPENL}) << "other defaults intact";
}

TEST_F(Bindings, GoldKeysDefineTheKeyAfterThem) {
    struct Prefix {
        const char* name;
        std::string bytes;
    };
    for (const Prefix& p : {Prefix{"PF1", keys::PF1}, Prefix{"Ctrl-G", keys::ctrl('G')},
                            Prefix{"CSI P", "\x9bP"}, Prefix{"GOLD PF1", keys::PF1 + keys::PF1}}) {
        SCOPED_TRACE(p.name);
        editor_globals_clear();
        std::string kp7 = p.bytes + keys::KP7;
        EXPECT_EQ(run(DEFINE + kp7 + "w" + kp7 + kp7 + keys::KP7),
                  (Words{DEFIN, 'w', PAGE}));
        EXPECT_EQ(words_of(key_bindings[70]), Words{'w'}) << "GOLD KP7 is defined";
        EXPECT_EQ(key_bindings[83], command_sequence(GOLD - COMMAND_BASE));
        EXPECT_EQ(key_bindings[7], command_sequence(GOLD - COMMAND_BASE));
    }
}

TEST_F(Bindings, DefinableKeys) {
    struct Definable {
        const char* name;
        std::string bytes;
        int slot;
    };
    for (const Definable& d : {Definable{"unbound control character", keys::ctrl('A'), 1},
                               Definable{"bound control character", keys::RET, 13},
                               Definable{"unbound terminal key", keys::F7, F7_KEY},
                               Definable{"unbound GOLD letter", keys::gold("b"), 28},
                               Definable{"bound GOLD letter", keys::gold("A"), 27},
                               Definable{"Delete", keys::DEL, 53}}) {
        SCOPED_TRACE(d.name);
        editor_globals_clear();
        EXPECT_EQ(run(DEFINE + d.bytes + "q" + d.bytes + d.bytes), (Words{DEFIN, 'q'}));
        EXPECT_EQ(words_of(key_bindings[d.slot]), Words{'q'});
    }
}

TEST_F(Bindings, IllegalKeysChangeNothing) {
    struct Illegal {
        const char* name;
        std::string bytes;
    };
    for (const Illegal& i :
         {Illegal{"printable", "a"}, Illegal{"space", " "},
          Illegal{"ESC then printable", ESC + "a"}, Illegal{"ESC ESC a", ESC + ESC + "a"},
          Illegal{"Ctrl-\\", "\x1c"}, Illegal{"Ctrl-_", "\x1f"}, Illegal{"high byte", "\xc1"},
          Illegal{"GOLD digit", keys::gold("5")}, Illegal{"GOLD high byte", keys::gold("\xff")}}) {
        SCOPED_TRACE(i.name);
        std::array<const Word*, NKEYS> before;
        std::copy(std::begin(key_bindings), std::end(key_bindings), before.begin());
        long held_before = held();
        feed(i.bytes + "r");
        define_key();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(key_bindings)));
        EXPECT_EQ(held(), held_before);
        EXPECT_EQ(read_key(), 'r') << "only the one key was read";
    }
}

// ---- Memory ----------------------------------------------------------------------------

TEST_F(Bindings, EndOfInputInsideADefinitionLeaksNothing) {
    // The fixture checks that keyboard_globals_clear releases the partial recording.
    EXPECT_EQ(run(DEFINE + keys::F7 + "abc"), (Words{DEFIN, -1}));
    EXPECT_EQ(key_bindings[F7_KEY], nullptr);
}

TEST_F(Bindings, ClearReleasesRecordingsAndRestoresDefaults) {
    run(DEFINE + keys::F7 + DEFINE + "ab" + keys::F7); // F7: DEFIN a b
    run(DEFINE + keys::PF3 + "x" + keys::PF3);         // PF3 loses FNDNX
    run(DEFINE + keys::ctrl('A') + "y" + keys::ctrl('A'));
    feed(keys::F7 + keys::F7 + "z" + keys::F7);
    ASSERT_EQ(next_command(), DEFIN);
    define_key(); // the old F7 sequence is now waiting for its playback to end
    ASSERT_EQ(next_command(), 'a');
    EXPECT_EQ(held(), 4);
    keyboard_globals_clear();
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(playback, nullptr);
    expect_default_bindings();
}

// ---- Messages, with a real control window ---------------------------------------------

class Messages : public Bindings {
  protected:
    void SetUp() override {
        Bindings::SetUp();
        ctl_setup(24, 80, 0, 0);
    }
    // The text standing on the control row.
    static std::string message() {
        return ctlwin->cline && ctlwin->cline != &ctlwin->eob ? line_text(ctlwin->cline) : "";
    }
    // define_key on the bytes; the messages standing at each key byte read, repeats dropped.
    std::vector<std::string> define(const std::string& bytes) {
        std::vector<std::string> seen;
        on_read = [&seen] {
            if (seen.empty() || seen.back() != message())
                seen.push_back(message());
        };
        feed(bytes);
        define_key();
        on_read = nullptr;
        return seen;
    }
};

const std::string PRESS = "Press key to define", END = "End definition with key being defined";

TEST_F(Messages, DefinitionPromptsThenClearsTheRow) {
    EXPECT_EQ(define(keys::F7 + "ab" + keys::F7), (std::vector<std::string>{PRESS, END}));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(msgshown, 0);
    EXPECT_EQ(words_of(key_bindings[F7_KEY]), (Words{'a', 'b'}));
}

TEST_F(Messages, IllegalKey) {
    EXPECT_EQ(define(ESC + "a"), std::vector<std::string>{PRESS});
    EXPECT_EQ(message(), "Illegal key");
    EXPECT_EQ(msgshown, 1);
}

TEST_F(Messages, PlaybackAnswersThePromptItsCommandOpens) {
    run(DEFINE + keys::F7 + keys::gold(keys::PF3) + "ab" + keys::RET + "x" + keys::F7);
    feed(keys::F7 + "y");
    ASSERT_EQ(next_command(), FIND);
    char* answer = ctl_prompt("Search For: ");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "ab");
    mem_free(answer);
    EXPECT_EQ(next_command(), 'x') << "the playback goes on after the prompt";
    EXPECT_EQ(next_command(), 'y');
}

// Every allocation a definition makes is failed in turn: one in the recording gives the
// message and keeps the old binding; one elsewhere (a message's own copy) does not stop it.
TEST_F(Messages, NoMemoryKeepsTheOldBindingAndLeaksNothing) {
    const std::string input = keys::F7 + "abc" + keys::F7;
    auto prepare = [this] {
        editor_globals_clear();
        ctl_setup(24, 80, 0, 0);
        run(DEFINE + keys::F7 + "o" + keys::F7);
        ctl_message(nullptr);
    };
    prepare();
    long calls = mem_calls();
    feed(input);
    define_key();
    calls = mem_calls() - calls;
    int failures = 0;
    for (long k = 1; k <= calls; k++) {
        SCOPED_TRACE(k);
        prepare();
        const Word* old = key_bindings[F7_KEY];
        long before = held();
        feed(input);
        mem_fail_nth(k);
        define_key();
        mem_fail_nth(0);
        if (key_bindings[F7_KEY] == old) {
            failures++;
            EXPECT_EQ(words_of(key_bindings[F7_KEY]), Words{'o'});
            EXPECT_EQ(message(), "No memory for key definition");
        } else {
            EXPECT_EQ(words_of(key_bindings[F7_KEY]), (Words{'a', 'b', 'c'}));
            EXPECT_EQ(message(), "");
        }
        ctl_message(nullptr);
        EXPECT_EQ(held(), before);
    }
    // The first block and one per recorded key.
    EXPECT_EQ(failures, 4);
}

// ---- The whole editor -------------------------------------------------------------------

class Editor : public testing::Test {
  protected:
    void SetUp() override {
        live_ = mem_live();
    }
    void TearDown() override { EXPECT_EQ(mem_live(), live_); }

  private:
    long live_ = 0;
};

TEST_F(Editor, RecordedSearchFindsByItself) {
    TempDir dir;
    dir.write("a.txt", "xx\nab\n");
    {
        Session s;
        s.keys(DEFINE + keys::F7 + keys::gold(keys::PF3) + "ab" + keys::RET + keys::F7);
        s.keys(keys::F7 + "Z" + keys::ctrl('Z'));
        EXPECT_EQ(s.run({dir.file("a.txt")}), 0);
    }
    EXPECT_EQ(dir.read("a.txt"), "xx\nZab\n");
}

TEST_F(Editor, KeyRedefinesItselfWhilePlaying) {
    TempDir dir;
    dir.write("a.txt", "xx\n");
    {
        Session s;
        s.keys(DEFINE + keys::F7 + DEFINE + "a" + keys::F7); // F7: DEFIN a
        s.keys(keys::F7 + keys::F7 + "b" + keys::F7);        // F7 redefines itself, then a
        s.keys(keys::F7 + keys::ctrl('Z'));                  // the new F7
        EXPECT_EQ(s.run({dir.file("a.txt")}), 0);
    }
    EXPECT_EQ(dir.read("a.txt"), "abxx\n");
}

TEST_F(Editor, KeysRunningOutInsideADefinitionLeakNothing) {
    TempDir dir;
    dir.write("a.txt", "xx\n");
    {
        Session s;
        s.keys(DEFINE + keys::F7 + "abc");
        EXPECT_EQ(s.run({dir.file("a.txt")}), 2);
    }
    EXPECT_EQ(dir.read("a.txt"), "xx\n");
}

} // namespace
