// The main loop and the command dispatcher. The loop fetches one value at a time from the key
// bindings and hands it to `dispatch`, which inserts a character (below 128, or a byte from
// 0x80 carried above the command codes) or carries out the command of a code from
// COMMAND_BASE to COMMAND_BASE + NCOMMANDS - 1 on the current window; EXIT and QUIT end in the loop's closing pass over the ring. Other
// values have no command and do nothing.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "control/control.h"
#include "control/main.h"
#include "edit/edit.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "window/window.h"

namespace {

// A shift is taken as typed, but kept where `limit` and the column arithmetic built on it
// (limit + 1, column - shift) stay within int.
constexpr int SHIFT_RANGE = INT_MAX / 4;

// typed_buffer holds one Line whose single character each typed character overwrites, and
// break_buffer two empty Lines (one line break). They are made when the loop starts; should
// memory have run out then, they are made when first needed.
bool typed_ready() {
    if (list_empty(&typed_buffer))
        line_insert(&typed_buffer, "x", 1);
    return !list_empty(&typed_buffer);
}

void break_ready() {
    int have = 0;
    for (Line* l = break_buffer.next; l != &break_buffer; l = l->next)
        have++;
    // line_insert returns its `before`, the sentinel, when no memory is left.
    while (have < 2 && line_insert(&break_buffer, "", 0) != &break_buffer)
        have++;
}

// The characters of the cursor line; the end-of-buffer line has none.
int cursor_length(const Window* w) {
    return w->cline == &w->eob ? 0 : line_length(w->cline);
}

void insert_character(Window* w, int ch) {
    if (ch == '\t' && user_settings.expand > 0) {
        // Blanks up to the next multiple of the expand width.
        const int col = index_to_col(0, INT_MAX - 1, line_text(w->cline), w->cidx);
        const std::string blanks(static_cast<std::size_t>(user_settings.expand - col % user_settings.expand),
                                 ' ');
        text_insert(w, blanks.data(), blanks.size());
        return;
    }
    if (!typed_ready())
        return;
    line_text(typed_buffer.next)[0] = static_cast<char>(ch);
    buffer_insert(w, &typed_buffer, InsertCursor::advances);
}

Direction window_direction(const Window* w) {
    return (w->flags & Window::backward) ? Direction::backward : Direction::forward;
}

// The match the last FIND, FNDNX or SUBS found and moved the cursor to; SUBS replaces it
// while the cursor stands at its start and the text there still matches.
struct LastMatch {
    Window* w = nullptr;
    Line* line = nullptr;
    int index = -1;
};
LastMatch last_match;
// The last string FIND was given, which UP recalls in its prompt (user_settings.recall).
std::string last_search;

// Search for search_string from the cursor in `direction` and move to the match; false
// (with the message) when there is none.
bool find_next(Window* w, Direction direction, AtStart start) {
    Line* line = w->cline;
    int index = w->cidx;
    int len = 0;
    const int delta = find_match(w, search_string, line, index, len, direction, start);
    if (!line) {
        if (len != -1) // a bad pattern has said why
            ctl_message(msg::search_not_found);
        last_match = {};
        return false;
    }
    move_cursor(w, line, delta, index, MoveTo::index);
    last_match = {w, w->cline, w->cidx};
    return true;
}

// The length of the match standing at the cursor, which the last search found; -1 when the
// cursor has left it or the text there no longer matches.
int match_at_cursor(Window* w) {
    if (!search_string || last_match.w != w || last_match.line != w->cline ||
        last_match.index != w->cidx)
        return -1;
    Line* line = w->cline;
    int index = w->cidx;
    int len = 0;
    find_match(w, search_string, line, index, len, Direction::forward, AtStart::matches);
    return line == w->cline && index == w->cidx ? len : -1;
}

// SUBS: the match at the cursor becomes the paste buffer's text, and the next match in the
// window's direction is found.
void substitute_match(Window* w) {
    const int len = match_at_cursor(w);
    if (len < 0) {
        ctl_message(msg::search_not_found);
        return;
    }
    const Direction direction = window_direction(w);
    if (len > 0) {
        SentinelLine<1> gone; // the matched text, kept by the history alone
        list_init(&gone);
        span_delete(w, &gone, 0, w->cidx + len, IntoBuffer::emptied);
        text_buffer_free(gone.next, &gone);
    }
    // Forward the search goes on after the new text, backward before it.
    const bool forward = direction == Direction::forward;
    buffer_insert(w, &paste_buffer, forward ? InsertCursor::advances : InsertCursor::stays);
    const bool same_place = len == 0 && list_empty(&paste_buffer);
    find_next(w, direction, forward && !same_place ? AtStart::matches : AtStart::skipped);
}

// RIGHT and LEFT, and CHAR in the window's direction.
void move_right(Window* w) {
    if (w->cidx < cursor_length(w))
        move_cursor(w, w->cline, 0, char_next(line_text(w->cline), w->cidx), MoveTo::index);
    else
        move_cursor(w, nullptr, 1, 0, MoveTo::index);
}

void move_left(Window* w) {
    if (w->cidx > 0)
        move_cursor(w, w->cline, 0, char_prev(line_text(w->cline), w->cidx), MoveTo::index);
    else if (w->cline->prev != &w->eob)
        move_cursor(w, w->cline->prev, -1, -1, MoveTo::index);
}

// PAGE: just after the next form feed forward (the previous one backward), else the end
// (start) of the text.
void page_move(Window* w) {
    Line* line = w->cline;
    int index = w->cidx;
    if (window_direction(w) == Direction::forward) {
        const int delta =
            search_text(w, "\f", line, index, Direction::forward, Letters::exact, AtStart::matches);
        if (line)
            move_cursor(w, line, delta, index + 1, MoveTo::index);
        else
            move_to_line(w, w->nlines);
        return;
    }
    // A form feed just before the cursor is the page it stands on: the one before that counts.
    index = w->cidx - 1;
    const int delta =
        search_text(w, "\f", line, index, Direction::backward, Letters::exact, AtStart::skipped);
    if (line)
        move_cursor(w, line, delta, index + 1, MoveTo::index);
    else
        move_to_line(w, 0);
}

// The blanks the cursor line starts with, no further than the cursor.
std::string leading_blanks(const Window* w) {
    const char* t = line_text(w->cline);
    int n = 0;
    while (w->cline != &w->eob && n < w->cidx && (t[n] == ' ' || t[n] == '\t'))
        n++;
    return std::string(t, static_cast<std::size_t>(n));
}

// NEWL and OPENL: a line break at the cursor; with `set indent on` the new line starts with
// the cursor line's blanks. The cursor goes to the new line (NEWL) or stays (OPENL).
void new_line(Window* w, InsertCursor cursor) {
    const std::string blanks = user_settings.indent ? leading_blanks(w) : std::string();
    if (blanks.empty()) {
        break_ready();
        buffer_insert(w, &break_buffer, cursor);
        return;
    }
    const int idx = w->cidx;
    const std::string text = "\n" + blanks;
    text_insert(w, text.data(), text.size());
    if (cursor == InsertCursor::stays && w->cline->prev != &w->eob)
        move_cursor(w, w->cline->prev, -1, idx, MoveTo::index);
}

void include_file(Window* w) {
    char* name = ctl_prompt(msg::input_file);
    if (!name)
        return;
    Line* above = w->cline->prev;
    text_change_begin(w);
    int nread = 0;
    // Into a CRLF window a CRLF file comes without its CRs; any other file comes as it is
    // (an LF file's lines then end in CR LF like the rest when saved).
    LineEnds ends;
    Load result = file_load(name, w->cline, nullptr, &nread, w->ends.crlf ? &ends : nullptr);
    window_lines_added(w, nread, nread); // all of them above the cursor's line
    if (above->next != w->cline) {
        w->modified = 1; // some lines came in, even when the read stopped part way
        text_splice(w, above, above->next, w->cline->prev, nullptr);
    }
    if (result != Load::done) {
        ctl_message(message_text(msg::include_failed, load_error_verb(result), name).c_str());
    }
    // The lines came in between an anchor above the cursor and the cursor line.
    if (w->selidx >= 0 && w->seloff < 0)
        for (Line* l = above->next; l != w->cline; l = l->next)
            w->seloff--;
    if (result != Load::open_failed)
        window_repaint(w, RepaintCursor::placed);
    mem_free(name);
}

void goto_line(Window* w) {
    char* answer = ctl_prompt(msg::line_number);
    if (!answer)
        return;
    long long n = text_to_int(answer);
    mem_free(answer);
    // Line n has n - 1 lines above it; past the end is the end-of-buffer line.
    move_to_line(w, static_cast<int>(std::clamp<long long>(n - 1, 0, w->nlines)));
}

void shift_window(Window* w) {
    char* answer = ctl_prompt(msg::shift_column);
    if (!answer)
        return;
    int n = text_to_int(answer);
    mem_free(answer);
    if (n > SHIFT_RANGE)
        n = SHIFT_RANGE;
    if (n < -SHIFT_RANGE)
        n = -SHIFT_RANGE;
    w->shift = n;
    w->limit = n + w->numc;
    window_repaint(w, RepaintCursor::placed);
}

void special_insert(Window* w) {
    char* answer = ctl_prompt(msg::character_code);
    if (!answer)
        return;
    int ch = text_to_int(answer) & 0xff;
    mem_free(answer);
    if (ch != 0)
        insert_character(w, ch);
}

// Move the text between the cursor and the select anchor into a buffer; the range ends.
void cut_range(Window* w, Line* buf, IntoBuffer into) {
    span_delete(w, buf, w->seloff, w->selidx, into);
    int off = w->seloff, idx = w->selidx;
    w->selidx = -1;
    // A deletion that ran out of memory left the range in the text, still highlighted.
    if (off != 0 || idx != w->cidx) {
        redraw_span(w, off, idx);
        term_goto_col(w, w->crow, w->ccol);
    }
}

// UNDO and REDO: the window shows its text anew, as a repaint would.
void undo_redo(Window* w, bool undo) {
    if (!(undo ? text_undo(w) : text_redo(w))) {
        ctl_message(undo ? msg::nothing_to_undo : msg::nothing_to_redo);
        return;
    }
    // A cursor noted while a character was still being typed (UTF-8 mode) stands inside the
    // character its bytes joined into: it goes past it, as the command that ended the typing
    // put it.
    w->cidx = char_end(line_text(w->cline), w->cidx);
    if (w->flags & Window::onscreen)
        window_repaint(w, RepaintCursor::placed);
}

// Another tab width: every window's cursor column is counted anew (those not shown too)
// and every shown row is drawn again.
void tabs_changed() {
    Window* v = curwin;
    do {
        v->ccol = index_to_col(0, v->limit, line_text(v->cline), v->cidx);
        v = v->next;
    } while (v != curwin);
    win_layout(LayoutMode::repaint);
}

AfterCommand dispatch_command(Window* w, int code);

// The words of COMND's language and the command each runs; a word may be shortened to any
// prefix no other word shares. `takes` is what the rest of the line is.
enum class Takes { nothing, answer, substitution, setting };
struct CommandWord {
    const char* word;
    Command command;
    Takes takes;
};
constexpr CommandWord command_words[] = {
    {"exit", EXIT, Takes::nothing},         {"find", FIND, Takes::answer},
    {"help", HELP, Takes::nothing},         {"include", INCLD, Takes::answer},
    {"quit", QUIT, Takes::nothing},         {"redo", REDO, Takes::nothing},
    {"set", NULLCMD, Takes::setting},       {"substitute", SUBST, Takes::substitution},
    {"undo", UNDO, Takes::nothing},         {"write", WRITE, Takes::answer},
};

// The row of `word`, or null with the message shown.
const CommandWord* command_word(const std::string& word) {
    const CommandWord* found = nullptr;
    int n = 0;
    for (const CommandWord& c : command_words) {
        if (word == c.word)
            return &c;
        if (std::string(c.word).compare(0, word.size(), word) == 0) {
            found = &c;
            n++;
        }
    }
    if (n == 1)
        return found;
    ctl_message(message_text(n ? msg::ambiguous_command : msg::unknown_command, word.c_str())
                    .c_str());
    return nullptr;
}

// "/OLD/NEW/" (any character in place of /; the last one may be left out) as SUBST's two
// answers; false when the line has not that form.
bool substitution_answers(const std::string& rest) {
    if (rest.size() < 2)
        return false;
    const char d = rest[0];
    const std::size_t mid = rest.find(d, 1);
    if (mid == std::string::npos)
        return false;
    std::size_t end = rest.find(d, mid + 1);
    if (end == std::string::npos)
        end = rest.size();
    else if (end + 1 != rest.size())
        return false;
    ctl_answer_next(rest.substr(1, mid - 1));
    ctl_answer_next(rest.substr(mid + 1, end - mid - 1));
    return true;
}

// COMND: one line of the command language, run through the same code as the keys: the
// answers given on the line stand in for the command's prompts, and its further questions
// are asked as the key asks them.
AfterCommand command_line(Window* w) {
    char* answer = ctl_prompt(msg::command);
    if (!answer)
        return AfterCommand::go_on;
    const std::string line = answer;
    mem_free(answer);
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos)
        return AfterCommand::go_on; // an empty answer does nothing
    std::size_t e = line.find_first_of(" \t", b);
    if (e == std::string::npos)
        e = line.size();
    const std::string word = line.substr(b, e - b);
    std::size_t r = line.find_first_not_of(" \t", e);
    std::string rest = r == std::string::npos ? "" : line.substr(r);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();

