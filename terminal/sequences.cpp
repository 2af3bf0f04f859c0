// The terminal's control sequences and the cache of its state. Output addresses one window
// at a time (`cwin`), whose text rows are the scrolling region; `curr`/`curc` hold the
// terminal cursor relative to cwin (-1/-1: unknown) and `curattr` the video attributes in
// force, so that nothing already true on the terminal is sent again.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "control/messages.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace {

const char csi8[] = "\x9b";
const char nel8[] = "\x85";
const char csi7[] = "\033[";
const char nel7[] = "\033E";

// Beyond the VT220's own state the editor changes four modes of today's terminals and puts
// the user's settings back on every way out; a terminal that does not know a mode ignores its
// sequences. One row per mode: what the set-up string appends after the VT220's set-up (a
// save first where the terminal can save the setting), and what the reset string puts back
// right after DECKPNM, the rows in reverse order.
//   xterm's VT220 keyboard (mode 1061): saved, then set, so the keypad sends the VT220's
//     sequences; restored to the saved setting.
//   xterm's NumLock handling (mode 1035, on by default): saved, then reset, so that the
//     keypad sends the VT220's sequences with NumLock on too, instead of digits; restored.
//   the keyboard protocol's flags: 25 pushed (keys disambiguated, every key as a sequence,
//     with its text); popped.
//   bracketed paste (mode 2004): set; reset.
struct TerminalMode {
    const char* save; // null when the terminal keeps no saved setting
    const char* on;
    const char* off;
};
constexpr TerminalMode terminal_modes[] = {
    {"?1061s", "?1061h", "?1061r"},
    {"?1035s", "?1035l", "?1035r"},
    {nullptr, ">25u", "<u"},
    {nullptr, "?2004h", "?2004l"},
};

// The sequences of every mode in both directions for the chosen introducer, and the whole
// reset string, which a fatal signal writes too (fatal_farewell copies it at set-up).
char modes_on[64];
char modes_off[64];
char reset_text[128];
bool modes_set = false; // the set-up string has gone out and the reset not yet
bool alternate_on = false; // the set-up went to the alternate screen, not left since
// The alternate screen (xterm's mode 1049: the cursor saved, the alternate screen entered
// and cleared; on leaving, the normal screen shown and the cursor put back).
const char alternate_enter[] = "?1049h";
const char alternate_leave[] = "?1049l";

// The reset string for the chosen form, ending on the normal screen while the set-up's
// alternate screen is in use. Row 135 lies below any screen: the terminal puts the cursor on
// its last row (where a terminal without the alternate screen leaves it; one with it puts
// back the cursor it saved on the normal screen).
void make_reset_text() {
    std::snprintf(reset_text, sizeof reset_text, "\033>%s%s4l%sm%sr%s135;1H\n%s%s", modes_off, csi,
                  csi, csi, csi, alternate_on ? csi : "", alternate_on ? alternate_leave : "");
}

void choose_form(int seven) {
    csi = seven ? csi7 : csi8;
    nel = seven ? nel7 : nel8;
    std::string on, off;
    for (const TerminalMode& m : terminal_modes) {
        if (m.save)
            on.append(csi).append(m.save);
        on.append(csi).append(m.on);
    }
    for (auto m = std::rbegin(terminal_modes); m != std::rend(terminal_modes); ++m)
        off.append(csi).append(m->off);
    std::snprintf(modes_on, sizeof modes_on, "%s", on.c_str());
    std::snprintf(modes_off, sizeof modes_off, "%s", off.c_str());
    make_reset_text();
}

// Every erase (ED, EL, the rows IL and DL bring in, the cells DCH brings in at the right)
// fills the cells with the attributes in force on some terminals (a reversed background
// stays on the screen as a grey area), so it comes only with bold and reverse off: SGR 0
// first when the cache says one of them is on, nothing when both are off already.
void attributes_off() {
    if (curattr & (ATTR_BOLD | ATTR_REVERSE)) {
        out_fmt("%sm", csi);
        curattr &= ~(ATTR_BOLD | ATTR_REVERSE);
    }
}

void cache_home() {
    cwin = nullptr;
    curr = 0;
    curc = 0;
    curattr = 0;
}

} // namespace

const char* csi = csi8;
const char* nel = nel8;

