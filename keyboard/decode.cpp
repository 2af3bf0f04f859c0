// STUB: key decoding.
#include "keyboard/keyboard.h"
#include "platform/platform.h"
const KeyEntry key_tree[KEY_TREE_SIZE] = {};
int decode_key(int) { int c = in_byte(); if (c < 0) input_ended(); return c; }
int read_key() { int k; do k = decode_key(0); while (k == 0); return k; }
