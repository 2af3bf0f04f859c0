// Key bindings, command fetch and key definition. Each key number's slot points at a
// 0-terminated command sequence: a default one is the command's {code, 0} pair inside the
// command table and is never released; one recorded by DEFIN is a heap block owned by its
// slot. A recorded sequence replaced while it is being played back is kept until its
// playback reaches the terminator, so playback never reads released memory.
#include <climits>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "control/messages.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

const Word* key_bindings[NKEYS] = {};
const Word* playback = nullptr;

// The single source of the default bindings: key_bindings is built from it.
constexpr DefaultBinding default_bindings[NDEFAULT_BINDINGS] = {
    // control characters
    {ctrl_key('D'), EXIT}, {ctrl_key('G'), GOLD}, {ctrl_key('J'), NEWL}, {ctrl_key('K'), DEFIN},
    {ctrl_key('M'), NEWL}, {ctrl_key('R'), RFRSH}, {ctrl_key('U'), DELLN},
    {ctrl_key('W'), RFRSH}, {ctrl_key('Z'), EXIT},
    // GOLD letters
    {gold_key('A'), QUITW}, {gold_key('C'), EXITW}, {gold_key('E'), EXIT}, {gold_key('G'), GOTO},
    {gold_key('I'), INCLD}, {gold_key('L'), WHERE}, {gold_key('N'), NEXTW}, {gold_key('O'), OPENW},
    {gold_key('Q'), QUIT}, {gold_key('R'), REDO}, {gold_key('S'), SUBST}, {gold_key('U'), UNDO},
    {gold_key('V'), SHIFT}, {gold_key('W'), WRITE},
    // terminal keys, alone and after GOLD
    {53, DELCH}, {54, DELCH},   // Delete
    {55, LINE}, {56, OPENL},    // KP0
    {57, WORD}, {58, CHGCS},    // KP1
    {59, EOL}, {60, DELEL},     // KP2
    {61, CHAR}, {62, SPCIN},    // KP3
    {63, ADVNC}, {64, BOTOM},   // KP4
    {65, BCKUP}, {66, TOP},     // KP5
    {67, CUT}, {68, PASTE},     // KP6
    {69, PAGE}, {70, COMND},    // KP7
    {71, SECT}, {72, FILL},     // KP8
    {73, APEND}, {74, RPLCE},   // KP9
    {75, DELW}, {76, UNDW},     // KP-
    {77, DELC}, {78, UNDC},     // KP,
    {79, SELCT}, {80, RESET},   // KP.
    {81, ENTER}, {82, SUBS},    // Enter
    {83, GOLD}, {84, GOLD},     // PF1
    {85, HELP}, {86, HELP},     // PF2
    {87, FNDNX}, {88, FIND},    // PF3
    {89, DELL}, {90, UNDL},     // PF4
    {91, UP}, {92, UP},         // cursor keys
    {93, DOWN}, {94, DOWN},
    {95, RIGHT}, {96, RIGHT},
    {97, LEFT}, {98, LEFT},
    {99, FIND}, {100, FIND},    // Find
    {101, PASTE}, {102, PASTE}, // Insert Here
    {103, CUT}, {104, CUT},     // Remove
    {105, SELCT}, {106, SELCT}, // Select
    {107, PREVS}, {108, PREVS}, // Prev Screen
    {109, NEXTS}, {110, NEXTS}, // Next Screen
    {111, QUIT}, {112, QUIT},   // F6
    {119, EXIT}, {120, EXIT},   // F10
    {123, LINE}, {124, LINE},   // F12
    {125, DELW}, {126, DELW},   // F13
    {129, HELP}, {130, HELP},   // Help
    {131, COMND}, {132, COMND}, // Do
};

namespace {

// Keys strictly ascending (so none is listed twice, and none was left out of the list: a
// short list would end in zero entries) and every command a real one.
constexpr bool defaults_well_formed() {
    for (int i = 0; i < NDEFAULT_BINDINGS; i++) {
        const DefaultBinding& b = default_bindings[i];
        if (b.key < 1 || b.key >= NKEYS || (i > 0 && default_bindings[i - 1].key >= b.key))
            return false;
        if (b.command < COMMAND_BASE || b.command >= COMMAND_BASE + NCOMMANDS)
            return false;
    }
    return true;
}
static_assert(defaults_well_formed());

// The recorded sequence each slot owns (the same pointer as its key_bindings entry), null
// when the slot holds a default sequence or none.
Word* owned[NKEYS] = {};
// The start of the sequence being played back, valid while playback is not null.
const Word* playing = nullptr;
// A recorded sequence that was replaced while being played back; released when that
// playback ends.
Word* deferred = nullptr;
// The sequence being recorded by define_key, kept here so that an end of input in the
// middle of a definition leaves nothing unreleased.
Word* recording = nullptr;

void install_defaults() {
    for (const Word*& s : key_bindings)
        s = nullptr;
    for (const DefaultBinding& b : default_bindings)
        key_bindings[b.key] = command_sequence(b.command - COMMAND_BASE);
}

// The bindings hold from the start of the program, before anything clears the globals.
struct InstallAtStart {
    InstallAtStart() { install_defaults(); }
} install_at_start;

int sequence_length(const Word* s) {
    int n = 0;
    if (s)
        while (s[n] != 0)
            n++;
    return n;
}

void release_recording() {
    mem_free(recording);
    recording = nullptr;
}

} // namespace

