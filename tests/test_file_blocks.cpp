// Reading files larger than the blocks they are read in: whatever falls on a block boundary
// (a line end, a line longer than a block, a NUL, the last line without its line end), the
// Lines are exactly the file's lines, each cut at its first NUL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "text/text.h"
#include "window/record.h"

namespace {

using Texts = std::vector<std::string>;

// The reference reading: the file split at its line ends, each line's text up to a NUL.
Texts read_by_lines(const std::string& content) {
    Texts t;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t nl = content.find('\n', at);
        std::size_t end = nl == std::string::npos ? content.size() : nl;
        std::string line = content.substr(at, end - at);
        t.push_back(line.substr(0, line.find('\0')));
        at = end + 1;
    }
    return t;
}

Load expected_code(const std::string& content) {
    return content.find('\0') == std::string::npos ? Load::done : Load::read_failed;
}

// Text of lines of every awkward length (empty, around the piece size, several pieces),
// some with a NUL inside, after `pad` characters that shift where the blocks fall.
std::string awkward_text(unsigned seed, int pad, bool final_line_end) {
    std::mt19937 rng(seed);
    const int lengths[] = {0, 1, 40, 1197, 1198, 1199, 1200, 2398, 2399, 2400, 5000, 65535,
                           65536, 70000, 140000};
    std::string s(static_cast<std::size_t>(pad), 'p');
    s += '\n';
    while (s.size() < 600000) {
        int len = rng() % 3 == 0 ? lengths[rng() % std::size(lengths)] : static_cast<int>(rng() % 90);
        std::string line;
        for (int i = 0; i < len; i++)
            line += static_cast<char>('a' + rng() % 26);
        if (len > 0 && rng() % 10 == 0)
            line[rng() % static_cast<unsigned>(len)] = '\0';
        s += line;
        s += '\n';
    }
    s += "last";
    if (final_line_end)
        s += '\n';
    return s;
}

class FileBlocks : public CleanEditorTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        CleanEditorTest::SetUp();
        ctl_setup(24, 80, 0, 0); // messages stand in the control window's Line
        list_init(&text);
    }
    void TearDown() override {
        lines_free(text.next, &text);
        CleanEditorTest::TearDown();
    }
    Texts loaded() const {
        Texts t;
        for (const Line* l = text.next; l != &text; l = l->next)
            t.emplace_back(line_text(l));
        return t;
    }

    TempDir dir;
    SentinelLine<6> text{{}, "[EOB]"};
};

TEST_P(FileBlocks, LinesAreThoseOfTheFile) {
    for (bool final_line_end : {true, false}) {
        std::string content = awkward_text(static_cast<unsigned>(GetParam()) + 1, GetParam(),
                                           final_line_end);
        dir.write("in.txt", content);
        ASSERT_EQ(file_load(dir.file("in.txt").c_str(), &text), expected_code(content));
        Texts want = read_by_lines(content);
        Texts got = loaded();
        ASSERT_EQ(got.size(), want.size()) << "final line end " << final_line_end;
        for (std::size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(got[i], want[i]) << "Line " << i << ", final line end " << final_line_end;
        lines_free(text.next, &text);
    }
}

// Paddings that put a line end, a long line and a NUL on and around the first block
// boundaries.
INSTANTIATE_TEST_SUITE_P(Paddings, FileBlocks,
                         testing::Values(0, 1, 599, 1197, 1198, 1199, 1200, 65534, 65535, 65536,
                                         66000),
                         [](const testing::TestParamInfo<int>& p) {
                             return "padding_" + std::to_string(p.param);
                         });

// A line end just before, on and just after the end of the first block.
TEST_F(FileBlocks, LineEndsOnTheBlockBoundary) {
    for (int shift : {-1, 0, 1}) {
        std::string content;
        const std::string line(1023, 'q'); // 1024 bytes with its line end: 64 per block
        content.append(static_cast<std::size_t>(1023 + shift), 'z');
        content += '\n';
        for (int i = 0; i < 200; i++)
            content += line + '\n';
        dir.write("in.txt", content);
        ASSERT_EQ(file_load(dir.file("in.txt").c_str(), &text), Load::done);
        EXPECT_EQ(loaded(), read_by_lines(content)) << shift;
        lines_free(text.next, &text);
    }
}

// NULs anywhere, many to a line or none for a long way, across block boundaries: every Line
// is its line up to the first NUL.
TEST_F(FileBlocks, NulsAnywhereCutTheirLines) {
    std::mt19937 rng(7);
    for (int density : {2, 50, 20000}) {
        std::string content;
        while (content.size() < 300000) {
            const unsigned r = rng() % static_cast<unsigned>(density + 2);
            content += r == 0 ? '\0' : r == 1 ? '\n' : 'x';
        }
        dir.write("in.txt", content);
        ASSERT_EQ(file_load(dir.file("in.txt").c_str(), &text), Load::read_failed) << density;
        EXPECT_EQ(loaded(), read_by_lines(content)) << density;
        lines_free(text.next, &text);
    }
}

// Writing a text larger than the blocks it is written in, with a Line longer than a block
// among lines of every length: the file holds every Line and its line end, in order; a
// partial write of the same text ends with the partial last line after the whole ones.
TEST_F(FileBlocks, WrittenFileHoldsEveryLineAcrossBlocks) {
    std::mt19937 rng(99);
    Texts lines;
    for (int i = 0; i < 4000; i++)
        lines.emplace_back(static_cast<std::size_t>(rng() % 120), static_cast<char>('a' + i % 26));
    lines[1500] = std::string(300000, 'L'); // longer than a block
    lines[1501] = std::string(262143, 'M'); // a block with its line end
    lines[1502] = std::string(65535, 'N');
    for (const std::string& t : lines)
        ASSERT_NE(line_insert(&text, t.c_str(), -1), &text);
    std::string want;
    for (const std::string& t : lines)
        want += t + "\n";

    EXPECT_EQ(file_write(dir.file("out.txt").c_str(), text.next, &text, 0, -1, -1), 4000);
    EXPECT_EQ(dir.read("out.txt"), want);

    // From index 3 of the first Line, 3000 Lines, then Line 3001 up to its index 5.
    Line* last = text.next;
    for (int i = 0; i < 3000; i++)
        last = last->next;
    std::string part = lines[0].substr(std::min<std::size_t>(3, lines[0].size())) + "\n";
    for (int i = 1; i < 3000; i++)
        part += lines[i] + "\n";
    std::string tail = lines[3000].substr(0, 5);
    int expect = 3000;
    if (!tail.empty()) {
        part += tail + "\n";
        expect++;
    }
    EXPECT_EQ(file_write(dir.file("part.txt").c_str(), text.next, &text, 3, 5, 3000), expect);
    EXPECT_EQ(dir.read("part.txt"), part);
}

// A write that fails on the device is reported as failed, however much was held back.
TEST_F(FileBlocks, WriteToAFullDeviceFails) {
    const std::string full = dir.full_device("full");
    if (full.empty())
        GTEST_SKIP() << "no device node can be made here";
    for (int n : {1, 100000}) {
        lines_free(text.next, &text);
        for (int i = 0; i < n; i++)
            ASSERT_NE(line_insert(&text, "some text", -1), &text);
        EXPECT_EQ(file_write(full.c_str(), text.next, &text, 0, -1, -1), -1) << n;
        EXPECT_EQ(std::string(list_empty(&ctlwin->eob) ? "" : line_text(ctlwin->eob.next)),
                  "Error writing output file " + full);
    }
}

} // namespace
