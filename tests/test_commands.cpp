// PAGE, CHAR, SUBS, FILL and COMND on the real editor, driven by key scripts with the screen
// oracle watching every key, and the settings COMND's `set` and the key file's `set` lines
// change: the text written, the message left on the control row and the screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "support/driver.h"
#include "support/e2e.h"
#include "support/harness.h"

namespace {

// A run of the editor on t.txt holding `start`: the keys, then EXIT (<C-Z>) unless the
// script ends the run itself.
struct Case {
    // Passed through ByName() to googletest, which accepts only letters, digits and underscores in
    // such a name and no duplicate within one instantiation.
    const char* name;
    std::string start;
    std::string script;
    // Ends in a line feed even where the script types its last text at the end of the buffer: in
    // the Page cases, "x" typed after "six\n" is expected as "six\nx\n".
    std::string result;             // t.txt afterwards
    // A case that marks <SCREEN> and leaves this out is still checked: its control row must then
    // be empty, as in an_empty_answer_does_nothing. Without <SCREEN> the field is not looked at,
    // so a message given there would prove nothing.
    std::string message = "";       // the control row at the last <SCREEN> (when marked)
    // The file's own path is appended by the test, so only options belong here. Giving both -p and
    // -w keeps these cases in the classic run, where UP in a prompt acts as FindPrompt below
    // shows.
    std::vector<std::string> args = {"-p24", "-w80"};
    // Last in the aggregate, so a UTF-8 case has to spell out the message and the arguments before
    // it, even when they are the defaults.
    bool utf8 = false;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failing test then names its case instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// `text` as one quoted key-script string (the scratch folder's names hold no quote).
std::string quote_text(const std::string& text) { return "\"" + text + "\""; }

class Commands : public testing::TestWithParam<Case> {};

// The one body behind all the tables below: it writes the start text, runs the script to its end,
// and only then compares the saved file and, if a screen was marked, its bottom row.
TEST_P(Commands, GiveTheTextAndTheScreen) {
    const Case& c = GetParam();
    // Declared outside the `if` so that the locale object lives until the test ends; made inside
    // the branch as a plain local, it would be gone before the editor runs.
    std::unique_ptr<Utf8Locale> utf8;
    if (c.utf8)
        utf8 = std::make_unique<Utf8Locale>();
    TempDir dir;
    dir.write("t.txt", c.start);
    std::vector<std::string> args = c.args;
    args.push_back(dir.file("t.txt"));
    // EXIT is what saves the buffer, and the comparison of t.txt below rests on that. The key is
    // appended to every script, even one such as exit_saves_and_ends whose own command has already
    // finished the run.
    ScriptRun r = run_script(args, c.script + " <C-Z>");
    EXPECT_EQ(r.oracle, "");
    EXPECT_FALSE(r.ran_out);
    EXPECT_EQ(dir.read("t.txt"), c.result);
    // `at` holds one screen for each <SCREEN> mark, and the last row of a screen is the control
    // row. The guard matters, since back() on an empty vector is undefined.
    if (!r.at.empty()) {
        EXPECT_EQ(r.at.back().back(), c.message);
    }
}

// Three form feeds in three positions: inside a line (after "one"), at the start of a line (before
// "four") and at the end of a line (after "five"). The cases below count on this order.
const std::string PAGES = "one\ftwo\nthree\n\ffour\nfive\f\nsix\n";

// PAGE leaves the cursor just after a form feed, or at the end of the buffer when none is left.
// Going backward it must skip the feed directly before the cursor, or a repeated key would never
// move: from the bottom, the first press stops after "five\f", the second before "four", the third
// before "two", and the fourth, with no feed left, at the start.
INSTANTIATE_TEST_SUITE_P(
    Page, Commands,
    testing::Values(
        Case{"forward_to_just_after_the_next_form_feed", PAGES, "<KP7> \"x\"",
             "one\fxtwo\nthree\n\ffour\nfive\f\nsix\n"},
        Case{"forward_twice_over_a_line_break", PAGES, "<KP7> <KP7> \"x\"",
             "one\ftwo\nthree\n\fxfour\nfive\f\nsix\n"},
        Case{"forward_to_a_form_feed_at_a_line_end", PAGES, "<KP7>*3 \"x\"",
             "one\ftwo\nthree\n\ffour\nfive\fx\nsix\n"},
        Case{"forward_past_the_last_to_the_end", PAGES, "<KP7>*4 \"x\"",
             "one\ftwo\nthree\n\ffour\nfive\f\nsix\nx\n"},
        Case{"backward_to_just_after_the_previous_one", PAGES,
             "<GOLD> <KP4> <KP5> <KP7> \"x\"", // BOTOM, BCKUP, PAGE
             "one\ftwo\nthree\n\ffour\nfive\fx\nsix\n"},
        Case{"backward_passes_the_one_just_before_the_cursor", PAGES,
             "<GOLD> <KP4> <KP5> <KP7> <KP7> \"x\"", "one\ftwo\nthree\n\fxfour\nfive\f\nsix\n"},
        Case{"backward_past_the_first_to_the_start", PAGES,
             "<GOLD> <KP4> <KP5> <KP7>*4 \"x\"", "xone\ftwo\nthree\n\ffour\nfive\f\nsix\n"},
        Case{"without_form_feeds_forward_to_the_end", "a\nb\n", "<KP7> \"x\"", "a\nb\nx\n"},
        Case{"without_form_feeds_backward_to_the_start", "a\nb\n", "<DOWN> <RIGHT> <KP5> <KP7> \"x\"",
             "xa\nb\n"},
        Case{"in_a_long_file_the_window_follows", std::string(60, '\n') + "\fend\n",
             "<KP7> \"x\"", std::string(60, '\n') + "\fxend\n"}),
    ByName());

// The two last cases are a pair. In UTF-8, two presses pass the two-byte é and "t", so "x" lands
// after "t"; two presses back pass "x" and "t", so "y" lands right after the first é. Outside
// UTF-8 one press passes one byte, and "x" splits the é into \xc3 and \xa9.
INSTANTIATE_TEST_SUITE_P(
    Char, Commands,
    testing::Values(
        Case{"forward_over_a_line_end", "ab\ncd\n", "<KP3>*3 \"x\"", "ab\nxcd\n"},
        Case{"backward_over_a_line_end", "ab\ncd\n", "<DOWN> <KP5> <KP3> \"x\"", "abx\ncd\n"},
        Case{"backward_at_the_start_stays", "ab\n", "<KP5> <KP3> \"x\"", "xab\n"},
        Case{"forward_onto_the_end_of_the_buffer", "a\n", "<KP3> <KP3> <KP3> \"x\"", "a\nx\n"},
        Case{"by_character_in_UTF_8", "\xc3\xa9t\xc3\xa9\n", "<KP3> <KP3> \"x\" <KP5> <KP3> <KP3> \"y\"",
             "\xc3\xa9y" "tx\xc3\xa9\n", "", {"-p24", "-w80"}, true},
        Case{"by_byte_outside_UTF_8", "\xc3\xa9t\n", "<KP3> \"x\"", "\xc3x\xa9t\n"}),
    ByName());

// SUBS: GOLD Enter. The paste buffer is filled by SELCT, a move and CUT first.
const std::string FOUR = "ab ab\nab\n";
// FIND looks beyond the cursor's own position, which explains the texts left over. In
// repeated_to_the_end, CUT takes "X" and leaves the cursor on the first "ab"; FIND goes to the
// second one, so the first stays. Two SUBS replace the two remaining matches, and the others find
// nothing to replace and leave the message. In then_UNDO_takes_back_one_step, one undo restores
// the whole second replacement and keeps the first.
INSTANTIATE_TEST_SUITE_P(
    Subs, Commands,
    testing::Values(
        Case{"at_a_match_replaces_it_and_finds_the_next", FOUR,
             "<KP.> <KP3> <KP6> <FIND> \"ab\" <RET> <GOLD> <ENTER> \"|\" ",
             "b a\n|ab\n"},
        Case{"repeated_to_the_end", "Xab ab\nab\n",
             "<KP.> <KP3> <KP6> <FIND> \"ab\" <RET> <GOLD> <ENTER> <GOLD> <ENTER> <GOLD> <ENTER> "
             "<GOLD> <ENTER> <SCREEN>",
             "ab X\nX\n", "Search string not found"},
        Case{"not_at_a_match_changes_nothing", FOUR,
             "<FIND> \"ab\" <RET> <RIGHT> <GOLD> <ENTER> <SCREEN>", FOUR,
             "Search string not found"},
        Case{"before_any_search_changes_nothing", FOUR, "<GOLD> <ENTER> <SCREEN>", FOUR,
             "Search string not found"},
        Case{"with_an_empty_paste_buffer_deletes", FOUR,
             "<FIND> \"ab\" <RET> <GOLD> <ENTER> \"|\"", "ab \n|ab\n"},
        Case{"with_a_multi_line_paste_buffer", "q\nr ab ab\n",
             "<KP.> <DOWN> <KP6> <FIND> \"ab\" <RET> <GOLD> <ENTER> \"|\"", "r q\n |ab\n"},
        Case{"backward_finds_the_one_before", "ab ab ab\n",
             "<KP2> <KP5> <FIND> \"ab\" <RET> <GOLD> <ENTER> \"|\"", "ab |ab \n"},
        Case{"then_UNDO_takes_back_one_step", FOUR,
             "<KP.> <KP3> <KP6> <FIND> \"ab\" <RET> <GOLD> <ENTER> <GOLD> <ENTER> <GOLD> \"u\"",
             "b a\nab\n"},
        Case{"with_case_exact_skips_other_cases", "AB ab\n",
             "<DO> \"set case exact\" <RET> <FIND> \"ab\" <RET> <GOLD> <ENTER> \"|\"",
             "AB |\n"}),
    ByName());

// FILL: GOLD KP8 on the select range, most of them 19 columns wide.
const std::vector<std::string> W40 = {"-p24", "-w40"};
// Put in front of a script, so the width is set before the range is selected. The limit is
// inclusive: a line may hold 19 columns, not 20.
const std::string F19 = "<DO> \"set fill 19\" <RET> ";
// Some cases sit right at the limit. "one two three four" takes 18 columns and " five" would make
// 23, so it breaks there. Four é words take 4*4+3 = 19 columns and just fit, though they are 35
// bytes, so counting bytes would break the line sooner. With no width set on a 40-column window
// the limit is 39: eight four-letter words with seven blanks fill it exactly and the ninth moves
// down.
INSTANTIATE_TEST_SUITE_P(
    Fill, Commands,
    testing::Values(
        Case{"one_paragraph", "one two three four five six seven\n",
             F19 + "<KP.> <DOWN> <GOLD> <KP8>", "one two three four\nfive six seven\n", "", W40},
        Case{"joins_short_lines", "a\nb\nc\n", F19 + "<KP.> <GOLD> <KP4> <GOLD> <KP8>", "a b c\n", "",
             W40},
        Case{"several_paragraphs_keep_their_blank_lines",
             "aa bb\ncc\n\ndd ee ff gg hh ii jj kk\n", F19 + "<KP.> <GOLD> <KP4> <GOLD> <KP8>",
             "aa bb cc\n\ndd ee ff gg hh ii\njj kk\n", "", W40},
        Case{"keeps_the_first_line_s_indent", "  one two three four five\n",
             F19 + "<KP.> <DOWN> <GOLD> <KP8>", "  one two three\n  four five\n", "", W40},
        Case{"a_word_longer_than_the_width_stands_alone", "a abcdefghijklmnopqrstuvwxyz b\n",
             F19 + "<KP.> <DOWN> <GOLD> <KP8>", "a\nabcdefghijklmnopqrstuvwxyz\nb\n", "", W40},
        Case{"UTF_8_words_by_their_columns",
             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 "
             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n",
             F19 + "<KP.> <DOWN> <GOLD> <KP8>",
             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 "
             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n",
             "", W40, true},
        Case{"a_range_ending_at_a_line_start_leaves_that_line", "a\nb\nc\n",
             F19 + "<KP.> <DOWN> <DOWN> <GOLD> <KP8>", "a b\nc\n", "", W40},
        Case{"only_the_range_s_lines", "x\na\nb\ny\n", F19 + "<DOWN> <KP.> <DOWN> <KP2> <GOLD> <KP8>",
             "x\na b\ny\n", "", W40},
        Case{"then_UNDO_gives_the_text_back", "a\nb\nc\n",
             F19 + "<KP.> <GOLD> <KP4> <GOLD> <KP8> <GOLD> \"u\"", "a\nb\nc\n", "", W40},
        Case{"set_fill_sets_the_width", "a b c d\n",
             "<DO> \"set fill 3\" <RET> <KP.> <DOWN> <GOLD> <KP8>", "a b\nc d\n", "", W40},
        Case{"the_window_s_width_less_one_by_default",
             "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii\n", "<KP.> <DOWN> <GOLD> <KP8>",
             "aaaa bbbb cccc dddd eeee ffff gggg hhhh\niiii\n", "", W40},
        Case{"without_a_select_range", "a\nb\n", "<GOLD> <KP8> <SCREEN>", "a\nb\n",
             "Select not active", W40}),
    ByName());

// Words may be shortened while they stay unambiguous: "fi", "sub" and "ex" work, but "s" fits both
// set and substitute, and among the settings "f" fits both find and fill. Errors leave the text as
// it was. In undo_and_redo, "x" is undone, "y" typed and undone, and redo brings back only the
// "y", giving "ya". In quit_asks the "n" keeps the editor running, so the appended EXIT still
// saves the "x".
INSTANTIATE_TEST_SUITE_P(
    Comnd, Commands,
    testing::Values(
        Case{"a_number_goes_to_that_line", "a\nb\nc\n", "<DO> \"3\" <RET> \"x\"", "a\nb\nxc\n"},
        Case{"GOLD_KP7_asks_too", "a\nb\n", "<GOLD> <KP7> \" 2 \" <RET> \"x\"", "a\nxb\n"},
        Case{"an_empty_answer_does_nothing", "a\n", "<DO> <RET> \"x\" <SCREEN>", "xa\n"},
        Case{"find", "a\nbab\n", "<DO> \"find b\" <RET> \"x\"", "a\nxbab\n"},
        Case{"find_then_FNDNX", "a\nbab\n", "<DO> \"fi b\" <RET> <PF3> \"x\"", "a\nbaxb\n"},
        Case{"substitute_asks_its_last_question", "aa\na\n",
             "<DO> \"sub /a/bc/\" <RET> \"C\" <RET> <SCREEN>", "bcbc\nbc\n", "3 substitutions"},
        Case{"substitute_without_its_form", "a\n", "<DO> \"substitute a\" <RET> <SCREEN>", "a\n",
             "Substitute as /OLD/NEW/"},
        Case{"undo_and_redo", "a\n", "\"x\" <DO> \"undo\" <RET> \"y\" <DO> \"u\" <RET> <DO> \"redo\" <RET>",
             "ya\n"},
        Case{"include_says_what_failed", "a\n", "<DO> \"inc nofile\" <RET> <SCREEN>", "a\n",
             "Error opening nofile"},
        Case{"quit_asks", "a\n", "\"x\" <DO> \"quit\" <RET> \"n\" <RET>", "xa\n"},
        Case{"exit_saves_and_ends", "a\n", "\"x\" <DO> \"ex\" <RET>", "xa\n"},
        Case{"an_ambiguous_prefix", "a\n", "<DO> \"s\" <RET> <SCREEN>", "a\n",
             "Ambiguous command: s"},
        Case{"an_unknown_word", "a\n", "<DO> \"jump 3\" <RET> <SCREEN>", "a\n",
             "Unknown command: jump"},
        Case{"a_command_without_its_argument", "a\n", "<DO> \"write\" <RET> <SCREEN>", "a\n",
             "write needs an argument"},
        Case{"set_alone_shows_every_setting", "a\n", "<DO> \"set\" <RET> <SCREEN>", "a\n",
             "case blind, find plain, tabs 8, indent off, expand off, fill window, hint on"},
        Case{"an_unknown_setting", "a\n", "<DO> \"set colour red\" <RET> <SCREEN>", "a\n",
             "Unknown setting: colour"},
        Case{"an_ambiguous_setting", "a\n", "<DO> \"set f 3\" <RET> <SCREEN>", "a\n",
             "Ambiguous setting: f"},
        Case{"a_setting_without_its_value", "a\n", "<DO> \"set tabs\" <RET> <SCREEN>", "a\n",
             "tabs needs an argument"},
        Case{"a_setting_with_two_values", "a\n", "<DO> \"set tabs 4 5\" <RET> <SCREEN>", "a\n",
             "Bad value for tabs: 4 5"},
        Case{"a_bad_value", "a\n", "<DO> \"set tabs 33\" <RET> <SCREEN>", "a\n",
             "Bad value for tabs: 33"}),
    ByName());

// The settings' effects.
INSTANTIATE_TEST_SUITE_P(
    Settings, Commands,
    testing::Values(
        Case{"tabs_move_the_cursor_by_the_new_stops", "\tab\n",
             "<DO> \"set tabs 4\" <RET> <DOWN> <UP> <SCREEN>", "\tab\n"},
        Case{"tabs_keep_the_column_up_and_down", "\tx\n12345\n",
             "<DO> \"set ta 3\" <RET> <KP2> <DOWN> \"y\"", "\tx\n1234y5\n"},
        Case{"tabs_typed_and_deleted_draw_right", "a\tb\tc\n",
             "<DO> \"set tabs 3\" <RET> \"xy\" <DEL> <RIGHT> <RIGHT> \"zz\"", "xa\tzzb\tc\n"},
        Case{"indent_starts_a_new_line_with_the_blanks", "  \tab\n",
             "<DO> \"set indent on\" <RET> <KP2> <RET> \"x\"", "  \tab\n  \tx\n"},
        Case{"indent_takes_no_blanks_past_the_cursor", "    ab\n",
             "<DO> \"set indent on\" <RET> <RIGHT> <RIGHT> <RET> \"x\"", "  \n  x  ab\n"},
        Case{"indent_with_OPENL_keeps_the_cursor", "  ab\n",
             "<DO> \"set indent on\" <RET> <KP2> <GOLD> <KP0> \"x\"", "  abx\n  \n"},
        Case{"indent_off_is_the_plain_break", "  ab\n", "<KP2> <RET> \"x\"", "  ab\nx\n"},
        Case{"expand_types_blanks_to_the_next_stop", "ab\n",
             "<DO> \"set expand 4\" <RET> <RIGHT> <TAB> \"x\" <TAB> \"y\"", "a   x   yb\n"},
        Case{"expand_off_types_a_tab", "ab\n",
             "<DO> \"set expand 4\" <RET> <DO> \"set expand off\" <RET> <TAB>", "\tab\n"},
        Case{"case_exact_for_FIND", "AB\nab\n",
             "<DO> \"set case exact\" <RET> <FIND> \"ab\" <RET> \"x\"", "AB\nxab\n"},
        Case{"case_blind_is_the_default", "xAB\nab\n", "<FIND> \"ab\" <RET> \"x\"", "xxAB\nab\n"},
        Case{"pattern_for_FIND", "cat\nca7t\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"a[0-9]+\" <RET> \"x\"", "cat\ncxa7t\n"},
        Case{"pattern_anchored_at_line_starts", "ba\nab\n",
             "<DO> \"set find pat\" <RET> <FIND> \"^a\" <RET> \"x\"", "ba\nxab\n"},
        Case{"pattern_backward", "a1 a22 x\n",
             "<KP2> <KP5> <DO> \"set find pattern\" <RET> <FIND> \"a[0-9]\" <RET> \"x\"",
             "a1 xa22 x\n"},
        // A line is passed over only when it lacks a run of characters every match holds:
        // these patterns match lines that lack parts of them.
        Case{"pattern_with_an_optional_character", "x\ncolor\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"colou?r\" <RET> \"x\"", "x\nxcolor\n"},
        Case{"pattern_with_an_alternative", "x\nb\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"zz|b\" <RET> \"x\"", "x\nxb\n"},
        Case{"pattern_with_a_group_and_an_interval", "x\nq7\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"(ab|q)x{0,2}[0-9]\" <RET> \"x\"",
             "x\nxq7\n"},
        Case{"pattern_with_an_escaped_dot", "a.b\nzz.x\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"z\\\\.x\" <RET> \"x\"", "a.b\nzxz.x\n"},
        Case{"pattern_with_case_blind", "xAB\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"a.\" <RET> \"y\"", "xyAB\n"},
        Case{"pattern_with_case_exact", "AB ab\n",
             "<DO> \"set find pattern\" <RET> <DO> \"set case exact\" <RET> <FIND> \"a.\" <RET> \"y\"",
             "AB yab\n"},
        Case{"pattern_for_SUBST", "a1 b22 c\n",
             "<DO> \"set find pattern\" <RET> <DO> \"sub /[0-9]+/N/\" <RET> \"C\" <RET>",
             "aN bN c\n"},
        Case{"pattern_for_SUBS", "a1 b22 c\n",
             "<KP.> <RIGHT> <KP6> <DO> \"set find pattern\" <RET> <FIND> \"[0-9]+\" <RET> <GOLD> <ENTER> "
             "<GOLD> <ENTER>",
             "1 ba c\n"},
        Case{"a_bad_pattern_says_why", "a\n",
             "<DO> \"set find pattern\" <RET> <FIND> \"a(\" <RET> <SCREEN>", "a\n",
             "Bad pattern: Unmatched ( or \\("}),
    ByName());

// `set` alone on a screen too narrow for the settings' row: a card of them over the text
// until a key, which is not carried out; the text comes back as it stood.
TEST(Comnd, SetAloneOnANarrowScreenShowsACard) {
    // The settings joined in one row take 76 columns: they fit the 80 of the Comnd case
    // set_alone_shows_every_setting but not the 40 used here, hence the card.
    Editor e;
    e.dir.write("a.txt", "abc\n");
    e.key(keys::DO + "set\r");
    // The keys are queued before the run, and each index returned names a moment in it. The screen
    // for this one is that on which "z" arrives, with the card still up.
    const std::size_t close = e.key("z");
    const std::size_t end = e.key(keys::ctrl('Z'));
    // An assertion rather than an expectation, because the screens asked for below have no meaning
    // if the run did not end normally.
    ASSERT_EQ(e.run({"-p24", "-w40", e.file("a.txt")}), 0);
    // The size must agree with the -p24 and -w40 given to the run.
    auto card = e.screen(24, 40, close);
    const std::vector<std::string> settings_rows = {"case blind", "find plain", "tabs 8",
                                                    "indent off", "expand off", "fill window",
                                                    "hint on"};
    // One setting to a row from the top of the screen, in the same order as in the one-row form.
    for (std::size_t i = 0; i < settings_rows.size(); i++)
        EXPECT_EQ(card->row(static_cast<int>(i)), settings_rows[i]);
    // Row 0 held "case blind" while the card was up, so finding "abc" there shows that the text
    // was drawn again.
    EXPECT_EQ(e.screen(24, 40, end)->row(0), "abc");
    // Had the closing key been carried out as well, a "z" would stand in the saved text.
    EXPECT_EQ(e.dir.read("a.txt"), "abc\n");
}

// A config folder in a scratch folder holding pliv/keys with `text`, looked at by the editor
// while the object lives.
class KeyFileHome {
  public:
    // The folder has to exist before the key file can be written into it, and both come before the
    // variable is changed. An object must therefore be built before the editor run that is to see
    // it.
    explicit KeyFileHome(const std::string& text) {
        mkdir(dir.file("pliv").c_str(), 0700);
        dir.write("pliv/keys", text);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the pointer from getenv may no longer be valid after the setenv
        // below.
        saved_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    // Runs before the member `dir` is destroyed, so the variable stops naming the scratch folder
    // while that folder's object still exists.
    ~KeyFileHome() { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }
    // A copy's destructor would put the variable back while the first object still needs it
    // changed.
    KeyFileHome(const KeyFileHome&) = delete;
    KeyFileHome& operator=(const KeyFileHome&) = delete;
    TempDir dir;

  private:
    std::string saved_;
};

// The key file's `set` lines are COMND's: the same settings, the same words, the same
// errors (the first bad line named at start-up, the others still taken).
TEST(KeyFileSettings, AreTheCommandLinesSettings) {
    // Unlike Case, an empty `message` here means that the control row is not checked at all.
    struct Row {
        const char* what;
        std::string keys_file;
        std::string start, script, result, message;
    };
    const Row rows[] = {
        {"tabs and expand", "set tabs 4\nset expand 2\n", "\tb\n",
         "<KP2> <TAB> \"x\"", "\tb x\n", ""},
        {"case exact, shortened", "# exact\nset ca ex\n", "AB ab\n",
         "<FIND> \"ab\" <RET> \"x\"", "AB xab\n", ""},
        {"pattern", "set find pattern\n", "a1b\n", "<FIND> \"[0-9]\" <RET> \"x\"", "ax1b\n", ""},
        {"indent", "set indent on\n", "  a\n", "<KP2> <RET> \"x\"", "  a\n  x\n", ""},
        {"hint off is taken", "set hint off\n", "a\n", "<SCREEN>", "a\n", ""},
        {"a bad value is named, the next line taken", "set tabs 0\nset expand 3\n", "a\n",
         "<SCREEN> <TAB>", "   a\n", "line 1: Bad value for tabs: 0"},
        {"an unknown setting", "set colour red\n", "a\n", "<SCREEN>", "a\n",
         "line 1: Unknown setting: colour"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Built anew for each row and before the run, so every editor start reads its own key
        // file, and the variable is put back before the next row begins.
        KeyFileHome home(r.keys_file);
        // The edited file gets a scratch folder of its own, apart from the one holding the key
        // file.
        TempDir dir;
        dir.write("t.txt", r.start);
        ScriptRun run = run_script({"-p24", "-w80", dir.file("t.txt")}, r.script + " <C-Z>");
        EXPECT_EQ(run.oracle, "");
        EXPECT_EQ(dir.read("t.txt"), r.result);
        if (!r.message.empty()) {
            // Stops the test here if no screen was marked, as front() on an empty vector is
            // undefined.
            ASSERT_FALSE(run.at.empty());
            // The first marked screen, not the last as in Commands: the error appears at start-up,
            // so <SCREEN> must come before any other key in such a row.
            const std::string& row = run.at.front().back();
            // Looks for the message anywhere in the row, so text around it does not fail the test;
            // the whole row is printed when it is missing.
            EXPECT_NE(row.find(r.message), std::string::npos) << row;
        }
    }
}

// UP in FIND's prompt: outside the classic run the last search string comes back as the
// answer; in the classic run (-p and -w, the C locale, no key file) UP ends the prompt as any
// command key does, and the search is for what was typed.
TEST(FindPrompt, UpRecallsTheLastStringOutsideTheClassicRun) {
    // Only the arguments vary, with one script and one start text for all rows, so a different
    // result can come only from them. Leaving out either -p or -w is enough to leave the classic
    // run.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string result;
    };
    // FIND "bc", then FIND with UP and Return: outside, the second "bc" is found and "x"
    // typed there; inside, UP ends an empty answer, which is not found, and Return breaks
    // the line at the first match.
    const Row rows[] = {
        {"without -w", {"-p24"}, "abc\nxbc bc\n"},
        {"without -p", {"-w80"}, "abc\nxbc bc\n"},
        {"the classic run", {"-p24", "-w80"}, "a\nxbc\nbc bc\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        dir.write("t.txt", "abc\nbc bc\n");
        std::vector<std::string> args = r.args;
        args.push_back(dir.file("t.txt"));
        ScriptRun run = run_script(
            args, "<FIND> \"bc\" <RET> <FIND> <UP> <RET> \"x\" <C-Z>");
        EXPECT_EQ(run.oracle, "");
        EXPECT_EQ(dir.read("t.txt"), r.result);
    }
}

// COMND's write and include name their files on the line; the questions their keys ask
// after the name (what to write, whether to overwrite) are still asked.
TEST(Comnd, WriteAndIncludeTakeTheNameAndAskTheRest) {
    TempDir dir;
    dir.write("t.txt", "one\n");
    // Three files for three situations: inc.txt is there to be read, old.txt is there to be
    // overwritten, and copy.txt does not exist yet, so writing it raises no overwrite question.
    dir.write("inc.txt", "two\n");
    dir.write("old.txt", "old\n");
    // The order matters: copy.txt is written before the include, so it must hold only "one". The
    // "n" ends the second write, and the next <DO> starts a new command rather than answering
    // another question.
    const std::string script = "<DO> " + quote_text("write " + dir.file("copy.txt")) +
                               " <RET> \"c\" <RET> <DO> " +
                               quote_text("wr " + dir.file("old.txt")) + " <RET> \"n\" <RET> <DO> " +
                               quote_text("include " + dir.file("inc.txt")) + " <RET> <C-Z>";
    ScriptRun r = run_script({"-p24", "-w80", dir.file("t.txt")}, script);
    EXPECT_EQ(r.oracle, "");
    EXPECT_EQ(dir.read("copy.txt"), "one\n");
    EXPECT_EQ(dir.read("old.txt"), "old\n") << "answered no to the overwrite question";
    // The cursor never left the start of the buffer, so the included line goes in above "one".
    EXPECT_EQ(dir.read("t.txt"), "two\none\n");
}

} // namespace
