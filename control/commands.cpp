// The command table: one entry per command in code order, each holding the command's name and
// its one-command sequence, which the default key bindings point at.
#include "control/control.h"

// Name and code are separate arguments because they can differ: "NULL" pairs with NULLCMD, as NULL
// itself is a standard macro. The sequence is the code followed by a 0 Word.
#define C(name, code) {name, {static_cast<Word>(code), 0}}

// Position is the lookup index, so moving an entry changes what both functions below return for
// it. An entry beyond NCOMMANDS fails to compile, but one too few compiles and leaves a null name
// at the end.
const CommandEntry command_table[NCOMMANDS] = {
    C("DELCH", DELCH), C("DOWN", DOWN),   C("UP", UP),       C("RIGHT", RIGHT), C("LEFT", LEFT),
    C("LINE", LINE),   C("WORD", WORD),   C("EOL", EOL),     C("SECT", SECT),   C("NEXTS", NEXTS),
    C("PREVS", PREVS), C("DELL", DELL),   C("UNDL", UNDL),   C("DELC", DELC),   C("UNDC", UNDC),
    C("DELW", DELW),   C("UNDW", UNDW),   C("SELCT", SELCT), C("CUT", CUT),     C("PASTE", PASTE),
    C("FNDNX", FNDNX), C("FIND", FIND),   C("GOLD", GOLD),   C("RESET", RESET), C("OPENL", OPENL),
    C("DELEL", DELEL), C("SPCIN", SPCIN), C("ADVNC", ADVNC), C("BOTOM", BOTOM), C("BCKUP", BCKUP),
    C("TOP", TOP),     C("APEND", APEND), C("RPLCE", RPLCE), C("RFRSH", RFRSH), C("NEWL", NEWL),
    C("DELLN", DELLN), C("INCLD", INCLD), C("WRITE", WRITE), C("GOTO", GOTO),   C("SUBST", SUBST),
    C("SHIFT", SHIFT), C("EXIT", EXIT),   C("QUIT", QUIT),   C("NEXTW", NEXTW), C("EXITW", EXITW),
    C("QUITW", QUITW), C("OPENW", OPENW), C("DEFIN", DEFIN), C("LEARN", LEARN), C("ENTER", ENTER),
    C("NULL", NULLCMD), C("CHAR", CHAR),  C("CHGCS", CHGCS), C("COMND", COMND), C("FILL", FILL),
    C("HELP", HELP),   C("PAGE", PAGE),   C("SUBS", SUBS),   C("UNDO", UNDO),   C("REDO", REDO),
    C("WHERE", WHERE),
};

#undef C

// The index counts from 0 and must stay below NCOMMANDS; 5 gives "LINE".
const char* command_name(int index) { return command_table[index].name; }
// Points into the constant table itself, so the caller must not free it.
const Word* command_sequence(int index) { return command_table[index].seq; }
