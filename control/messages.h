// The editor's way to the user, which every folder may use: messages, prompts and questions
// on the control window, names shown safely, and the two ways the program ends on its own
// (an internal error, the end of console input).
#pragma once

#include <string>

// ---- The fixed texts ---------------------------------------------------------------------
// Every message, prompt and question the editor shows, written once. A field is written as
// printf writes it (%s, %d; %.32s cuts a name to 32 characters): format the text with
// message_text. doc/pliv.1 lists each of them under MESSAGES, a field in italics, and
// Docs.ManualListsEveryMessage fails when the two part. Tests quote the wording themselves.
namespace msg {
// Messages on the control window.
inline constexpr char search_not_found[] = "Search string not found";
inline constexpr char select_active[] = "Select already active";
inline constexpr char select_not_active[] = "Select not active";
inline constexpr char not_implemented[] = "%s not implemented";         // a command's name
inline constexpr char substitutions[] = "%d substitutions";
inline constexpr char lines_written[] = "%s  %d lines";                 // a file's name, lines
inline constexpr char open_output_failed[] = "Error opening output file %s";
inline constexpr char write_output_failed[] = "Error writing output file %s";
inline constexpr char include_failed[] = "Error %s %.32s";               // a load verb, a name
inline constexpr char no_memory_line[] = "No memory to make line";
inline constexpr char no_memory_text[] = "No memory to modify text";
inline constexpr char no_memory_window[] = "No memory to make window";
inline constexpr char no_memory_key[] = "No memory for key definition";
inline constexpr char press_key[] = "Press key to define";
inline constexpr char illegal_key[] = "Illegal key";
inline constexpr char end_definition[] = "End definition with key being defined";
inline constexpr char nothing_to_undo[] = "Nothing to undo";
inline constexpr char nothing_to_redo[] = "Nothing to redo";
inline constexpr char undo_no_memory[] = "No memory to record the change for UNDO";
inline constexpr char undo_too_large[] = "Change too large to record for UNDO";
inline constexpr char where[] = "Line %d of %d, column %d"; // line, lines, column from 1
// COMND's answers, and the errors of a `set` line (COMND and the key file).
inline constexpr char unknown_command[] = "Unknown command: %s";   // the word not understood
inline constexpr char ambiguous_command[] = "Ambiguous command: %s"; // a prefix of two words
inline constexpr char missing_argument[] = "%s needs an argument"; // a command's word
inline constexpr char bad_substitute[] = "Substitute as /OLD/NEW/";
inline constexpr char unknown_setting[] = "Unknown setting: %s";
inline constexpr char ambiguous_setting[] = "Ambiguous setting: %s"; // a prefix of two
inline constexpr char bad_setting[] = "Bad value for %s: %s";    // a setting's name, the value
inline constexpr char bad_pattern[] = "Bad pattern: %s";         // the library's message
// What a failed read was doing, the verb of include_failed and load_failed_proceed.
inline constexpr char verb_opening[] = "opening";
inline constexpr char verb_reading[] = "reading";
inline constexpr char verb_no_memory[] = "allocating memory for";

// The first bad line of the key file, shown at start-up: the file, the line number, why.
inline constexpr char key_file_line[] = "Key file %s line %d: %s";
inline constexpr char kf_open_quote[] = "a quote is not closed";
inline constexpr char kf_no_command[] = "\"%s\" is no command";
inline constexpr char kf_no_equals[] = "no \" = \" between two sides";
inline constexpr char kf_no_memory[] = "no memory for the binding";
inline constexpr char kf_no_key[] = "\"%s\" is no key and no bytes";
inline constexpr char kf_too_long[] = "more than 32 bytes";
inline constexpr char kf_text_first[] = "the bytes begin with text";
inline constexpr char kf_no_vt220_key[] = "\"%s\" is no VT220 key";
inline constexpr char kf_paste_marker[] = "the bytes mark the start or end of a paste";
inline constexpr char kf_prefix[] = "the bytes begin the sequences of other keys";
inline constexpr char paste_silent[] = "Paste ended: nothing came for 2 seconds";
inline constexpr char key_file_bad[] = "Key file %s is not a plain file of at most 1 MB";

// Questions, answered with Y or N.
inline constexpr char really_quit[] = "Really quit? ";
inline constexpr char really_quit_window[] = "Really quit window? ";
inline constexpr char load_failed_proceed[] = "Error %s %.32s - proceed? "; // a verb, a name
inline constexpr char file_exists[] = "File %s exists - overwrite? ";
inline constexpr char changed_on_disk[] = "File %s changed on disk - overwrite? ";
inline constexpr char read_partly[] = "File %s was not read completely - overwrite? ";
inline constexpr char recover_question[] = "%s has unsaved changes from an earlier run - recover? ";
inline constexpr char journal_file_changed[] = "%s changed on disk - write its unsaved changes to %s? ";

// Prompts, the answer typed after them.
inline constexpr char search_for[] = "Search For: ";
inline constexpr char command[] = "Command: ";
inline constexpr char line_number[] = "Line Number: ";
inline constexpr char shift_column[] = "Shift Column: ";
inline constexpr char character_code[] = "Character Code: ";
inline constexpr char input_file[] = "Input File: ";
inline constexpr char output_file[] = "Output File: ";
inline constexpr char original_string[] = "Original string: ";
inline constexpr char new_string[] = "New string: ";
inline constexpr char all_or_current[] = "All files(A) or Current file(C): ";
inline constexpr char what_to_write[] = "Current buffer(C), Paste buffer(P), or Select range(S): ";

// Before the terminal is set up: a bad option (standard error), then the usage line; --help
// and --version (standard output).
inline constexpr char screen_length_error[] = "Screen length error - %d\n";
inline constexpr char screen_width_error[] = "Screen width error - %d\n";
inline constexpr char illegal_switch[] = "Illegal switch -%s\n";
inline constexpr char usage[] = "Usage: pliv [-p24 -w80 -7 -o -R -dnode] [+N] file ...\n";
inline constexpr char help_lines[] =
    "Edit each file in a window of its own; -R only views them, +N opens the next file at\n"
    "line N. Ctrl-D (or Ctrl-Z) saves every file and leaves; Ctrl-G Q, then Y and Return,\n"
    "leaves without saving. F2 (PF2) shows the keypad card. The manual: man pliv.\n";
inline constexpr char version[] = "pliv T0.3\n";

// On the control row at start-up, outside the classic run: a file this user cannot save (the
// same text stands for a change refused in view mode, -R), and the first screen's hint, long
// and for narrow screens.
inline constexpr char read_only[] = "%s is read-only";                  // a file's name
inline constexpr char hint[] = "F2 help  Ctrl-D save and leave  Ctrl-G Q quit";
inline constexpr char hint_narrow[] = "F2 help Ctrl-D save+exit Ctrl-G Q quit";

// The end of the program: a failed check (standard output), and the lines on standard error
// after an unplanned end (input_ended).
inline constexpr char internal_error[] = "\nInternal error #%d\n";
inline constexpr char rescued[] = "%s: unsaved text written to %s";     // a name, its file
inline constexpr char not_rescued[] = "%s: unsaved text could not be written anywhere";
inline constexpr char kept_in_journal[] = "%s: unsaved changes kept in its journal; open it again to recover them";
// On the control window, after a file is opened: an emergency file an earlier run left.
inline constexpr char earlier_rescue[] = "%s holds unsaved text from an earlier run";
// On the control window, after a file is opened: its change journal and those of other runs.
inline constexpr char not_journalled[] = "Changes to %s are not journalled: %s"; // name, why
inline constexpr char also_edited[] = "%s is also being edited by pliv process %d";
inline constexpr char journal_left_alone[] = "A journal of %s is left alone: %s";   // name, why
inline constexpr char jr_no_journal[] = "it is no journal";                      // why above
inline constexpr char jr_later_version[] = "it was written by a later version";
inline constexpr char journal_cannot_apply[] = "%s changed since its journal began: the changes cannot be applied (journal kept in %s)";
inline constexpr char journal_damaged[] = "%s recovered; %d damaged changes at the end of its journal dropped";
inline constexpr char journal_rescued[] = "%s: unsaved text of an earlier run written to %s";
inline constexpr char nothing_changed[] = "pliv: %s; no text had changed, so no file was written";
inline constexpr char cause_input[] = "console input ended";            // the cause above
inline constexpr char cause_output[] = "output to the terminal failed";
inline constexpr char cause_signal[] = "%s came";                       // a signal's name
} // namespace msg

