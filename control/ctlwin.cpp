// The control window: one-line messages and prompts with a small line editor for the answer.
// Its line list holds at most one Line, the message shown or the prompt followed by the answer
// being typed; `cline` is that Line or `eob`, and `crow` and `ccol` are 0 between operations.
// Afterwards output is directed at the current window again whenever it is on the screen.
// Numbers typed as answers (and the option digits) are read by text_to_int at the end.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "control/control.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "window/record.h"

int msgshown = 0;

std::string message_text(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

namespace {

// Set while ctl_message makes the copy of its text: when that fails, line_insert reports it
// with a message of its own, which must not replace the one being shown (the text is drawn
// all the same, just not kept) nor recurse while memory stays short.
bool copying = false;

// Set when the last ctl_prompt could not even make its Line, so that it read no key.
bool prompt_unmade = false;

// COMND's answers for the prompts of the command it runs.
std::deque<std::string> given_answers;

bool ctl_usable() {
    return ctlwin && (ctlwin->flags & Window::onscreen);
}

// Make the control window the output window with the cursor at its row's start, erase the
// row and drop the Line it held.
void ctl_begin() {
    ctlwin->crow = 0;
    ctlwin->ccol = 0;
    term_select(ctlwin);
    term_erase_eol();
    lines_free(ctlwin->eob.next, &ctlwin->eob);
}

// On a short screen with several windows the bottom window's last text row can be the
// control row. Once the control row is cleared, draw that window's line there again: left
// blank, the row would be pulled up into the window's text by its next line deletion.
void ctl_restore_covered_row() {
    if (!curwin)
        return;
    const int top = ctlwin->top;
    Window* w = curwin;
    do {
        if ((w->flags & Window::onscreen) && w->top <= top && top <= w->top + w->maxr) {
            const int row = top - w->top;
            Line* line = w->cline;
            if (lines_step(w, line, row - w->crow) == row - w->crow) {
                term_select(w);
                draw_lines(w, line, 0, -1, row, 1);
            }
        }
        w = w->next;
    } while (w != curwin);
    // Output goes back to the control window unless the caller selects the current one.
    if (cwin != ctlwin && !(curwin->flags & Window::onscreen))
        term_select(ctlwin);
}

} // namespace

void ctl_message(const char* text) {
    if (copying)
        return;
    if (!ctl_usable()) {
        msgshown = text ? 1 : 0;
        return;
    }
    ctl_begin();
    if (!text) {
        msgshown = 0;
        ctl_restore_covered_row();
    } else {
        msgshown = 1;
        Line* copy;
        {
            struct Copying { // cleared on every way out, an ended run included
                Copying() { copying = true; }
                ~Copying() { copying = false; }
            } guard;
            copy = line_insert(&ctlwin->eob, text, -1);
        }
        // Without memory for the copy line_insert returned its `before`: draw the text itself.
        const char* shown = copy != &ctlwin->eob ? line_text(copy) : text;
        render_line(ctlwin, 0, 0, shown, 0, -1, ctlwin->attr);
    }
    ctlwin->cline = ctlwin->eob.next;
    ctlwin->ccol = 0;
    ctlwin->cidx = 0;
    if (curwin && (curwin->flags & Window::onscreen))
        term_select(curwin);
}

void ctl_answer_next(const std::string& answer) { given_answers.push_back(answer); }

void ctl_answers_drop() { given_answers.clear(); }

char* ctl_prompt(const char* prompt, const char* recall) {
    if (!given_answers.empty()) {
        const std::string given = std::move(given_answers.front());
        given_answers.pop_front();
        prompt_unmade = false;
        char* answer = static_cast<char*>(mem_alloc(given.size() + 1));
        if (answer)
            std::memcpy(answer, given.c_str(), given.size() + 1);
        return answer;
    }
    prompt_unmade = true;
    if (!ctl_usable())
        return nullptr;
    ctl_begin();
    const int start = static_cast<int>(std::strlen(prompt));
    ctlwin->cidx = start;
    ctlwin->ccol = render_line(ctlwin, 0, 0, prompt, 0, -1, ctlwin->attr);
    Line* line = line_insert(&ctlwin->eob, prompt, -1);
    if (line == &ctlwin->eob) // no memory: line_insert returned its `before`
        return nullptr; // "No memory to make line" stands on the row, the list is empty
    ctlwin->cline = line;
    prompt_unmade = false;

    int code;
    for (;;) {
        code = next_command();
        const char* add = nullptr; // the characters typed or pasted into the answer
        int nadd = 0;
        char ch[2] = {'\0', '\0'};
        if (int c = code_char(code)) {
            ch[0] = static_cast<char>(c);
            add = ch;
            nadd = 1;
        } else if (code == KEY_PASTE) {
            // Only the paste's first line: its line end does not end the answer, and what
            // follows it (in this part and the parts after it) is dropped.
            add = pasted_text.data();
            nadd = static_cast<int>(std::min(pasted_text.find('\n'), pasted_text.size()));
            if (!pasted_whole || nadd == 0 || pasted_line_ended_before)
                continue;
        }
        if (add) {
            Line* changed = line_replace(ctlwin->cline, ctlwin->cidx, 0, add, nadd);
            // Null for no memory: the message about it has replaced the prompt and released
            // its Line.
            if (!changed)
                return nullptr;
            ctlwin->cline = changed;
            ctlwin->ccol = update_line(ctlwin, 0, ctlwin->ccol, -1, line_text(changed),
                                       ctlwin->cidx, nadd, UpdateMode::after_new);
            ctlwin->cidx = char_end(line_text(changed), ctlwin->cidx + nadd);
        } else if (code == UP && recall && user_settings.recall) {
            // The last search string in place of what was typed, the cursor after it.
            const char* typed = line_text(ctlwin->cline);
            Line* changed = line_replace(ctlwin->cline, start,
                                         static_cast<int>(std::strlen(typed)) - start, recall,
                                         static_cast<int>(std::strlen(recall)));
            if (!changed) // no memory, as above
                return nullptr;
            ctlwin->cline = changed;
            ctlwin->cidx = static_cast<int>(std::strlen(line_text(changed)));
            ctl_redraw();
        } else if (code == DELCH) {
            if (ctlwin->cidx <= start)
                continue; // the prompt itself cannot be erased
            // A whole character goes, never less than the prompt.
            int from = char_prev(line_text(ctlwin->cline), ctlwin->cidx);
            if (from < start)
                from = start;
            Line* changed = line_replace(ctlwin->cline, from, ctlwin->cidx - from, "", 0);
            if (!changed) // no memory, as above
                return nullptr;
            ctlwin->cline = changed;
            ctlwin->cidx = from;
            ctlwin->ccol = update_line(ctlwin, 0, -1, ctlwin->ccol, line_text(changed), ctlwin->cidx,
                                       0, UpdateMode::after_new);
        } else {
            break;
        }
    }

    char* answer = nullptr;
    if (code != DELL && code != DELLN) {
        const char* typed = line_text(ctlwin->cline) + start;
        std::size_t n = std::strlen(typed);
        answer = static_cast<char*>(mem_alloc(n + 1));
        if (answer)
            std::memcpy(answer, typed, n + 1);
    }
    ctl_message(nullptr);
    return answer;
}

void ctl_redraw() {
    if (!ctl_usable())
        return;
    ctlwin->crow = 0;
    ctlwin->ccol = 0;
    const Line* line = ctlwin->cline;
    // Without a message or prompt the row keeps what the layout drew there (the bottom
    // window's status line may share it).
    if (line != &ctlwin->eob) {
        term_select(ctlwin);
        term_erase_eol();
        render_line(ctlwin, 0, 0, line_text(line), 0, -1, ctlwin->attr);
        // A prompt's answer has its cursor after the prompt text; a message leaves cidx at 0.
        if (ctlwin->cidx > 0) {
            ctlwin->ccol = index_to_col(0, ctlwin->limit, line_text(line), ctlwin->cidx);
            term_goto_col(ctlwin, 0, ctlwin->ccol);
            return;
        }
    }
    if (curwin && (curwin->flags & Window::onscreen))
        term_select(curwin);
    else
        term_select(ctlwin);
}

int questions_asked = 0;

namespace {
std::string notice_text;
int notice_rank = -1;
} // namespace

void start_notice(Notice rank, const std::string& text) {
    if (static_cast<int>(rank) > notice_rank && !text.empty()) {
        notice_rank = static_cast<int>(rank);
        notice_text = text;
    }
}

std::string start_notice_take(Notice* rank) {
    if (rank && notice_rank >= 0)
        *rank = static_cast<Notice>(notice_rank);
    std::string text;
    text.swap(notice_text);
    notice_rank = -1;
    return text;
}

int ctl_yesno(const char* question) {
    questions_asked++;
    for (;;) {
        char* answer = ctl_prompt(question);
        if (!answer) {
            // Without memory for the question nothing can answer it; asking again would spin
            // without reading a key. No is the answer that changes nothing.
            if (prompt_unmade)
                return 0;
            continue;
        }
        char first = answer[0];
        mem_free(answer);
        if (first == 'Y' || first == 'y')
            return 1;
        if (first == 'N' || first == 'n')
            return 0;
    }
}

int text_to_int(const char* text) {
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