Window* cwin = nullptr;
int curr = 0;
int curc = 0;
int curattr = 0;

void term_setup(int seven, bool alternate) {
    alternate_on = alternate;
    choose_form(seven);
    if (alternate)
        out_fmt("%s%s", csi, alternate_enter);
    out_fmt("\033=%sH%s2J%s4l%sm%s?6l\033)0%s?4l%sr", csi, csi, csi, csi, csi, csi, csi);
    out_str(modes_on);
    modes_set = true;
    fatal_farewell(reset_text);
    cache_home();
}

void term_reset() {
    out_str(reset_text);
    modes_set = false;
    alternate_on = false;
    make_reset_text();
    fatal_farewell("");
    curr = -1;
    curc = -1;
}

void term_modes_off() {
    if (!modes_set)
        return;
    out_str(modes_off);
    modes_set = false;
    fatal_farewell("");
}

void term_leave_alternate() {
    if (!alternate_on)
        return;
    out_fmt("%s%s", csi, alternate_leave);
    alternate_on = false;
    make_reset_text();
    if (modes_set)
        fatal_farewell(reset_text);
}

void term_select(Window* w) {
    if (!(w->flags & Window::onscreen))
        internal_error(35);
    cwin = w;
    if (w->maxr > 0)
        out_fmt("%s%d;%dr", csi, w->top + 1, w->top + w->maxr + 1);
    else
        out_fmt("%sr", csi); // a one-row window: the whole screen is the region
    // Setting the scrolling region homes the cursor to the screen's top-left corner.
    curr = -w->top;
    curc = 0;
    term_goto_col(w, w->crow, w->ccol);
}

void term_clear() {
    if (cwin->top != 0) {
        // As many new lines as the region holds push every old line out of it.
        term_goto(0, 0);
        term_insert_lines(cwin->maxr + 1);
        return;
    }
    // A window at the top of the screen: erase from home to its bottom-right cell.
    attributes_off();
    out_fmt("%s%d;%dH%s1J%sH", csi, cwin->maxr + 1, cwin->numc, csi, csi);
    curr = 0;
    curc = 0;
}

int term_goto(int newr, int newc) {
    const int top = cwin->top;
    const int left = cwin->left;
    const int maxr = cwin->maxr;
    const int numc = cwin->numc;
    if (newr < 0 || newr > maxr || newc < 0) {
        out_fmt("\n newr: %d cwin->maxr: %d newc: %d cwin->numc: %d \n", newr, maxr, newc, numc);
        internal_error(36);
    }
    if (newc >= numc)
        newc = numc - 1;
    if (curr == newr && curc == newc)
        return newc;
    // At or past numc - 1 the terminal may hold a pending wrap, which would spoil any motion
    // relative to the cursor: only absolute moves and NEL leave the right edge.
    const bool edge = curc >= numc - 1;
    if (curr == newr && !edge) {
        if (newc == 0 && left == 0)
            out_byte('\r'); // one byte, where CUB would take three or more
        else if (newc == curc - 1)
            out_byte('\b');
        else if (newc > curc)
            out_fmt("%s%dC", csi, newc - curc);
        else
            out_fmt("%s%dD", csi, curc - newc);
    } else if (newr == 0 && top == 0 && newc == 0 && left == 0) {
        out_fmt("%sH", csi);
    } else if (newc == 0 && left == 0 && newr == curr + 1) {
        // The next row never lies below the region's last row, so NEL never scrolls.
        out_str(nel);
    } else if (curc == newc && !edge) {
        if (curr < newr)
            out_fmt("%s%dB", csi, newr - curr);
        else
            out_fmt("%s%dA", csi, curr - newr);
    } else {
        out_fmt("%s%d;%dH", csi, top + newr + 1, left + newc + 1);
    }
    curr = newr;
    curc = newc;
    return newc;
}

int term_goto_col(Window* w, int row, int dcol) {
    // Text left of the shown part is addressed at column 0, where its visible part begins.
    int c = dcol - w->shift;
    if (c < 0)
        c = 0;
    return term_goto(row, c);
}

// IL, DL, EL and DCH leave the cursor in the cache alone: EL and DCH do not move the cursor,
// and IL and DL are issued only with the cursor in column 0, which they leave it in. Each
// erases, so bold and reverse go off first. Counts are always written, also when they are 1.
void term_insert_lines(int n) {
    attributes_off();
    out_fmt("%s%dL", csi, n);
}