    if (word.find_first_not_of("0123456789") == std::string::npos && rest.empty()) {
        ctl_answer_next(word); // a line number, as GOTO takes it
        const AfterCommand after = dispatch_command(w, GOTO);
        ctl_answers_drop();
        return after;
    }
    const CommandWord* c = command_word(word);
    if (!c)
        return AfterCommand::go_on;
    switch (c->takes) {
    case Takes::nothing:
        if (!rest.empty()) {
            ctl_message(message_text(msg::unknown_command, rest.c_str()).c_str());
            return AfterCommand::go_on;
        }
        break;
    case Takes::answer:
        if (rest.empty()) {
            ctl_message(message_text(msg::missing_argument, c->word).c_str());
            return AfterCommand::go_on;
        }
        ctl_answer_next(rest);
        break;
    case Takes::substitution:
        if (!substitution_answers(rest)) {
            ctl_message(msg::bad_substitute);
            return AfterCommand::go_on;
        }
        break;
    case Takes::setting: {
        if (rest.empty()) {
            show_settings();
            return AfterCommand::go_on;
        }
        const int tabs = user_settings.tabs;
        std::string why;
        if (!setting_line(user_settings, rest, why))
            ctl_message(why.c_str());
        else if (user_settings.tabs != tabs)
            tabs_changed();
        return AfterCommand::go_on;
    }
    }
    const AfterCommand after = dispatch_command(w, c->command);
    ctl_answers_drop();
    return after;
}

} // namespace

