// The select range: the text between the anchor (selidx on the line seloff lines from the
// cursor line) and the cursor, whole lines in between, the end-of-buffer line contributing
// nothing. Ending it, swapping the case of its letters, and writing it (or the whole text,
// or the paste buffer) to a file.
#include <climits>
#include <string>

#include "control/messages.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

void select_end(Window* win) {
    int anchor = win->selidx;
    win->selidx = -1;
    redraw_span(win, win->seloff, anchor);
    term_goto_col(win, win->crow, win->ccol);
}

static char swap_case(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - ('a' - 'A'));
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + ('a' - 'A'));
    return c;
}

void change_case(Window* win) {
    if (win->selidx < 0)
        return;
    Line* line = win->cline;
    int start;
    int further; // lines after the first one
    int endidx;  // in the last line
    if (win->seloff == 0) {
        start = win->cidx < win->selidx ? win->cidx : win->selidx;
        endidx = win->cidx < win->selidx ? win->selidx : win->cidx;
        further = 0;
    } else if (win->seloff < 0) {
        further = -lines_step(win, line, win->seloff);
        if (win->selidx > line_length(line))
            internal_error(52);
        start = win->selidx;
        endidx = win->cidx;
    } else {
        start = win->cidx;
        further = win->seloff;
        endidx = win->selidx;
    }
    text_change_begin(win);
    for (int k = 0; line != &win->eob; ++k, line = line->next) {
        int to = k == further ? endidx : INT_MAX;
        int j = k == 0 ? start : 0;
        while (j < to && line_text(line)[j] != '\0' && swap_case(line_text(line)[j]) == line_text(line)[j])
            ++j;
        if (j < to && line_text(line)[j] != '\0') {
            // The letters from the first one that changes to the range's end on this line.
            const int len = line_length(line);
            text_line_case(win, line, j, to < len ? to : len, swap_case);
            win->modified = 1;
        }
        if (k == further)
            break;
    }
    select_end(win);
}

void write_range(Window* win, Line* paste) {
    char* name = ctl_prompt(msg::output_file);
    if (name == nullptr)
        return;
    // Writing truncates the file: one that exists is replaced only when the user says so.
    if (file_name_taken(name)) {
        if (!ctl_yesno(message_text(msg::file_exists, name).c_str())) {
            mem_free(name);
            return;
        }
    }
    // A part of a CRLF window's text is written with its line ends, each line ending.
    const LineEnds lines_only{win->ends.crlf, false};
    for (;;) {
        char* answer =
            ctl_prompt(msg::what_to_write);
        if (answer == nullptr)
            break;
        char c = answer[0];
        mem_free(answer);
        if (c == 'C' || c == 'c') {
            (void)file_write(name, win->eob.next, &win->eob, 0, -1, -1, win->ends);
        } else if (c == 'P' || c == 'p') {
            (void)file_write(name, paste->next, paste, 0, -1, -1, lines_only);
        } else if (c == 'S' || c == 's') {
            if (win->selidx < 0) {
                ctl_message(msg::select_not_active);
            } else {
                Line* anchor = win->cline;
                int s = lines_step(win, anchor, win->seloff);
                if (win->seloff < 0)
                    (void)file_write(name, anchor, &win->eob, win->selidx, win->cidx, -s,
                                     lines_only);
                else if (win->seloff > 0)
                    (void)file_write(name, win->cline, &win->eob, win->cidx, win->selidx, s,
                                     lines_only);
                else
                    (void)file_write(name, win->cline, &win->eob,
                                     win->cidx < win->selidx ? win->cidx : win->selidx,
                                     win->cidx < win->selidx ? win->selidx : win->cidx, 0,
                                     lines_only);
            }
        } else {
            continue;
        }
        break;
    }
    mem_free(name);
}
