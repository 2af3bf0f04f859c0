// The screen oracle itself: it passes a correct session and reports every kind of fault it
// is meant to catch when the screen (or the records) are tampered with at a key boundary.
#include "support/e2e.h"

#include "control/control.h"
#include "window/record.h"

namespace {

// Runs scripted editor sessions in this process and mirrors their output in a VtScreen from the
// on_read hook. At one key boundary the hook breaks either the emulated screen or the live window
// record, then calls check_screen, which compares the two and returns its report as text, empty
// when they agree. The hook only stores that text, and the assertions follow once the session has
// ended. The last test needs no session and checks expected_row_text directly against a table.
struct Tamper {
    const char* what;
    const char* bytes;  // fed to the emulator after the editor's output (7-bit controls)
    const char* report; // a piece of the report expected
};

// Row 1 begins with a tab, so its select range includes blank cells, and the third line is wider
// than 40 columns, so its row ends in the diamond.
const char* const start_text = "alpha\n\tbeta\x01\nthe third line goes on and on beyond the edge of"
                               " the forty column screen\n";

class OracleCatches : public testing::TestWithParam<Tamper> {};

TEST_P(OracleCatches, TamperedScreen) {
    TempDir dir;
    dir.write("t.txt", start_text);
    dir.write("u.txt", "another window, so that t.txt's status line has a row of its own\n");
    KeyScript ks = parse_keys("<DOWN> <KP.> <RIGHT> <RIGHT> <C-Z>");
    VtScreen vt(24, 40);
    Session s;
    s.keys(ks.bytes());
    std::size_t fed = 0;
    std::string clean, tampered;
    // s.output keeps growing, so fed marks what the emulator already has; feeding a part twice
    // would repeat its cursor moves and text.
    s.on_read = [&] {
        vt.feed(std::string_view(s.output).substr(fed));
        fed = s.output.size();
        if (s.bytes_read() == static_cast<int>(ks.boundaries()[4])) {
            // Checked before the tampering, so that a fault reported afterwards can only come from
            // the injected bytes.
            clean = check_screen(vt);
            vt.feed(GetParam().bytes);
            tampered = check_screen(vt);
        }
    };
    ASSERT_EQ(s.run({"-w40", dir.file("u.txt"), dir.file("t.txt")}), 0);
    EXPECT_EQ(clean, "") << "the untouched screen is right";
    EXPECT_NE(tampered.find(GetParam().report), std::string::npos)
        << GetParam().what << ":\n"
        << tampered;
}

// Four keys leave the cursor at row 2, column 10: the tab fills columns 1 to 8 and "b" column 9.
// Hence the closing ESC[2;10H, which keeps a misplaced cursor out of the other cases.
INSTANTIATE_TEST_SUITE_P(
    Oracle, OracleCatches,
    testing::Values(
        Tamper{"a wrong character", "\x1b[1;3HZ\x1b[2;10H", "text row 0"},
        Tamper{"a stray character below the end of the buffer", "\x1b[10;1Hx\x1b[2;10H",
               "text row 9"},
        Tamper{"the diamond lost", "\x1b[3;40Hx\x1b[2;10H", "text row 2"},
        Tamper{"the select range not reversed", "\x1b[2;1H\x1b[m   \x1b[2;10H", "reverse"},
        Tamper{"reverse video where nothing is selected", "\x1b[1;1H\x1b[7ma\x1b[m\x1b[2;10H",
               "reverse"},
        Tamper{"bold text", "\x1b[1;2H\x1b[1ml\x1b[m\x1b[2;10H", "bold"},
        Tamper{"the cursor elsewhere", "\x1b[5;5H", "terminal cursor"},
        Tamper{"the status line lost", "\x1b[12;1H\x1b[m\x1b[K\x1b[2;10H", "status line"},
        Tamper{"a row erased with reverse video on", "\x1b[5;1H\x1b[7m\x1b[K\x1b[m\x1b[2;10H",
               "erased with an attribute on, row 5 column 1: reverse"},
        Tamper{"the screen erased with bold on", "\x1b[m\x1b[1m\x1b[24;1H\x1b[1J\x1b[m\x1b[2;10H",
               "erased with an attribute on, row 1 column 1: bold"}),
    ByName());

TEST(Oracle, ReportsRecordsThatContradictThemselves) {
    TempDir dir;
    dir.write("t.txt", start_text);
    KeyScript ks = parse_keys("<DOWN> <RIGHT> <C-Z>");
    VtScreen vt(24, 80);
    Session s;
    s.keys(ks.bytes());
    std::size_t fed = 0;
    std::string report;
    s.on_read = [&] {
        vt.feed(std::string_view(s.output).substr(fed));
        fed = s.output.size();
        if (s.bytes_read() == static_cast<int>(ks.boundaries()[2])) {
            curwin->ccol += 3; // no longer the column of cidx
            report = check_screen(vt);
            // Put back before the hook returns, because the editor goes on to run EXIT with this
            // same record.
            curwin->ccol -= 3;
        }
    };
    ASSERT_EQ(s.run({dir.file("t.txt")}), 0);
    EXPECT_NE(report.find("ccol should be"), std::string::npos) << report;
}

TEST(Oracle, ExpectedRowsFollowTheDisplayRules) {
    // With numc 10, "abcdefgh" leaves two columns for the five of <ESC>, so "<" is shown and the
    // diamond takes the last. With shift 3, a leading tab keeps 8 - 3 = 5 blanks.
    struct Row {
        const char* text;
        int shift, numc;
        const char* shown;
    } rows[] = {
        {"a\tb", 0, 40, "a       b"},
        {"\x1b\x7f\x9b\xc1", 0, 40, "<ESC><DEL><ESC>A"},
        {"\x01\x1c\x1f", 0, 40, "^A^\\^_"},
        {"0123456789", 0, 10, "0123456789"},
        {"0123456789a", 0, 10, "012345678◆"},
        {"abcdefgh\x1b", 0, 10, "abcdefgh<◆"},
        {"abcdefghijkl", 10, 40, "kl"},
        {"\tx", 3, 40, "     x"},
        {"ab", 5, 40, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(expected_row_text(r.text, r.shift, r.numc), r.shown)
            << show_bytes(r.text) << " shift " << r.shift << " numc " << r.numc;
}

} // namespace
