// STUB: key bindings, command fetch and key definition.
#include "keyboard/keyboard.h"
const Word* key_bindings[NKEYS] = {};
const Word* playback = nullptr;
int next_command() { return read_key(); }
void define_key() {}
void keyboard_globals_clear() {}