// ---- Command fetch ---------------------------------------------------------------------

int next_command() {
    for (;;) {
        if (playback) {
            // A long playback reads no key, so it looks for a signal at every word itself.
            if (signal_caught())
                input_ended();
            Word w = *playback;
            if (w != 0) {
                playback++;
                return w;
            }
            playback = nullptr;
            playing = nullptr;
            mem_free(deferred);
            deferred = nullptr;
        }
        int k = read_key();
        if (k <= KEY_BASE)
            return k;
        const Word* s = key_bindings[k - KEY_BASE];
        if (!s || s[0] == 0)
            continue; // unbound, or bound to nothing: ignored without a word
        playing = s;
        playback = s + 1;
        return s[0];
    }
}

std::string binding_text(int key) {
    const Word* s = key >= 0 && key < NKEYS ? key_bindings[key] : nullptr;
    if (!s || s[0] == 0)
        return "-";
    std::string text;
    bool after_name = false; // a command name is separated from what follows it
    for (; *s; s++) {
        const int code = *s;
        if (int c = code_char(code)) {
            if (after_name)
                text += ' ';
            const int m = c & 0x7f;
            if (m < 0x20 || m == 0x7f) {
                text += '^';
                text += m == 0x7f ? '?' : static_cast<char>(m + 64);
            } else {
                text += static_cast<char>(m);
            }
            after_name = false;
        } else if (code >= COMMAND_BASE && code < COMMAND_BASE + NCOMMANDS) {
            if (!text.empty())
                text += ' ';
            text += command_name(code - COMMAND_BASE);
            after_name = true;
        }
    }
    return text;
}

// ---- Key definition --------------------------------------------------------------------

namespace {

// Bind the finished recording to the key's slot. The slot's previous recorded sequence is
// released now, or at the end of its playback if it is the one playing.
void store_recording(int slot) {
    Word* old = owned[slot];
    if (old) {
        if (playback && playing == old)
            deferred = old;
        else
            mem_free(old);
    }
    key_bindings[slot] = recording;
    owned[slot] = recording;
    recording = nullptr;
}

// Append the words key code k stands for to the recording of count words (terminator
// included); false when no memory is left, with the recording untouched.
bool record_key(int k, int& count) {
    Word one = static_cast<Word>(k);
    const Word* add = &one;
    int nadd = 1;
    std::vector<Word> text;
    if (k == KEY_PASTE) {
        // A paste is recorded as its characters, each line end as NEWL.
        if (!pasted_whole)
            return false;
        try {
            text.reserve(pasted_text.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (unsigned char c : pasted_text)
            text.push_back(static_cast<Word>(c == '\n' ? NEWL : char_code(c)));
        add = text.data();
        nadd = static_cast<int>(text.size());
    } else if (k > KEY_BASE) {
        add = key_bindings[k - KEY_BASE];
        nadd = sequence_length(add);
    }
    // Recording keys bound to long recordings can double the length each time; a length
    // beyond int is reported like any other lack of memory.
    if (nadd > INT_MAX - count)
        return false;
    std::size_t words = static_cast<std::size_t>(count) + static_cast<std::size_t>(nadd);
    Word* grown = static_cast<Word*>(mem_alloc(sizeof(Word) * words));
    if (!grown)
        return false;
    for (int i = 0; i < count - 1; i++)
        grown[i] = recording[i];
    for (int i = 0; i < nadd; i++)
        grown[count - 1 + i] = add[i];
    grown[count - 1 + nadd] = 0;
    mem_free(recording);
    recording = grown;
    count += nadd;
    return true;
}

} // namespace

bool bind_words(int key, const Word* words, int n) {
    Word* copy = static_cast<Word*>(mem_alloc(sizeof(Word) * (static_cast<std::size_t>(n) + 1)));
    if (!copy)
        return false;
    for (int i = 0; i < n; i++)
        copy[i] = words[i];
    copy[n] = 0;
    release_recording();
    recording = copy;
    store_recording(key);
    return true;
}

void define_key() {
    ctl_message(msg::press_key);
    int key = read_key();
    // Codes from 27 to 1024 reach the editor as characters and cannot be bound.
    if (key >= 27 && key <= KEY_BASE) {
        ctl_message(msg::illegal_key);
        return;
    }
    ctl_message(msg::end_definition);
    release_recording();
    recording = static_cast<Word*>(mem_alloc(sizeof(Word)));
    if (!recording) {
        ctl_message(msg::no_memory_key);
        return;
    }
    recording[0] = 0;
    int count = 1;
    for (;;) {
        int k = read_key(); // recorded only, never carried out
        if (k == key)
            break;
        if (!record_key(k, count)) {
            release_recording();
            ctl_message(msg::no_memory_key);
            return;
        }
    }
    store_recording(key > KEY_BASE ? key - KEY_BASE : key);
    ctl_message(nullptr);
}

// ---- State -----------------------------------------------------------------------------

void keyboard_globals_clear() {
    for (Word*& s : owned) {
        mem_free(s);
        s = nullptr;
    }
    mem_free(deferred);
    deferred = nullptr;
    release_recording();
    playback = nullptr;
    playing = nullptr;
    seven_bit_keys = 0;
    decode_globals_clear();
    key_file_clear();
    install_defaults();
}