void term_delete_lines(int n) {
    attributes_off();
    out_fmt("%s%dM", csi, n);
}

void term_erase_eol() {
    attributes_off();
    out_fmt("%sK", csi);
}

void term_delete_chars(int n) {
    attributes_off();
    out_fmt("%s%dP", csi, n);
}

void term_write(int attr, const char* s, int newcol) {
    if (curr < 0 || curc < 0)
        internal_error(38);
    if (*s) {
        int a = attr & 7;
        if (a != curattr) {
            int changed = a ^ curattr;
            // Insert mode is a terminal mode of its own: SGR 0 does not touch it.
            if (changed & ATTR_INSERT)
                out_fmt(a & ATTR_INSERT ? "%s4h" : "%s4l", csi);
            if (changed & (ATTR_BOLD | ATTR_REVERSE)) {
                // SGR can only add bold or reverse; turning one off needs SGR 0 and then
                // whatever is to stay on.
                if (changed & ~a & (ATTR_BOLD | ATTR_REVERSE))
                    out_fmt("%sm", csi);
                if (a & ATTR_BOLD)
                    out_fmt("%s1m", csi);
                if (a & ATTR_REVERSE)
                    out_fmt("%s7m", csi);
            }
            curattr = a;
        }
        out_str(s);
    }
    // Written from the right edge, the terminal may or may not have wrapped: the cursor stays
    // marked as at the edge, so that only an absolute move or NEL leaves it.
    if (cwin->numc > curc)
        curc = newcol;
    else
        curc = cwin->numc - 1;
}

void term_write_mark() {
    // SO selects G1, the DEC special graphics set, where "`" is the diamond.
    out_str("\x0e`\x0f");
    // The diamond takes a column like any character. Written in the last column it leaves a
    // pending wrap: a cache still on that column would let the next move there send nothing
    // and the next character land on the following row. Beyond the edge the cache already
    // forces an absolute move.
    if (cwin && curc >= 0 && curc < cwin->numc)
        curc++;
}

void term_forget_cursor() {
    curr = -1;
    curc = -1;
}

void term_forget_window(const Window* w) {
    // A new window could be allocated at the freed record's address and pass for the
    // selected one.
    if (cwin == w)
        cwin = nullptr;
}

void term_status_line(const Window* w) {
    out_fmt("%s%d;%dH", csi, w->top + w->maxr + 2, w->left + 1);
    attributes_off();
    out_fmt("%sK%s1m%s7m", csi, csi, csi);
    curattr |= ATTR_BOLD | ATTR_REVERSE;
    // A raw name could carry escape sequences to the terminal, and a long one would wrap onto
    // the next row (and scroll the screen from the last row).
    int room = w->numc;
    for (const char* p = w->name; *p && room > 0;) {
        char shown[CHAR_MAX_BYTES * 4 + 1];
        int width;
        p += char_show(p, shown, width);
        if (width == static_cast<int>(std::strlen(shown))) {
            // One column a byte: a name may be cut part way.
            for (const char* c = shown; *c && room > 0; c++, room--)
                out_byte(*c);
        } else if (width <= room) {
            out_str(shown);
            room -= width;
        } else {
            break;
        }
    }
    // A file whose lines end in CR LF says so after its name.
    if (w->ends.crlf)
        for (const char* c = " [CRLF]"; *c && room > 0; c++, room--)
            out_byte(*c);
    term_forget_cursor();
}

void term_erase_row(int row) {
    attributes_off();
    out_fmt("%s%d;1H%sK", csi, row + 1, csi);
    term_forget_cursor();
}

void term_wipe() {
    attributes_off();
    out_fmt("%sr%s2J", csi, csi);
    cwin = nullptr;
    term_forget_cursor();
}

void term_text_row(int row, const char* text, int width) {
    term_erase_row(row);
    for (; *text && width > 0; text++, width--) {
        const int m = static_cast<unsigned char>(*text) & 0x7f;
        out_byte(m < 0x20 || m == 0x7f ? ' ' : static_cast<char>(m));
    }
    term_forget_cursor();
}

void terminal_globals_clear() {
    cache_home();
    alternate_on = false;
    choose_form(0);
    modes_set = false;
    fatal_farewell("");
}