void help_globals_clear() {
    card_globals_clear();
    last_match = {};
    last_search.clear();
}

void not_implemented(int index) {
    if (index < 0 || index >= NCOMMANDS)
        return;
    ctl_message(message_text(msg::not_implemented, command_name(index)).c_str());
}

AfterCommand dispatch(Window* w, int code) {
    ++hist_command;
    hist_typing = code_char(code) != 0;
    journal_command_begin();
    const AfterCommand r = dispatch_command(w, code);
    hist_command_done();
    journal_command_done();
    return r;
}

namespace {

// The commands that change a window's text, which a read-only window (view mode) refuses.
bool changes_text(int code) {
    switch (code) {
    case DELCH: case DELL: case UNDL: case DELC: case UNDC: case DELW: case UNDW: case CUT:
    case PASTE: case OPENL: case DELEL: case SPCIN: case APEND: case RPLCE: case NEWL:
    case DELLN: case INCLD: case SUBST: case CHGCS: case UNDO: case REDO: case SUBS: case FILL:
        return true;
    default:
        return false;
    }
}

AfterCommand dispatch_command(Window* w, int code) {
    if ((w->flags & Window::readonly) &&
        (code_char(code) || code == KEY_PASTE || changes_text(code))) {
        ctl_message(message_text(msg::read_only, shown_text(w->name).c_str()).c_str());
        return AfterCommand::go_on;
    }
    if (int ch = code_char(code)) {
        insert_character(w, ch);
        return AfterCommand::go_on;
    }
    typed_flush();
    if (code == KEY_PASTE) {
        // Pasted text is only text, each part inserted as it came and drawn once.
        if (pasted_whole)
            text_insert(w, pasted_text.data(), pasted_text.size());
        else
            ctl_message(msg::no_memory_line);
        if (paste_ended_by_silence)
            ctl_message(msg::paste_silent);
        return AfterCommand::go_on;
    }
    if (code < COMMAND_BASE || code >= COMMAND_BASE + NCOMMANDS)
        return AfterCommand::go_on; // no command: a key code without a binding

    const int len = cursor_length(w);
    // Every command has its case and there is no default: a command added to the codes
    // without one is named by the compiler (-Wswitch).
    switch (static_cast<Command>(code)) {
    case DELCH:
        if (w->cidx >= 1)
            span_delete(w, &char_buffer, 0, char_prev(line_text(w->cline), w->cidx),
                        IntoBuffer::emptied);
        else if (w->cline->prev != &w->eob)
            span_delete(w, &char_buffer, -1, line_length(w->cline->prev), IntoBuffer::emptied);
        break;
    case DOWN:
        move_cursor(w, nullptr, 1, w->ccol, MoveTo::column);
        break;
    case UP:
        move_cursor(w, nullptr, -1, w->ccol, MoveTo::column);
        break;
    case RIGHT:
        move_right(w);
        break;
    case LEFT:
        move_left(w);
        break;
    case LINE:
        move_cursor(w, nullptr, (w->flags & Window::backward) ? -1 : 1, 0, MoveTo::index);
        break;
    case WORD: {
        WordStop s = word_stop(w);
        move_cursor(w, s.line, s.delta, s.idx, MoveTo::index);
        break;
    }
    case EOL:
        if (w->cidx < len)
            move_cursor(w, w->cline, 0, -1, MoveTo::index);
        else
            move_cursor(w, nullptr, 1, -1, MoveTo::index);
        break;
    case SECT:
        move_cursor(w, nullptr, (w->flags & Window::backward) ? -16 : 16, 0, MoveTo::index);
        break;
    case NEXTS:
        move_cursor(w, nullptr, w->maxr, 0, MoveTo::index);
        break;
    case PREVS:
        move_cursor(w, nullptr, -w->maxr, 0, MoveTo::index);
        break;
    case DELL:
        if (w->cline != &w->eob)
            span_delete(w, &line_buffer, 1, 0, IntoBuffer::emptied);
        break;
    case UNDL:
        buffer_insert(w, &line_buffer, InsertCursor::stays);
        break;
    case DELC:
        if (w->cline == &w->eob)
            break;
        if (w->cidx < len)
            span_delete(w, &char_buffer, 0, char_next(line_text(w->cline), w->cidx),
                        IntoBuffer::emptied);
        else
            span_delete(w, &char_buffer, 1, 0, IntoBuffer::emptied);
        break;
    case UNDC:
        buffer_insert(w, &char_buffer, InsertCursor::stays);
        break;
    case DELW: {
        WordStop s = word_stop(w);
        span_delete(w, &word_buffer, s.delta, s.idx, IntoBuffer::emptied);
        break;
    }
    case UNDW:
        buffer_insert(w, &word_buffer, InsertCursor::stays);
        break;
    case SELCT:
        if (w->selidx < 0) {
            w->selidx = w->cidx;
            w->seloff = 0;
        } else {
            ctl_message(msg::select_active);
        }
        break;
    case CUT:
        if (w->selidx >= 0)
            cut_range(w, &paste_buffer, IntoBuffer::emptied);
        else
            ctl_message(msg::select_not_active);
        break;
    case PASTE:
        buffer_insert(w, &paste_buffer, InsertCursor::advances);
        break;
    case FNDNX:
        if (search_string)
            find_next(w, window_direction(w), AtStart::skipped);
        break;
    case FIND: {
        mem_free(search_string);
        search_string = nullptr;
        char* answer = ctl_prompt(msg::search_for, last_search.empty() ? nullptr
                                                                       : last_search.c_str());
        if (!answer)
            break;
        search_string = answer;
        last_search = answer;
        find_next(w, window_direction(w), AtStart::skipped);
        break;
    }
    case RESET:
        if (w->selidx >= 0)
            select_end(w);
        break;
    case OPENL:
        new_line(w, InsertCursor::stays);
        break;
    case DELEL:
        if (w->cidx < len)
            span_delete(w, &line_buffer, 0, len, IntoBuffer::emptied);
        break;
    case SPCIN:
        special_insert(w);
        break;
    case ADVNC:
        w->flags &= ~Window::backward;
        break;
    case BOTOM:
        move_to_line(w, w->nlines);
        break;
    case BCKUP:
        w->flags |= Window::backward;
        break;
    case TOP:
        move_to_line(w, 0);
        break;
    case APEND:
        if (w->selidx >= 0)
            cut_range(w, &paste_buffer, IntoBuffer::appended);
        else
            ctl_message(msg::select_not_active);
        break;
    case RPLCE:
        if (w->selidx >= 0) {
            // Where the range begins on its line: the cut may join the bytes after the range
            // to the character before it (a mark to a letter), and the cursor then stands at
            // that character's start. The paste still goes where the range was.
            const bool anchor_first = w->seloff < 0 || (w->seloff == 0 && w->selidx < w->cidx);
            const int at = anchor_first ? w->selidx : w->cidx;
            cut_range(w, &replace_buffer, IntoBuffer::emptied);
            if (w->cidx < at && at <= line_length(w->cline)) {
                w->cidx = at;
                w->ccol = index_to_col(0, w->limit, line_text(w->cline), at);
            }
        }
        buffer_insert(w, &paste_buffer, InsertCursor::advances);
        // Nothing pasted (an empty buffer, no memory): the cursor goes back to where the
        // joined character starts, as after the cut alone.
        cursor_on_character(w, false);
        break;
    case RFRSH:
        win_layout(LayoutMode::repaint);
        break;
    case NEWL:
        new_line(w, InsertCursor::advances);
        break;
    case DELLN:
        span_delete(w, &line_buffer, w->cidx > 0 ? 0 : -1, 0, IntoBuffer::emptied);
        break;
    case INCLD:
        include_file(w);
        break;
    case WRITE:
        write_range(w, &paste_buffer);
        break;
    case GOTO:
        goto_line(w);
        break;
    case SUBST:
        substitute(w);
        break;
    case SHIFT:
        shift_window(w);
        break;
    case EXIT:
        return AfterCommand::exit_all;
    case QUIT:
        return ctl_yesno(msg::really_quit) ? AfterCommand::close_all : AfterCommand::go_on;
    case NEXTW:
        win_make_current(w->next);
        break;
    case EXITW:
        win_close(w, Close::saving);
        if (!curwin)
            return AfterCommand::close_all;
        win_layout(LayoutMode::full);
        break;
    case QUITW:
        if (ctl_yesno(msg::really_quit_window)) {
            win_close(w, Close::dropping);
            if (!curwin)
                return AfterCommand::close_all;
            win_layout(LayoutMode::full);
        }
        break;
    case OPENW: {
        char* name = ctl_prompt(msg::input_file);
        if (!name)
            break;
        win_open(name);
        win_layout(LayoutMode::full);
        mem_free(name);
        break;
    }
    case DEFIN:
        define_key();
        break;
    case ENTER:
    case NULLCMD:
        break;
    case CHGCS:
        change_case(w);
        break;
    case UNDO:
        undo_redo(w, true);
        break;
    case REDO:
        undo_redo(w, false);
        break;
    case WHERE:
        where_am_i(w);
        break;
    case HELP:
        show_help();
        break;
    case CHAR:
        if (window_direction(w) == Direction::forward)
            move_right(w);
        else
            move_left(w);
        break;
    case PAGE:
        page_move(w);
        break;
    case SUBS:
        substitute_match(w);
        break;
    case FILL:
        fill_range(w);
        break;
    case COMND:
        return command_line(w);
    case GOLD:
    case LEARN:
        not_implemented(code - COMMAND_BASE);
        break;
    }
    return AfterCommand::go_on;
}

} // namespace

