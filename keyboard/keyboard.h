// The keyboard: terminal key sequences decoded into key codes, the GOLD prefix, the binding
// of keys to command sequences, playback and key definition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/commands.h"

// ---- Key codes and key numbers ---------------------------------------------------------
// Key codes 1 to 127 are bytes delivered as they are, and a byte from 0x80 to 0xFF that
// begins no key sequence is delivered as the character it is (char_code: 384 to 511, never a
// command code); KEY_BASE + 1..140 are bound control characters, GOLD letters and terminal
// keys. The number after KEY_BASE is the key number,
// which is also the key's slot in key_bindings.
inline constexpr int KEY_BASE = 1024;
inline constexpr int NKEYS = 141;          // key numbers 0 to 140
inline constexpr int GOLD_LETTER_KEY = 27; // key number of GOLD A; GOLD Z is 52
inline constexpr int TERMINAL_KEY = 53;    // key number of the first terminal key (Delete)
// The key number of Ctrl plus a letter ('A' to 'Z'): the control character's own value.
constexpr int ctrl_key(char letter) { return letter - 'A' + 1; }
// The key number of GOLD followed by a letter ('A' to 'Z').
constexpr int gold_key(char letter) { return GOLD_LETTER_KEY + (letter - 'A'); }
static_assert(ctrl_key('Z') == 26 && gold_key('Z') == TERMINAL_KEY - 1);

// ---- Decoding --------------------------------------------------------------------------
// One entry of the decoding tree: an inner entry has children first..last; a leaf has
// last 0 and its key number in first.
struct KeyEntry {
    std::uint8_t byte;
    std::uint8_t first;
    std::uint8_t last;
};
inline constexpr int KEY_TREE_SIZE = 71;
extern const KeyEntry key_tree[KEY_TREE_SIZE];

// The key code decode_key gives for a complete control sequence no key stands for (CSI or
// SS3, any parameter and intermediate bytes, a final byte from 0x40 to 0x7E): the sequence is
// consumed whole and does nothing. read_key skips it like NUL, dropping a pending GOLD.
inline constexpr int KEY_UNKNOWN = -1;
// The code decode_report gives for a report that is no key press at all: a modifier or lock
// key pressed alone (the keyboard protocol's Shift, Ctrl, Alt, ... and Caps Lock, Scroll
// Lock) or the release of any key. decode_key never gives it: it reads on, so a pending GOLD
// stays pending and a question, HELP's "any key" and DEFIN all wait for a real key.
inline constexpr int KEY_NOTHING = -4;
// 1 when the terminal sends 7-bit sequences only (-7): SS3 (0x8F) and CSI (0x9B) then begin
// no key and are text like every byte from 0x80 (in UTF-8 they continue many characters).
// 0, the start state, for an 8-bit terminal.
extern int seven_bit_keys;

// The key code decode_key gives for a bracketed paste (CSI 200 ~ ... ESC [ 201 ~): key
// number 0, which no binding ever has, so read_key and next_command hand it on as it is
// (dropping a pending GOLD). A paste comes as one or more of them, each with the text that
// had arrived when no byte was at hand any more (a paste read from a test's source comes
// whole). The text is in pasted_text with every line end (CR LF, CR or LF) as one "\n"
// and NUL bytes left out; nothing in it is decoded. pasted_whole is false when memory ran
// out while it was read (the text is then empty, and so is the rest of that paste).
// pasted_line_ended_before tells that an earlier part of the same paste held a line end.
// A paste that brings no byte for two seconds ends as if its end marker had come:
// paste_ended_by_silence is then true with its last part. Every key read after the end of
// input inside a paste ends the run (input_ended), once the text that came is handed on.
// All are kept until the next paste; keyboard_globals_clear empties them.
inline constexpr int KEY_PASTE = KEY_BASE;
extern std::string pasted_text;
extern bool pasted_whole;
extern bool pasted_line_ended_before;
extern bool paste_ended_by_silence;
// Whether the last key decode_key gave came from a whole control sequence that is not in
// the tree (a key with modifiers, a keyboard protocol key and the text it types, a paste);
// for the key tester, which shows what the bytes were.
extern bool key_from_sequence;

// Read the bytes of one key press and return its key code (0 for a NUL byte, KEY_UNKNOWN
// for a sequence no key stands for, KEY_PASTE for a paste). The control sequences of
// today's terminals (CSI 1 ; m X, CSI n ; m ~, the keyboard protocol's CSI ... u, CSI H,
// CSI F, CSI E) give the VT220 keys, control bytes and text they stand for; a code point
// of text is typed as its UTF-8 bytes in UTF-8 mode (utf8_mode), else as the one byte below
// 256 (none beyond); a key that types several bytes gives them one per call. gold is 0 or 1. A byte that continues no sequence ends
// it: ESC, DEL (and SS3 and CSI without -7) are then decoded afresh as the start of the next
// key; inside a control sequence a final byte ends an unknown key; any other byte stands
// alone and what came before it is dropped.
int decode_key(int gold);
// The same, but a report that is no key press comes back as KEY_NOTHING (for the key tester,
// which shows such reports too).
int decode_report(int gold);
// Whether `bytes`, the whole of one control sequence as a terminal sent it, is a report that
// is no key press (see KEY_NOTHING); for pliv-keys --learn, which reads raw presses.
bool no_key_report(const std::string& bytes);
// The next key code, never 0 or KEY_UNKNOWN, with GOLD prefixes consumed.
int read_key();

