// Bytes from 0x80 up as a UTF-8 or Latin-1 terminal sends them: text wherever they come from
// (typed, after GOLD, in a prompt's answer, played back from a key definition), never the
// command that has their code. A paste of "café" must not run EXIT on its second byte.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using keys::ctrl;

const std::string EXIT_KEY = ctrl('Z');
const std::string DEFINE = ctrl('K');

// The names in a folder.
std::set<std::string> names_in(const std::string& path) {
    std::set<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

struct Text {
    const char* what;
    std::string bytes;
    std::string shown; // as the screen shows it: each byte by its low 7 bits
};

// Among them the bytes of EXIT (0xA9), WRITE (0xA5), DELCH (0x80), BOTOM (0x9C), DELC (0x8D)
// and QUIT (0xAA).
const Text texts[] = {
    {"UTF-8 cafe with e acute", "caf\xc3\xa9", "cafC)"},
    {"curly quotes", "\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x98s\xe2\x80\x99",
     "b<NUL>^\\qb<NUL>^] b<NUL>^Xsb<NUL>^Y"},
    {"copyright sign", "\xc2\xa9 2024", "B) 2024"},
    {"yen sign", "\xc2\xa5" "5", "B%5"},
    {"Latin-1 bytes", "\xe9t\xe9 \x8d\xaa\xff", "iti <CR>*<DEL>"},
};

struct Way {
    const char* what;
    std::string (*keys)(const std::string& text);
    std::string before;   // the file before
    std::string (*after)(const std::string& text);
};

// GOLD before every byte from 0x80 (GOLD before a letter would make a GOLD letter).
std::string high_bytes_after_gold(const std::string& text) {
    std::string k;
    for (char c : text)
        k += (static_cast<unsigned char>(c) >= 0x80 ? keys::PF1 : "") + std::string(1, c);
    return k;
}

const Way ways[] = {
    {"typed", [](const std::string& t) { return t; }, "end\n",
     [](const std::string& t) { return t + "end\n"; }},
    {"after GOLD", high_bytes_after_gold, "end\n",
     [](const std::string& t) { return t + "end\n"; }},
    // The search answer is the bytes; the cursor goes to them and # marks where it went.
    {"as a search answer",
     [](const std::string& t) { return keys::FIND + t + keys::RET + "#"; }, "",
     [](const std::string& t) { return "first " + t + "\nthen #" + t + " again\n"; }},
    // Recorded for F7 and played back twice.
    {"in a key definition",
     [](const std::string& t) { return DEFINE + keys::F7 + t + keys::F7 + keys::F7 + keys::F7; },
     "end\n", [](const std::string& t) { return t + t + "end\n"; }},
};

TEST(EightBitText, IsInsertedByteForByteAndRunsNoCommand) {
    for (const Way& way : ways)
        for (const Text& text : texts) {
            SCOPED_TRACE(std::string(way.what) + ": " + text.what);
            TempDir dir;
            // The search starts on the second line, so it must find the second occurrence.
            const bool search = way.before.empty();
            const std::string before =
                search ? "first " + text.bytes + "\nthen " + text.bytes + " again\n" : way.before;
            dir.write("a.txt", before);
            Session s;
            std::string k = search ? keys::DOWN : "";
            k += way.keys(text.bytes);
            s.keys(k + EXIT_KEY);
            int status = s.run({dir.file("a.txt")});
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(s.input_exhausted()) << "a command ended the run early";
            EXPECT_EQ(dir.read("a.txt"), way.after(text.bytes));
            // Only the save at the end wrote anything: no WRITE, no other file.
            EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.txt", "a.Bu"}));
            EXPECT_EQ(dir.read("a.Bu"), before);
        }
}

// The screen shows such bytes as it shows them read from a file: by their low 7 bits, with
// control characters and DEL by name.
TEST(EightBitText, TypedBytesAreShownAsTheSameBytesReadFromAFile) {
    for (const Text& text : texts) {
        SCOPED_TRACE(text.what);
        TempDir dir;
        dir.write("a.txt", text.bytes + "\n");
        dir.write("b.txt", "\n");
        for (const std::string name : {"a.txt", "b.txt"}) {
            Session s;
            std::size_t before_exit = 0;
            s.on_read = [&] { before_exit = s.output.size(); };
            s.keys((name == "b.txt" ? text.bytes : "") + EXIT_KEY);
            EXPECT_EQ(s.run({"-p8", dir.file(name)}), 0);
            VtScreen vt(8, 80);
            vt.feed(s.output.substr(0, before_exit));
            EXPECT_EQ(vt.row(0), text.shown) << name;
        }
    }
}

} // namespace