void main_loop() {
    line_insert(&typed_buffer, "x", 1);
    line_insert(&break_buffer, "", 0);
    line_insert(&break_buffer, "", 0);
    bool relayout = true;
    while (curwin) {
        if (relayout) {
            // The cursor of every window shown after the layout is where the command left it.
            if (auto_shift) {
                Window* w = curwin;
                do {
                    w->shift = shift_for_cursor(w);
                    w->limit = w->shift + w->numc;
                    w = w->next;
                } while (w != curwin);
            }
            win_layout(LayoutMode::full);
        } else if (!typed_waiting()) {
            // (A character still being typed is drawn once whole; the window follows then.)
            win_follow_cursor(curwin);
        }
        Notice rank = Notice::hint;
        const std::string notice = start_notice_take(&rank);
        if (!notice.empty())
            ctl_message(notice.c_str());
        const bool hint = !notice.empty() && rank == Notice::hint;
        int code = next_command();
        if (msgshown) {
            ctl_message(nullptr);
            // The hint stood over the status line that shares the control row: it comes back.
            if (hint)
                win_status_restore();
        }
        const AfterCommand r = dispatch(curwin, code);
        relayout = r != AfterCommand::go_on;
        if (r != AfterCommand::go_on && curwin) {
            // One pass around the ring, from the window after the current one. After the
            // current window is closed its predecessor is current, so a window that could
            // not be written is tried once more; the pass ends at the first window that
            // stays open while it is current.
            const Close how = r == AfterCommand::exit_all ? Close::saving : Close::dropping;
            relayout = how == Close::saving; // a window whose save failed is shown anew
            Window* next = curwin->next;
            while (curwin) {
                Window* w = next;
                next = w->next;
                const int before = nwin;
                win_close(w, how);
                if (nwin == before && w == curwin)
                    break;
            }
        }
    }
}
