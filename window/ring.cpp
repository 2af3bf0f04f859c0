// The ring of file windows and the division of the screen among them. The ring is circular
// and doubly linked through `next`/`prev`; `curwin` is one of its windows (null when it is
// empty) and `nwin` counts it. A full layout puts `curwin` at screen row 0 and the windows
// after it below, each with its text rows and a status line under them.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "control/control.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace {

// Give back a window's Lines; its eob is left linked to itself.
void free_text(Window* w) { lines_free(w->eob.next, &w->eob); }

// Whether the cursor's character, at display column `col`, stands inside the columns shift ..
// limit - 1 (the last of them holds the diamond when the line goes on beyond it).
bool cursor_shown(const Window* w, int col, int shift, int limit) {
    if (col < shift)
        return false;
    if (w->cline == &w->eob)
        return col < limit;
    const char* t = line_text(w->cline);
    int after = index_to_col(col, limit, t + w->cidx, t[w->cidx] ? char_size(t + w->cidx) : 0);
    if (after == col)
        after++; // past the end of the line the cursor takes a column of its own
    if (after <= limit - 1)
        return true;
    return after == limit && index_to_col(0, limit, t, -1) <= limit;
}

// The cursor's display column, however far right it stands.
int cursor_column(const Window* w) {
    return index_to_col(0, INT_MAX / 4, line_text(w->cline), w->cidx);
}

} // namespace

bool auto_shift = false;

int shift_for_cursor(const Window* w) {
    // Cheap first: a column well inside the shown ones needs no look at the line.
    if (w->ccol >= w->shift && w->ccol <= w->limit - 3)
        return w->shift;
    const int col = cursor_column(w);
    if (cursor_shown(w, col, w->shift, w->limit))
        return w->shift;
    if (cursor_shown(w, col, 0, w->numc))
        return 0;
    return std::max(0, (col - w->numc / 2) / 8 * 8);
}

void win_follow_cursor(Window* w) {
    if (!auto_shift || !w || !(w->flags & Window::onscreen))
        return;
    const int shift = shift_for_cursor(w);
    if (shift == w->shift)
        return;
    w->shift = shift;
    w->limit = shift + w->numc;
    w->ccol = index_to_col(0, w->limit, line_text(w->cline), w->cidx);
    term_select(w); // a message or prompt may have had the output last
    window_redraw(w);
}

Window* win_open(const char* name) {
    Window* w = window_alloc(name);
    if (!w) {
        ctl_message(msg::no_memory_window);
        return curwin;
    }
    w->selidx = -1;
    w->flags = ctlwin->flags & Window::noinsdel;
    w->numc = ctlwin->numc;
    w->limit = ctlwin->numc;
    w->maxr = ctlwin->top; // the screen rows - 1 until the window is placed
    w->cidx = w->crow = w->ccol = w->shift = w->attr = w->left = 0;
    w->cline = &w->eob;

    int nread = 0;
    Load rc = file_load(name, &w->eob, &w->stamp, &nread, &w->ends);
    if (rc != Load::done) {
        // The name is cut to 32 characters.
        if (!ctl_yesno(message_text(msg::load_failed_proceed, load_error_verb(rc), name).c_str())) {
            free_text(w);
            window_free(w);
            return curwin;
        }
    }
    w->cline = w->eob.next; // the eob itself when the file is empty
    w->nlines = nread;
    w->cabove = 0;
    nwin++;
    if (curwin) {
        w->prev = curwin;
        w->next = curwin->next;
        curwin->next->prev = w;
        curwin->next = w;
    } else {
        w->prev = w->next = w;
    }
    curwin = w;
    // View mode makes every window read-only; outside the classic run a file this user could
    // not save says so.
    if (view_mode)
        w->flags |= Window::readonly;
    if (read_only_notice && (view_mode || !file_may_save(name)))
        start_notice(Notice::read_only, message_text(msg::read_only, shown_text(name).c_str()));
    // A run that ended without the user left this file's text beside it, never saved.
    if (emergency_newer(name))
        start_notice(Notice::recovery,
                     message_text(msg::earlier_rescue, emergency_name(name).c_str()));
    journal_open(w);
    return w;
}

Window* win_close(Window* w, Close how) {
    if (w->prev->next != w || w->next->prev != w)
        internal_error(74);
    // A save that writes the window's text replaces the earlier runs' journals the user kept.
    // A read-only window (view mode) holds no change to save.
    const bool save = how == Close::saving && !(w->flags & Window::readonly);
    const bool saved = save && w->modified;
    if (save) {
        journal_flush(w);
        if (file_save(w) < 0)
            return curwin; // the file could not be written: the window stays
    }
    journal_end(w, saved);
    free_text(w);
    w->flags &= ~Window::onscreen;
    if (w->next == w) {
        curwin = nullptr;
    } else {
        w->prev->next = w->next;
        w->next->prev = w->prev;
        if (w == curwin)
            curwin = w->prev;
    }
    // The terminal cache must not keep pointing at a freed record (a new window could be
    // allocated at the same address and pass for the selected one).
    term_forget_window(w);
    window_free(w);
    nwin--;
    return curwin;
}

Window* win_make_current(Window* w) {
    curwin = w;
    if (!w)
        return w;
    if (w == ctlwin || (w->flags & Window::onscreen))
        term_select(w);
    else
        win_layout(LayoutMode::full); // brings the window to the top of the screen
    return w;
}

