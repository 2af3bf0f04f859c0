// Bracketed paste: the terminal wraps pasted text in ESC [ 200 ~ ... ESC [ 201 ~, and the
// editor takes all of it as text. Nothing in it runs as a command, every line end is one line
// break, the window is drawn once the whole text is in, a prompt takes the first line and a
// key definition records the characters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/driver.h"
#include "support/harness.h"
#include "support/program.h"
#include "support/pty.h"

namespace {

using edit_test::ByName;
using edit_test::window_rows;

const std::string EXIT_KEY = keys::ctrl('Z');

std::string paste(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

struct PasteCase {
    const char* name;
    std::string keys;  // before EXIT, on a file holding "end\n" with the cursor at its start
    std::string saved; // the file afterwards
};

class PasteIsText : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteIsText, LandsInTheFileAsItsCharacters) {
    Editor e;
    e.dir.write("f.txt", "end\n");
    e.key(GetParam().keys + EXIT_KEY);
    ASSERT_EQ(e.run({e.file("f.txt")}), 0);
    EXPECT_EQ(show_bytes(e.dir.read("f.txt")), show_bytes(GetParam().saved));
}

INSTANTIATE_TEST_SUITE_P(
    Paste, PasteIsText,
    testing::Values(
        PasteCase{"keys_and_commands_are_text",
                  paste("a\x1a" "b\x04" "c\x1bOP" "d\x1b[Ae\x0b" "f\x7f"),
                  "a\x1a" "b\x04" "c\x1bOP" "d\x1b[Ae\x0b" "f\x7f" "end\n"},
        PasteCase{"every_line_end_is_one_break", paste("one\r\ntwo\rthree\nfour\r\n\r\n"),
                  "one\ntwo\nthree\nfour\n\nend\n"},
        PasteCase{"a_CR_LF_pair_split_by_nothing_else", paste("a\r\r\nb\n\rc"),
                  "a\n\nb\n\nc" "end\n"},
        PasteCase{"NUL_bytes_are_dropped", paste(std::string("a\0b", 3)), "abend\n"},
        PasteCase{"bytes_from_0x80_as_they_came", paste("caf\xc3\xa9 \x9b\x8f"),
                  "caf\xc3\xa9 \x9b\x8f" "end\n"},
        PasteCase{"the_end_marker_begun_inside_the_text",
                  paste("x\x1b[201y\x1b[20~\x1b[2z\x1b\x1b[201"), "x\x1b[201y\x1b[20~\x1b[2z\x1b\x1b[201end\n"},
        PasteCase{"an_empty_paste", paste("") + "#", "#end\n"},
        PasteCase{"GOLD_before_a_paste_is_dropped", keys::PF1 + paste("ab") + "c", "abcend\n"},
        PasteCase{"typing_goes_on_after_it", paste("one\ntwo") + "#", "one\ntwo#end\n"},
        PasteCase{"into_the_middle_of_a_line", keys::RIGHT + paste("1\n2") + keys::KPCOMMA,
                  "e1\n2d\n"}),
    ByName());

// The screen is drawn once the whole paste is in: nothing is sent while its bytes are read,
// and then the window shows the new text.
TEST(Paste, DrawsTheWindowOnceAtTheEnd) {
    Editor e;
    e.dir.write("f.txt", "end\n");
    std::size_t start = e.key(paste("alpha\nbeta\ngamma "));
    std::size_t next = e.key(EXIT_KEY);
    ASSERT_EQ(e.run({"-p22", "-w80", e.file("f.txt")}), 0);
    EXPECT_EQ(show_bytes(e.sent(start + 1, next - 1)), "") << "output while the paste came in";
    auto v = e.screen(22, 80, next);
    std::vector<std::string> rows;
    for (int r = 0; r <= edit_test::MAXR; r++)
        rows.push_back(v->row(r));
    EXPECT_EQ(rows, window_rows({"alpha", "beta", "gamma end"}, 0));
    EXPECT_EQ(v->cursor_row(), 2);
    EXPECT_EQ(v->cursor_col(), 6);
}

// A prompt takes the paste's first line into its answer: the line end does not end the
// answer and the rest of the paste is dropped.
TEST(Paste, APromptTakesTheFirstLine) {
    Editor e;
    e.dir.write("f.txt", "hay\nneedle\n");
    e.key(keys::gold(keys::PF3) + paste("nee\ndropped\r\nalso") + "dl" + keys::RET);
    std::size_t shown = e.key("#");
    e.key(EXIT_KEY);
    ASSERT_EQ(e.run({e.file("f.txt")}), 0);
    EXPECT_EQ(e.dir.read("f.txt"), "hay\n#needle\n");
    EXPECT_EQ(e.screen(24, 80, shown)->row(23), "") << "the search found the text";
    Editor asked;
    asked.dir.write("f.txt", "a\nb\n");
    asked.key(keys::gold("G"));
    std::size_t answer = asked.key(paste("2\r\n3"));
    asked.key(keys::RET + "#" + EXIT_KEY);
    ASSERT_EQ(asked.run({asked.file("f.txt")}), 0);
    EXPECT_EQ(asked.screen(24, 80, answer + paste("2\r\n3").size())->row(23), "Line Number: 2");
    EXPECT_EQ(asked.dir.read("f.txt"), "a\n#b\n");
}

// DEFIN records a paste as its characters, each line end as NEWL; the key then types them.
TEST(Paste, AKeyDefinitionRecordsItsCharacters) {
    Editor e;
    e.dir.write("f.txt", "end\n");
    e.key(keys::ctrl('K') + keys::F7 + paste("a\x1a\r\nb") + keys::F7 + keys::F7 + keys::F7);
    e.key(EXIT_KEY);
    ASSERT_EQ(e.run({e.file("f.txt")}), 0);
    EXPECT_EQ(show_bytes(e.dir.read("f.txt")), show_bytes("a\x1a\nba\x1a\nbend\n"));
}

// A paste is no key that can be defined.
TEST(Paste, IsNoKeyToDefine) {
    Editor e;
    e.dir.write("f.txt", "end\n");
    e.key(keys::ctrl('K'));
    std::size_t shown = e.key(paste("x"));
    e.key("y" + EXIT_KEY);
    ASSERT_EQ(e.run({e.file("f.txt")}), 0);
    EXPECT_EQ(e.screen(24, 80, shown + paste("x").size())->row(23), "Illegal key");
    EXPECT_EQ(e.dir.read("f.txt"), "yend\n");
}

// ---- A paste that does not end -------------------------------------------------------------
// Pasted text is the user's text: it goes in as it arrives, so the end of input, a hangup
// or a paste whose end marker never comes loses none of it.

const std::string ORIGINAL = "one\ntwo\n";

std::vector<std::string> scratch_env(const TempDir& d) {
    return {"HOME=" + d.path(), "XDG_CONFIG_HOME=" + d.path(), "LC_ALL=C"};
}

// The input ends inside a paste (a pipe here): the text typed and every pasted byte are
// rescued, the Ctrl-D in it still text.
TEST(PasteUnended, TheEndOfInputRescuesEveryPastedByte) {
    NEED_BINARY();
    TempDir d;
    d.write("f.txt", ORIGINAL);
    ProgramRun r = run_program({editor_binary(), "-p24", "-w80", "f.txt"},
                               "TYPED \x1b[200~PASTED\rmore\x04\x1b[20", {.cwd = d.path(),
                               .env = scratch_env(d)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(show_bytes(d.read("f.txt.save")),
              show_bytes("TYPED PASTED\nmore\x04\x1b[20one\ntwo\n"));
    EXPECT_EQ(d.read("f.txt"), ORIGINAL);
    EXPECT_EQ(r.err, "f.txt: unsaved text written to f.txt.save\n");
}

struct PtyRun {
    Pty pty;
    pid_t pid = -1;
    std::string out;
    bool start(const TempDir& d) {
        if (!pty.open())
            return false;
        int null = ::open("/dev/null", O_WRONLY);
        pid = spawn_on_pty(pty, {editor_binary(), "-7", "-p24", "-w80", "f.txt"}, d.path(),
                           scratch_env(d), null);
        ::close(null);
        return read_until(pty.master, out, "f.txt");
    }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
};

// The terminal is killed or the link drops mid-paste: what came is inserted at once, and a
// hangup then rescues it.
TEST(PasteUnended, AHangupRescuesWhatCame) {
    NEED_BINARY();
    TempDir d;
    d.write("f.txt", ORIGINAL);
    PtyRun run;
    ASSERT_TRUE(run.start(d));
    run.type("a\x1b[200~PASTED\rmore");
    // The pasted text on the screen shows that it went in before its end.
    EXPECT_TRUE(read_until(run.pty.master, run.out, "more")) << show_bytes(run.out);
    kill(run.pid, SIGHUP);
    EXPECT_EQ(wait_status(run.pid), 128 + SIGHUP);
    EXPECT_EQ(d.read("f.txt.save"), "aPASTED\nmoreone\ntwo\n");
}

// A paste with no byte for about 2 s ends as if its end marker had come, which the control
// row says; the keys after it are keys again, and an end marker that comes late is an
// unknown key and does nothing.
TEST(PasteUnended, EndsAfterTwoSecondsOfSilence) {
    NEED_BINARY();
    TempDir d;
    d.write("f.txt", ORIGINAL);
    PtyRun run;
    ASSERT_TRUE(run.start(d));
    const auto began = std::chrono::steady_clock::now();
    run.type("\x1b[200~abc\r");
    EXPECT_TRUE(read_until(run.pty.master, run.out, "Paste ended: nothing came"))
        << show_bytes(run.out);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    run.type("\x1b[201~x" + EXIT_KEY);
    EXPECT_EQ(wait_status(run.pid), 0);
    EXPECT_EQ(d.read("f.txt"), "abc\nxone\ntwo\n");
}

// A paste that comes in parts: a prompt still takes only its first line, also when the
// rest comes in a later part.
TEST(PasteUnended, APromptTakesTheFirstLineOfAPasteInParts) {
    NEED_BINARY();
    TempDir d;
    d.write("f.txt", edit_test::numbered_lines(30));
    PtyRun run;
    ASSERT_TRUE(run.start(d));
    run.type(keys::gold("G") + "\x1b[200~2\r");
    EXPECT_TRUE(read_until(run.pty.master, run.out, "Line Number: \x1b[4h2")) << show_bytes(run.out);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.type("3\x1b[201~\r#" + EXIT_KEY);
    EXPECT_EQ(wait_status(run.pid), 0);
    EXPECT_EQ(d.read("f.txt").substr(0, 8), "1\n#2\n3\n4");
}

} // namespace
