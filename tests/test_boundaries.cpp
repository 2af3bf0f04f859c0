// The terminal boundary in the sources: only terminal/ sends control sequences and changes
// the terminal cache (cwin, curr, curc, curattr), so that the cache always tells the truth
// about the terminal. Everything else draws through term_* and update_* calls. The sources
// are read from PLIV_SOURCE_DIR, else from the tree this file was compiled from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Hit {
    std::string where;
    std::string line;
};

// Every line of the .cpp and .h files under `folder` that matches `pattern`, comments aside.
std::vector<Hit> find(const fs::path& folder, const std::regex& pattern) {
    std::vector<Hit> hits;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        std::ifstream f(entry.path());
        std::string line;
        for (int n = 1; std::getline(f, line); n++) {
            const std::string code = line.substr(0, line.find("//"));
            if (std::regex_search(code, pattern))
                hits.push_back({entry.path().filename().string() + ":" + std::to_string(n), line});
        }
    }
    return hits;
}

std::string listed(const std::vector<Hit>& hits) {
    std::ostringstream s;
    for (const Hit& h : hits)
        s << "\n  " << h.where << ": " << h.line;
    return s.str();
}

fs::path source_dir() {
    const char* p = std::getenv("PLIV_SOURCE_DIR");
    if (p && *p)
        return p;
    const fs::path here = fs::path(__FILE__);
    return here.is_absolute() ? here.parent_path().parent_path() : fs::path();
}

const char* const outside_terminal[] = {"control", "edit", "window", "text", "keyboard"};

TEST(TerminalBoundary, OnlyTheTerminalLayerChangesTheCache) {
    if (!fs::is_directory(source_dir() / "terminal"))
        GTEST_SKIP() << "no source tree found (set PLIV_SOURCE_DIR)";
    const std::regex write(R"(\b(cwin|curr|curc|curattr)\s*([-+&|^]?=[^=]|\+\+|--))");
    for (const char* folder : outside_terminal) {
        SCOPED_TRACE(folder);
        const auto hits = find(source_dir() / folder, write);
        EXPECT_TRUE(hits.empty()) << listed(hits);
    }
}

TEST(TerminalBoundary, OnlyTheTerminalLayerSendsControlSequences) {
    if (!fs::is_directory(source_dir() / "terminal"))
        GTEST_SKIP() << "no source tree found (set PLIV_SOURCE_DIR)";
    // The introducers themselves, or an escape written into an output call.
    const std::regex sequence(R"(\b(csi|nel)\b|out_\w+\(.*(\\033|\\x1b|\\x9b|\\e))");
    for (const char* folder : outside_terminal) {
        SCOPED_TRACE(folder);
        const auto hits = find(source_dir() / folder, sequence);
        EXPECT_TRUE(hits.empty()) << listed(hits);
    }
}

// The folders below control reach into it only for what every folder may use: the way to
// the user (control/messages.h) and the command codes (control/commands.h). Two other arrows
// go to the run settings (control/control.h): the window ring lays the screen out by its
// size, and the key read hands a change of the terminal's size on (screen_resized).
TEST(ControlBoundary, OtherFoldersIncludeOnlyTheMessagesAndTheCommandCodes) {
    if (!fs::is_directory(source_dir() / "control"))
        GTEST_SKIP() << "no source tree found (set PLIV_SOURCE_DIR)";
    const std::regex include(R"re(#include\s*"control/(\w+\.h)")re");
    for (const char* folder : {"edit", "window", "text", "keyboard", "terminal", "platform"}) {
        SCOPED_TRACE(folder);
        std::vector<Hit> upward;
        for (const Hit& h : find(source_dir() / folder, include)) {
            std::smatch m;
            std::regex_search(h.line, m, include);
            const bool allowed = m[1] == "messages.h" || m[1] == "commands.h" ||
                                 (m[1] == "control.h" && (h.where.rfind("ring.cpp:", 0) == 0 ||
                                                          h.where.rfind("decode.cpp:", 0) == 0));
            if (!allowed)
                upward.push_back(h);
        }
        EXPECT_TRUE(upward.empty()) << listed(upward);
    }
}

// What the editor shows the user is written once, in control/messages.h: no source hands a
// string literal to the control window.
TEST(MessagesBoundary, TheControlWindowIsGivenOnlyTheFixedTexts) {
    if (!fs::is_directory(source_dir() / "control"))
        GTEST_SKIP() << "no source tree found (set PLIV_SOURCE_DIR)";
    const std::regex literal(R"re(\bctl_(message|prompt|yesno)\(\s*")re");
    for (const char* folder : {"control", "edit", "window", "text", "keyboard", "terminal"}) {
        SCOPED_TRACE(folder);
        const auto hits = find(source_dir() / folder, literal);
        EXPECT_TRUE(hits.empty()) << listed(hits);
    }
}

// Every change of a window's text goes through the window-text operations of text/ (text_*),
// which record it for the undo history and the change journal both: no other folder calls the
// history's own operations, nor changes a Line's text in place of the text_* operations. The
// raw Line operations that remain outside text/ make Lines of the scratch buffers and new
// Lines; the control window's prompt line (control/ctlwin.cpp) is no file's text.
TEST(TextBoundary, OnlyTheWindowTextOperationsChangeAWindowsText) {
    if (!fs::is_directory(source_dir() / "text"))
        GTEST_SKIP() << "no source tree found (set PLIV_SOURCE_DIR)";
    const std::regex history(R"(\bhist_(mark|splice|line_\w+|lend|buffer_free|take_back|undo|redo|recording)\s*\()");
    const std::regex in_place(R"(\bline_(replace|remade|substitute)\s*\()");
    for (const char* folder : {"control", "edit", "window", "keyboard", "terminal", "platform"}) {
        SCOPED_TRACE(folder);
        auto hits = find(source_dir() / folder, history);
        for (const Hit& h : find(source_dir() / folder, in_place))
            if (h.where.rfind("ctlwin.cpp:", 0) != 0)
                hits.push_back(h);
        EXPECT_TRUE(hits.empty()) << listed(hits);
    }
}

} // namespace
