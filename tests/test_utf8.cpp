// UTF-8 mode (a UTF-8 locale): the text stays bytes, but is shown, moved over and deleted by
// characters; bytes of no valid sequence are named by their value. Every run here is watched
// by the screen oracle with the emulator decoding UTF-8, and the files are checked on disk.
#include "support/e2e.h"

#include "control/control.h"
#include "text/text.h"

namespace {

// "café naïve 中文 end": é and ï take two bytes, 中 and 文 three bytes and two columns.
const std::string mixed = "caf\xc3\xa9 na\xc3\xafve \xe4\xb8\xad\xe6\x96\x87 end";

// One run of the editor on t.txt in UTF-8 mode.
struct Utf8Run {
    ScriptRun run;
    std::string saved; // t.txt afterwards
};

Utf8Run run_utf8(const std::string& text, const std::string& script,
                 std::vector<std::string> args = {}) {
    Utf8Locale utf8;
    TempDir dir;
    dir.write("t.txt", text);
    args.push_back(dir.file("t.txt"));
    Utf8Run r;
    r.run = run_script(args, script);
    r.saved = dir.read("t.txt");
    return r;
}

TEST(Utf8Show, MixedScriptsShowAsCharacters) {
    Utf8Run r = run_utf8(mixed + "\n", "<SCREEN> <C-Z>");
    ASSERT_EQ(r.run.oracle, "");
    ASSERT_EQ(r.run.at.size(), 1u);
    EXPECT_EQ(r.run.at[0][0], mixed);
}

} // namespace
