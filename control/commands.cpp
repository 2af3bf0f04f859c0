// The command table: one entry per command in code order, each holding the command's name and
// its one-command sequence, which the default key bindings point at. The table is constant,
// and a check at compile time holds every entry to its place: entry i has code
// COMMAND_BASE + i, and its name is the code's own (NULLCMD alone is named "NULL").
#include "control/control.h"

// An entry named as its code is: C(DELCH) is {"DELCH", {DELCH, 0}}.
#define C(code) {#code, {static_cast<Word>(code), 0}}

constexpr CommandEntry command_table[NCOMMANDS] = {
    C(DELCH), C(DOWN),  C(UP),    C(RIGHT), C(LEFT),  C(LINE),  C(WORD),  C(EOL),   C(SECT),
    C(NEXTS), C(PREVS), C(DELL),  C(UNDL),  C(DELC),  C(UNDC),  C(DELW),  C(UNDW),  C(SELCT),
    C(CUT),   C(PASTE), C(FNDNX), C(FIND),  C(GOLD),  C(RESET), C(OPENL), C(DELEL), C(SPCIN),
    C(ADVNC), C(BOTOM), C(BCKUP), C(TOP),   C(APEND), C(RPLCE), C(RFRSH), C(NEWL),  C(DELLN),
    C(INCLD), C(WRITE), C(GOTO),  C(SUBST), C(SHIFT), C(EXIT),  C(QUIT),  C(NEXTW), C(EXITW),
    C(QUITW), C(OPENW), C(DEFIN), C(LEARN), C(ENTER),
    {"NULL", {static_cast<Word>(NULLCMD), 0}},
    C(CHAR),  C(CHGCS), C(COMND), C(FILL),  C(HELP),  C(PAGE),  C(SUBS),  C(UNDO),  C(REDO),
    C(WHERE),
};

#undef C

namespace {

// Every entry in its place, its sequence one command long, its name not empty.
constexpr bool table_in_code_order() {
    for (int i = 0; i < NCOMMANDS; i++) {
        const CommandEntry& e = command_table[i];
        if (e.seq[0] != COMMAND_BASE + i || e.seq[1] != 0 || e.name[0] == '\0')
            return false;
    }
    return true;
}
static_assert(table_in_code_order(), "command_table: entry i must hold code COMMAND_BASE + i");

} // namespace

// The index counts from 0 and must stay below NCOMMANDS; 5 gives "LINE".
const char* command_name(int index) { return command_table[index].name; }
// Points into the constant table itself, so the caller must not free it.
const Word* command_sequence(int index) { return command_table[index].seq; }