void win_layout(LayoutMode mode) {
    if (!curwin)
        return;
    const bool divide = mode != LayoutMode::repaint;
    int h = 0;
    if (divide) {
        h = scrrows / nwin - 2;
        if (h < 5)
            h = 5;
    }
    int row = 0;
    bool covered = false; // a status line was written over the control row
    int used = 0;         // the screen rows down to the last placed window's status line
    Window* w = curwin;
    do {
        const bool was_shown = (w->flags & Window::onscreen) != 0;
        const int old_crow = w->crow;
        if (divide && win_place(w, row, h, scrrows)) {
            used = std::max(used, w->top + w->maxr + 2);
            if (w->maxr > 2 && w->top + w->maxr + 1 >= scrrows - 1)
                covered = true;
        }
        if (w->flags & Window::onscreen) {
            // The window may have shrunk below its old cursor row; the repaint chooses the
            // row anew, but selecting the window addresses the cursor first.
            if (w->crow > w->maxr)
                w->crow = w->maxr;
            term_select(w);
            w->upmarg = w->maxr / 4;
            w->lomarg = w->maxr - w->upmarg;
            // After a change of size a window that was shown keeps its top line while its
            // cursor line still fits under it, else the cursor line goes to the lower margin.
            if (mode == LayoutMode::resized && was_shown)
                window_repaint_at(w, old_crow <= w->maxr ? old_crow : w->lomarg);
            else
                window_repaint(w, RepaintCursor::left);
        }
        row += h + 2;
        w = w->next;
    } while (w != curwin);
    // The rows between the last window placed and the control row belong to no window now:
    // whatever an earlier layout showed there would stay in sight. They are erased with the
    // attributes off, and the cursor is left undetermined for the selection below. (After a
    // change of size the whole screen was erased already.)
    for (int r = used; mode == LayoutMode::full && r < scrrows - 1; r++)
        term_erase_row(r);
    term_select(curwin);
    // A message still standing (the save that failed at EXIT, the line count of the file
    // EXITW wrote) must not vanish under a status line that shares the control row: the user
    // would never learn why the editor went on. After a change of size the control row is
    // drawn again anyway.
    if (mode == LayoutMode::full && covered && msgshown && ctlwin->cline != &ctlwin->eob) {
        std::string message = line_text(ctlwin->cline);
        ctl_message(message.c_str());
    }
}

void win_resize() {
    term_wipe();
    ctlwin->numc = scrcols;
    ctlwin->limit = scrcols;
    ctlwin->top = scrrows - 1;
    win_place(ctlwin, scrrows - 1, 0, scrrows);
    bool laid_out = false;
    if (Window* w = curwin) {
        do {
            w->numc = scrcols;
            w->limit = w->shift + scrcols;
            if (auto_shift) {
                w->ccol = index_to_col(0, w->limit, line_text(w->cline), w->cidx);
                w->shift = shift_for_cursor(w);
                w->limit = w->shift + scrcols;
            }
            // The cursor's column counts up to the limit (a window without room keeps it too).
            w->ccol = index_to_col(0, w->limit, line_text(w->cline), w->cidx);
            laid_out = laid_out || (w->flags & Window::onscreen);
            w = w->next;
        } while (w != curwin);
    }
    // Before the first layout (a question while the files are opened) only the control row
    // is shown.
    if (laid_out)
        win_layout(LayoutMode::resized);
    ctl_redraw();
}

void win_redraw() {
    if (!curwin)
        return;
    int used = 0;
    Window* w = curwin;
    do {
        if (w->flags & Window::onscreen) {
            const int status = w->top + w->maxr + 1;
            if (w->maxr > 2 && status < scrrows - 1)
                term_status_line(w);
            used = std::max(used, std::min(status + 1, scrrows - 1));
            term_select(w);
            window_redraw(w);
        }
        w = w->next;
    } while (w != curwin);
    for (int r = used; r < scrrows - 1; r++)
        term_erase_row(r);
    term_select(curwin);
}

void win_status_restore() {
    Window* w = curwin;
    if (!w)
        return;
    bool drawn = false;
    do {
        if ((w->flags & Window::onscreen) && w->maxr > 2 && w->top + w->maxr + 1 >= scrrows - 1) {
            term_status_line(w);
            drawn = true;
        }
        w = w->next;
    } while (w != curwin);
    if (drawn && (curwin->flags & Window::onscreen))
        term_select(curwin);
}

int win_place(Window* w, int top, int maxr, int rows) {
    int placed = 0;
    if (top + maxr >= rows) {
        w->flags &= ~Window::onscreen;
        w->maxr = 0;
    } else {
        w->top = top;
        w->maxr = maxr;
        if (maxr > 2)
            term_status_line(w);
        w->flags |= Window::onscreen;
        placed = 1;
    }
    // Whether or not a status line moved it, the terminal cursor counts as unknown after a
    // placement: a term_select must come before the next move.
    term_forget_cursor();
    return placed;
}

void window_globals_clear() {
    if (curwin) {
        curwin->prev->next = nullptr; // open the ring so the walk ends
        for (Window* w = curwin; w;) {
            Window* next = w->next;
            free_text(w);
            window_free(w);
            w = next;
        }
    }
    if (ctlwin) {
        free_text(ctlwin);
        window_free(ctlwin);
    }
    curwin = nullptr;
    nwin = 0;
    ctlwin = nullptr;
    auto_shift = false;
}
