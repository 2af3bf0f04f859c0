// The keyboard: terminal key sequences decoded into key codes, the GOLD prefix, the binding
// of keys to command sequences, playback and key definition.
#pragma once

#include <cstdint>

#include "control/control.h"

// Key codes 1 to 255 are bytes delivered as they are; KEY_BASE + 1..140 are bound control
// characters, GOLD letters and terminal keys.
inline constexpr int KEY_BASE = 1024;
inline constexpr int NKEYS = 141; // key numbers 0 to 140

// One entry of the decoding tree: an inner entry has children first..last; a leaf has
// last 0 and its key number in first.
struct KeyEntry {
    std::uint8_t byte;
    std::uint8_t first;
    std::uint8_t last;
};
inline constexpr int KEY_TREE_SIZE = 71;
extern const KeyEntry key_tree[KEY_TREE_SIZE];

// The command sequence bound to each key number; null when unbound.
extern const Word* key_bindings[NKEYS];
// The next word of the sequence being played back; null when none is.
extern const Word* playback;

int decode_key(int gold);
int read_key();
int next_command();
void define_key();

// Restore the default bindings, releasing every recorded sequence; stop any playback.
void keyboard_globals_clear();
