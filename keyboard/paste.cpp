// Bracketed paste: the bytes between the start and end markers become KEY_PASTE parts, read
// through the byte source the decoder passes in.
#include <new>
#include <string>

#include "keyboard/keyboard.h"
#include "keyboard/paste.h"
#include "platform/platform.h"

namespace {

// A paste is handed on as it arrives: each KEY_PASTE carries what came up to a moment with
// no byte at hand, so a hangup, a rescue or the end of input keeps every pasted byte. A
// paste that brings no byte for PASTE_SILENCE_MS ends as if its end marker had come.

constexpr int PASTE_SILENCE_MS = 2000;

struct PasteState {
    bool open = false;      // its start marker came and its end has not
    int matched = 0;        // bytes of the end marker met so far
    bool after_cr = false;  // the last byte kept was CR: an LF after it is the same line end
    bool dropped = false;   // memory ran out: the rest of this paste is read and dropped
    bool line_ended = false; // an earlier part held a line end
};
PasteState paste;
bool input_gone_ = false; // the input ended inside a paste: the next key read ends the run

// Keep byte c of the paste: CR LF, CR and LF each become one "\n", NUL bytes are dropped,
// every other byte is kept as it came.
void paste_keep(int c) {
    if (c == 0)
        return;
    if (c == '\n' && paste.after_cr) {
        paste.after_cr = false;
        return;
    }
    paste.after_cr = c == '\r';
    if (paste.dropped)
        return;
    try {
        pasted_text += c == '\r' ? '\n' : static_cast<char>(c);
    } catch (const std::bad_alloc&) {
        // The rest is read and dropped; this part inserts nothing.
        paste.dropped = true;
        pasted_whole = false;
        std::string().swap(pasted_text);
    }
}

// The next part of the open paste into pasted_text, up to its end marker, a moment with no
// byte at hand (once something has come), the silence or the end of input.
} // namespace

int paste_part(const ByteSource& in) {
    static const char end[] = "\x1b[201~";
    constexpr int END_LENGTH = sizeof end - 1;
    if (!pasted_text.empty() && pasted_text.find('\n') != std::string::npos)
        paste.line_ended = true;
    pasted_text.clear();
    pasted_whole = !paste.dropped;
    paste_ended_by_silence = false;
    pasted_line_ended_before = paste.line_ended;
    key_from_sequence = true;
    for (;;) {
        const bool at_hand = in.ready();
        if (!at_hand && !pasted_text.empty())
            return KEY_PASTE; // what came so far goes in now; the paste goes on
        const int c = in.next(at_hand ? -1 : PASTE_SILENCE_MS);
        if (c == IN_TIMEOUT || c < 0) {
            // The bytes of an end marker begun are kept: nothing says they were one.
            for (int i = 0; i < paste.matched; i++)
                paste_keep(static_cast<unsigned char>(end[i]));
            paste = PasteState{};
            paste_ended_by_silence = c == IN_TIMEOUT;
            input_gone_ = c != IN_TIMEOUT;
            return KEY_PASTE;
        }
        if (c == static_cast<unsigned char>(end[paste.matched])) {
            if (++paste.matched == END_LENGTH) {
                paste = PasteState{};
                return KEY_PASTE;
            }
            continue;
        }
        for (int i = 0; i < paste.matched; i++)
            paste_keep(static_cast<unsigned char>(end[i]));
        paste.matched = c == 0x1b ? 1 : 0;
        if (!paste.matched)
            paste_keep(c);
    }
}

// The start marker has come.
int paste_begin(const ByteSource& in) {
    paste = PasteState{};
    paste.open = true;
    pasted_text.clear();
    return paste_part(in);
}

bool paste_open() {
    return paste.open;
}

bool paste_input_gone() {
    return input_gone_;
}

void paste_globals_clear() {
    paste = PasteState{};
    input_gone_ = false;
}
