// Editor control as every part of the program sees it: the command codes and their table,
// the run settings, the control window's messages and prompts, and the two ways the program
// ends on its own (an internal error, the end of console input).
#pragma once

#include <cstdint>
#include <string>

struct Window;

// ---- Command codes ---------------------------------------------------------------------
// Values 1 to 127 that reach the dispatcher are characters to insert; 128 to 188 are these
// commands. A command's index in the table is its code minus 128. The bytes from 0x80 to
// 0xFF are characters too: they travel as HIGH_CHAR_BASE + the byte (384 to 511), above
// every command code, so that no byte typed, pasted or recorded can ever be a command.
enum Command : int {
    DELCH = 128, DOWN, UP, RIGHT, LEFT, LINE, WORD, EOL, SECT, NEXTS, PREVS, DELL, UNDL, DELC,
    UNDC, DELW, UNDW, SELCT, CUT, PASTE, FNDNX, FIND, GOLD, RESET, OPENL, DELEL, SPCIN, ADVNC,
    BOTOM, BCKUP, TOP, APEND, RPLCE, RFRSH, NEWL, DELLN, INCLD, WRITE, GOTO, SUBST, SHIFT, EXIT,
    QUIT, NEXTW, EXITW, QUITW, OPENW, DEFIN, LEARN, ENTER,
    NULLCMD, // the command named "NULL" (the name NULL itself is taken by the C library)
    CHAR, CHGCS, COMND, FILL, HELP, PAGE, SUBS,
    UNDO, REDO, WHERE
};

inline constexpr int COMMAND_BASE = 128;
inline constexpr int NCOMMANDS = 61;
static_assert(WHERE == COMMAND_BASE + NCOMMANDS - 1);

inline constexpr int HIGH_CHAR_BASE = 256;
// The value that carries byte c (1 to 255) as a character to insert.
inline constexpr int char_code(int c) { return c < 0x80 ? c : HIGH_CHAR_BASE + c; }
// The byte a value carries as a character to insert; 0 when the value is no character (a
// command code, a key code or nothing at all).
inline constexpr int code_char(int code) {
    if (code > 0 && code < COMMAND_BASE)
        return code;
    if (code >= HIGH_CHAR_BASE + 0x80 && code <= HIGH_CHAR_BASE + 0xff)
        return code - HIGH_CHAR_BASE;
    return 0;
}
static_assert(char_code(0xa9) > COMMAND_BASE + NCOMMANDS && code_char(char_code(0xff)) == 0xff);

// A command sequence is an array of 16-bit words ended by a 0 word.
using Word = std::int16_t;

// One table entry: the name (up to 5 letters, NUL-padded) and the command's one-command
// sequence (its code and the terminating 0), which the default key bindings point at.
struct CommandEntry {
    char name[6];
    Word seq[2];
};
extern const CommandEntry command_table[NCOMMANDS];

// The name of command index 0..60, e.g. "DELCH" for 0.
const char* command_name(int index);
// The one-command sequence of command index 0..60: {128 + index, 0}.
const Word* command_sequence(int index);

// ---- Run settings ----------------------------------------------------------------------
inline constexpr int OPT_NOINSDEL = 1; // the only bit of `options`: -o was given
inline constexpr int DEFAULT_ROWS = 24; // without -p
inline constexpr int DEFAULT_COLS = 80; // without -w
extern int scrrows;                    // screen rows, 8 to 999
extern int scrcols;                    // screen columns, 40 to 399
extern int options;                    // option bits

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

// Store the run settings, create and place the control window, set up the terminal.
void ctl_setup(int rows, int cols, int opts, int seven);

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

void control_globals_clear();

static_assert(GOLD == 150 && NEWL == 162 && EXIT == 169 && NULLCMD == 178 && CHGCS == 180);
