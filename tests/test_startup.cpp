// Start-up: the option check, the banner and the usage line, driven through the real entry
// point with a fake console.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string usage = "Usage: pliv [-p24 -w80 -7 -o -dnode -jfile -rfile] file[,...]\r\n";

struct BadOption {
    std::vector<std::string> args;
    std::string message;
};

class BadOptions : public testing::TestWithParam<BadOption> {};

TEST_P(BadOptions, PrintMessageAndUsageAndTouchNothing) {
    TempDir dir;
    dir.write("a.txt", "keep\n");
    Session s;
    std::vector<std::string> args = GetParam().args;
    args.push_back(dir.file("a.txt"));
    int status = s.run(args);
    EXPECT_NE(status, 0);
    EXPECT_EQ(show_bytes(s.output), show_bytes(GetParam().message + usage));
    EXPECT_EQ(dir.read("a.txt"), "keep\n");
    EXPECT_FALSE(dir.exists("a.Bu"));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, BadOptions,
    testing::Values(BadOption{{"-x"}, "Illegal switch -x\r\n"},
                    BadOption{{"-p7"}, "Screen length error - 7\r\n"},
                    BadOption{{"-w400"}, "Screen width error - 400\r\n"},
                    BadOption{{"-p"}, "Screen length error - 0\r\n"},
                    BadOption{{"-jfile"}, "Illegal switch -jfile\r\n"},
                    BadOption{{"-"}, "Illegal switch -\r\n"},
                    BadOption{{"-x", "-p3"}, "Illegal switch -x\r\n"},
                    BadOption{{"-p", "30"}, "Screen length error - 0\r\n"},
                    BadOption{{"-P24"}, "Illegal switch -P24\r\n"}));

} // namespace
