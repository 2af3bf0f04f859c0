// The editor's way to the user, which every folder may use: messages, prompts and questions
// on the control window, names shown safely, and the two ways the program ends on its own
// (an internal error, the end of console input).
#pragma once

#include <string>

// ---- Control window --------------------------------------------------------------------
extern int msgshown; // 1 while a message stands on the control row

// Show a message on the control row, or clear the row when given null.
void ctl_message(const char* text);
// Show the prompt and read an answer after it. Returns a string allocated with mem_alloc,
// which the caller releases with mem_free, or null when the prompt was cancelled (or no
// memory was left for the answer).
[[nodiscard]] char* ctl_prompt(const char* prompt);
// Ask until the answer begins with Y/y (1) or N/n (0).
[[nodiscard]] int ctl_yesno(const char* question);
// An answer (or an option's digits) read as a decimal integer the way the C library reads
// one (leading blanks and a sign allowed, stopping at the first non-digit, no digits give
// 0), clamped to the range of int.
int text_to_int(const char* text);

// A string the user supplied (an argument, a file name) as it may be printed outside the text
// area, character by character as the status line shows it (char_show): outside UTF-8 mode
// each byte reduced to its low 7 bits, control characters and DEL by their printable names
// ("^A", "<ESC>", "<DEL>"); in UTF-8 mode printable characters as themselves and every other
// byte by its name ("<C3>"). Nothing in it can make the terminal act.
// What start-up has to tell the user (the key file's first bad line), shown on the control
// row once the main loop has laid the screen out; empty when there is nothing.
extern std::string start_message;
std::string shown_text(const char* text);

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