// ---- Terminal keys ---------------------------------------------------------------------
// The terminal keys in key-number order: terminal_keys[i] is key number TERMINAL_KEY + 2 * i
// alone and TERMINAL_KEY + 2 * i + 1 after GOLD. bytes are what follows any of the four
// introducers (ESC O, ESC [, SS3, CSI); Delete has no introducer and bytes is DEL itself.
struct TerminalKey {
    const char* name;  // "Delete", "KP7", "PF1", "Up", "Find", "F10", ...
    const char* bytes; // e.g. "P" for PF1, "1~" for Find, "21~" for F10
};
inline constexpr int NTERMINAL_KEYS = 44;
extern const TerminalKey terminal_keys[NTERMINAL_KEYS];

// The printable name of key number 1..140: "Ctrl-G", "GOLD A", "PF1", "GOLD KP7", "F10".
// An empty string for any other number.
std::string key_name(int number);
// The printable name of a key code as read_key returns it: key_name for KEY_BASE + number,
// "unknown key" for KEY_UNKNOWN, "Ctrl-A" for bytes 1..26, "ESC", "Ctrl-\\", "Ctrl-]", "Ctrl-^",
// "Ctrl-_", "Space", the character itself for 33..126 and "<xHH>" for DEL and the bytes from 0x80
// (as char_code carries them). Empty for anything else.
std::string key_code_name(int code);

// ---- Bindings, command fetch and key definition ----------------------------------------
// The command sequence bound to each key number; null when unbound. Slot 0 is never bound.
extern const Word* key_bindings[NKEYS];
// The next word of the sequence being played back; null when none is.
extern const Word* playback;

// One default binding: a key number and the command its one-command sequence holds.
struct DefaultBinding {
    int key;
    Command command;
};
// Every default binding in ascending key order; the keys not listed are unbound.
inline constexpr int NDEFAULT_BINDINGS = 93;
extern const DefaultBinding default_bindings[NDEFAULT_BINDINGS];

// The next character or command for the editor (1..1024), playing bound sequences back one
// word per call.
int next_command();
// DEFIN: record a new sequence from the keyboard and bind it to a key.
void define_key();

// Bind key number `key` (1..140) to a copy of the n words, as DEFIN binds a recording;
// false when no memory is left (the binding is then unchanged).
bool bind_words(int key, const Word* words, int n);

// ---- The key file ----------------------------------------------------------------------
// What the user's terminal sends for a VT220 key, from the key file: `bytes` (beginning with
// a control byte, DEL, SS3 or CSI) are decoded as key number `key` (53..140; a key alone
// becomes its GOLD variant after GOLD, a GOLD variant stays itself). decode_key tries them
// before its own sequences; a single control byte is taken wherever that byte is (also
// when a keyboard protocol's Ctrl key gives it).
struct KeySequence {
    std::string bytes;
    int key;
};
extern std::vector<KeySequence> key_sequences;
// $XDG_CONFIG_HOME/pliv/keys when that variable holds an absolute folder, else
// ~/.config/pliv/keys; empty when no home folder is known.
std::string key_file_name();
// Read key file `name` (lines "BYTES = KEY" and "KEY = WORDS", see keyboard/keyfile.cpp).
// A missing file is no error. Returns the message about the first bad line ("Key file NAME
// line N: what is wrong"), empty when every line was taken; bad lines are left out.
std::string key_file_load(const std::string& name);
// Whether `bytes` are a paste's start or end marker (ESC [ 200 ~, ESC [ 201 ~, or with CSI).
bool is_paste_marker(const std::string& bytes);
// Whether `bytes` (two or more) are the start, short of its end, of a sequence decode_key
// reads as one key: a sequence of its tree, or a control sequence (ESC [ or CSI, then
// parameter and intermediate bytes only). A key file sequence like that would be matched
// first and take those bytes from every key they begin.
bool begins_decoded_sequence(const std::string& bytes);
// Forget every key file sequence (keyboard_globals_clear calls it).
void key_file_clear();

// What key number `key` does now, as the HELP card shows it: "-" when unbound, the command's
// name for a one-command sequence, else the sequence's characters and command names.
std::string binding_text(int key);

// ---- The keypad card -------------------------------------------------------------------
enum class CardBox { unicode, ascii };
// The keypad drawn as text lines with Unicode or ASCII box characters, 41 columns and 21
// lines: each key shows its label, meaning(its key number) and below that meaning(its key
// number after GOLD), each cut to the width of the key.
std::vector<std::string> keypad_card(CardBox box, std::string (*meaning)(int key));
// Whether the terminal key of this name is one of the keys the card draws.
bool on_keypad(const char* name);

// Restore the default bindings, releasing every recorded sequence; stop any playback; drop
// queued key codes and the last paste; seven_bit_keys back to 0.
void keyboard_globals_clear();
// The decoder's part of that: queued key codes and the paste.
void decode_globals_clear();
