// Strings the user supplies (arguments, file names, prompt answers) never reach the terminal
// or standard error raw: wherever they are printed outside the text they are shown as the
// status line shows names, by their low 7 bits with control characters and DEL named. A
// name holding an OSC sequence (ESC ] 0 ; ... BEL, or its 8-bit form 0x9D ... 0x9C) must
// not retitle the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using keys::gold;

const std::string EXIT_KEY = keys::ctrl('Z');
const std::string OSC7 = "\x1b]0;PWNED\x07";
const std::string OSC8 = "\x9d" "0;PWNED\x9c";
// A name with both; typed keys can carry only the 8-bit one (ESC would start a key).
const std::string HOSTILE = "x" + OSC7 + OSC8;
const std::string TYPED_HOSTILE = "y" + OSC8 + "\x01";

// Bytes that would act on the terminal if a name were passed on raw. The editor's own
// output has ESC only as the start of its control sequences and never BEL, OSC or ST.
void expect_no_raw_name(const std::string& bytes) {
    EXPECT_EQ(bytes.find('\x07'), std::string::npos) << show_bytes(bytes);
    EXPECT_EQ(bytes.find("\x1b]"), std::string::npos) << show_bytes(bytes);
    EXPECT_EQ(bytes.find('\x9d'), std::string::npos) << show_bytes(bytes);
    EXPECT_EQ(bytes.find('\x9c'), std::string::npos) << show_bytes(bytes);
    EXPECT_EQ(bytes.find('\x01'), std::string::npos) << show_bytes(bytes);
}

TEST(HostileNames, ABadOptionIsEchoedByPrintableNames) {
    TempDir dir;
    Session s;
    EXPECT_EQ(run_in_folder_keeping_stderr(s, dir, {"-x" + OSC7 + OSC8 + "\x7f", "a.txt"}), 1);
    EXPECT_EQ(s.output, "");
    EXPECT_EQ(dir.read("stderr"), "Illegal switch -x<ESC>]0;PWNED<BEL>^]0;PWNED^\\<DEL>\n"
                                  "Usage: pliv [-p24 -w80 -7 -o -R -dnode] [+N] file ...\n");
}

struct NameCase {
    const char* what;
    bool exists;      // the hostile file exists
    std::string keys; // typed after start-up
    std::string shown; // a part of the screen that shows the name by printable names
};

TEST(HostileNames, FileNamesInMessagesQuestionsAndStatusLinesAreShownByNames) {
    const std::string missing_folder = "none/";
    const NameCase cases[] = {
        {"the question for a file that cannot be read", false, "n" + keys::RET,
         "x<ESC>]0;PWNED<BEL>^]0;PWNED^\\ - proceed?"},
        {"the status line", true, EXIT_KEY, "x<ESC>]0;PWNED<BEL>^]0;PWNED^\\"},
        {"INCLD of a typed name that cannot be read", true,
         gold("I") + TYPED_HOSTILE + keys::RET, "Error opening y^]0;PWNED^\\^A"},
        {"WRITE to a typed name that cannot be made", true,
         gold("W") + missing_folder + TYPED_HOSTILE + keys::RET + "C" + keys::RET,
         "Error opening output file none/y^]0;PWNED^\\^A"},
        {"the answer as it is typed", true, keys::FIND + TYPED_HOSTILE,
         "Search For: y^]0;PWNED^\\^A"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.exists)
            dir.write(HOSTILE, "text\n");
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        Session s;
        std::vector<std::size_t> before; // the output as each key byte was about to be read
        s.on_read = [&] { before.push_back(s.output.size()); };
        s.keys(c.keys + EXIT_KEY);
        s.run({"-p24", "-w80", HOSTILE});
        ASSERT_EQ(chdir(here), 0);
        expect_no_raw_name(s.output);
        ASSERT_FALSE(before.empty());
        // The screen as the last key came (declining the only file ends the run before it).
        std::size_t at = std::min(c.keys.size(), before.size() - 1);
        VtScreen vt(24, 80);
        vt.feed(s.output.substr(0, before[at]));
        std::string screen;
        for (const std::string& r : vt.rows())
            screen += r + "\n";
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    }
}

// The line on standard error about an emergency file names both files by printable names.
TEST(HostileNames, EmergencyFileLinesOnStandardErrorAreShownByNames) {
    TempDir dir;
    dir.write(HOSTILE, "text\n");
    Session s;
    s.keys("changed ");
    int status = run_in_folder_keeping_stderr(s, dir, {HOSTILE});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(dir.read(HOSTILE + ".save"), "changed text\n");
    const std::string name = "x<ESC>]0;PWNED<BEL>^]0;PWNED^\\";
    EXPECT_EQ(dir.read("stderr"), name + ": unsaved text written to " + name + ".save\n");
}

} // namespace