// `format`, one of the texts above, with its fields filled in as printf fills them.
[[gnu::format(printf, 1, 2)]] std::string message_text(const char* format, ...);

// ---- Control window --------------------------------------------------------------------
extern int msgshown; // 1 while a message stands on the control row

// Show a message on the control row, or clear the row when given null.
void ctl_message(const char* text);
// Show the prompt and read an answer after it. Returns a string allocated with mem_alloc,
// which the caller releases with mem_free, or null when the prompt was cancelled (or no
// memory was left for the answer).
// With `recall` (FIND's last string) and `user_settings.recall`, UP puts it back as the answer.
[[nodiscard]] char* ctl_prompt(const char* prompt, const char* recall = nullptr);
// Answers given in advance (COMND's arguments): the next prompts take them in order without
// reading a key or drawing anything; ctl_answers_drop forgets those no prompt took.
void ctl_answer_next(const std::string& answer);
void ctl_answers_drop();
// Ask until the answer begins with Y/y (1) or N/n (0).
[[nodiscard]] int ctl_yesno(const char* question);
// Draw the control row again as it stands: the message, or the prompt with the answer typed so
// far and the cursor in it (output stays on the control window then; otherwise it goes back
// to the current window when that is on the screen).
void ctl_redraw();
// An answer (or an option's digits) read as a decimal integer the way the C library reads
// one (leading blanks and a sign allowed, stopping at the first non-digit, no digits give
// 0), clamped to the range of int.
int text_to_int(const char* text);

