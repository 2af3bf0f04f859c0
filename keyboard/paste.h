// Bracketed paste as the decoder reads it (keyboard/paste.cpp), private to keyboard/. The
// paste reader takes its bytes from a source the decoder passes in, so it includes nothing of
// the decoder.
#pragma once

#include "keyboard/keyboard.h"


// The start marker has come: the first part of the paste into pasted_text (KEY_PASTE).
int paste_begin(const ByteSource& in);
// The next part of the open paste into pasted_text, up to its end marker, a moment with no
// byte at hand (once something has come), the silence or the end of input (KEY_PASTE).
int paste_part(const ByteSource& in);
// A paste is open: its start marker came and its end has not.
bool paste_open();
// The input ended inside a paste: the next key read ends the run.
bool paste_input_gone();
void paste_globals_clear();
