// The command codes and the command table: the values key bindings deliver and the dispatcher
// carries out, the names of the commands and their one-command sequences.
#pragma once

#include <cstdint>

// ---- Command codes ---------------------------------------------------------------------
// Values 1 to 127 that reach the dispatcher are characters to insert; COMMAND_BASE (128) to
// COMMAND_BASE + NCOMMANDS - 1 are these commands. A command's index in the table is its code
// minus COMMAND_BASE. The bytes from 0x80 to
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
// sequence (its code and the terminating 0), which the default key bindings point at. The
// table is constant and checked at compile time (control/commands.cpp): entry i holds code
// COMMAND_BASE + i, so an entry out of order does not build.
struct CommandEntry {
    char name[6];
    Word seq[2];
};
extern const CommandEntry command_table[NCOMMANDS];

// The name of command index 0 to NCOMMANDS - 1, e.g. "DELCH" for 0.
const char* command_name(int index);
// The one-command sequence of command index 0 to NCOMMANDS - 1: {COMMAND_BASE + index, 0}.
const Word* command_sequence(int index);

static_assert(GOLD == 150 && NEWL == 162 && EXIT == 169 && NULLCMD == 178 && CHGCS == 180);