// A string the user supplied (an argument, a file name) as it may be printed outside the text
// area, character by character as the status line shows it (char_show): outside UTF-8 mode
// each byte reduced to its low 7 bits, control characters and DEL by their printable names
// ("^A", "<ESC>", "<DEL>"); in UTF-8 mode printable characters as themselves and every other
// byte by its name ("<C3>"). Nothing in it can make the terminal act.
std::string shown_text(const char* text);

// ---- Start-up notices ------------------------------------------------------------------
// What opening the files has to tell the user, shown on the control row once the main loop
// has laid the screen out (and then whenever a window is opened). The row shows one thing:
// the notice of the highest rank given, of one rank the first. A question asked while the
// files were opened was the first thing shown; the hint is left out after one.
enum class Notice {
    hint,           // how to get help and out (outside the classic run)
    not_journalled, // changes to a file are not journalled
    also_edited,    // another editor process has the file open
    read_only,      // "NAME is read-only"
    key_file,       // the key file's first bad line
    recovery,       // an emergency file an earlier run left
};
void start_notice(Notice rank, const std::string& text);
// The notice waiting to be shown (empty: none), taken away; its rank into `rank`.
std::string start_notice_take(Notice* rank = nullptr);
// Questions asked so far (ctl_yesno), so that start-up knows whether one was shown.
extern int questions_asked;

// ---- Ending the program ----------------------------------------------------------------
// A consistency check failed: print "\nInternal error #%d\n" and end at once, without
// resetting the terminal or writing any file.
[[noreturn]] void internal_error(int number);
// The editor cannot go on with the user: console input has ended or failed, a hangup,
// terminate, interrupt or quit signal came, or output to the terminal failed. The text of
// every changed window is written to its emergency file (file_rescue; the edited files are
// not touched), the console mode is restored, the terminal is reset when it is still there,
// standard error gets one line per emergency file (or one saying nothing had changed), and
// the program ends with status 2, or 128 + the signal's number.
[[noreturn]] void input_ended();
