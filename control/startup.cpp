// Start-up and shutdown: the option check, the banner or the usage line, the control window,
// one window per file name, the main loop, the terminal reset. Also the program's two
// unplanned ends, an internal error and the end of console input.
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/main.h"
#include "edit/edit.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "text/text.h"
#include "window/window.h"

int scrrows = DEFAULT_ROWS;
int scrcols = DEFAULT_COLS;
int options = 0;
bool view_mode = false;
bool start_hint = false;
bool read_only_notice = false;

// The widest screen a run admits is one the renderer can hold.
static_assert(MAX_COLS <= WIDEST_WINDOW, "a screen row wider than render_run holds");

namespace {

// The dimensions an option fixed for the run (0: the terminal's, followed when it changes).
int fixed_rows = 0;
int fixed_cols = 0;

// Exit statuses.
constexpr int STATUS_OK = 0;
constexpr int STATUS_USAGE = 1;
constexpr int STATUS_INPUT_ENDED = 2;
constexpr int STATUS_INTERNAL = 3;

struct RunOptions {
    int rows = 0; // 0: no -p
    int cols = 0; // 0: no -w
    int opts = 0;
    int seven = 0;
    bool view = false; // -R
    bool help = false; // --help
    bool version = false; // --version
};

// Examine every option, stopping at the first bad one (its message is printed).
bool check_options(int argc, char** argv, RunOptions& ro) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-')
            continue; // a file name
        // The two long options stand alone and end the check: nothing else is done.
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0) {
            (a[2] == 'h' ? ro.help : ro.version) = true;
            return true;
        }
        switch (a[1]) {
        case 'R':
            ro.view = true;
            break;
        case '7':
            ro.seven = 1;
            break;
        case 'd':
            break;
        case 'o':
            ro.opts |= OPT_NOINSDEL;
            break;
        case 'p': {
            int n = text_to_int(a + 2);
            if (n < MIN_ROWS || n > MAX_ROWS) {
                std_text(2, message_text(msg::screen_length_error, n));
                return false;
            }
            ro.rows = n;
            break;
        }
        case 'w': {
            int n = text_to_int(a + 2);
            if (n < MIN_COLS || n > MAX_COLS) {
                std_text(2, message_text(msg::screen_width_error, n));
                return false;
            }
            ro.cols = n;
            break;
        }
        default:
            std_text(2, message_text(msg::illegal_switch, shown_text(a + 1).c_str()));
            return false;
        }
    }
    return true;
}

int clamp(int n, int lo, int hi) { return n < lo ? lo : n > hi ? hi : n; }

// "+N" (digits) or "+" alone: open the next file at line N, or at its last line. Sets `line`
// (-1 for the last line).
bool line_argument(const char* a, long& line) {
    if (a[0] != '+')
        return false;
    for (const char* p = a + 1; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    line = a[1] ? text_to_int(a + 1) : -1;
    return true;
}

// Put the cursor of a window just opened on line `line` (1-based; -1 or past the end: the
// last line).
void open_at_line(Window* w, long line) {
    Line* l = w->eob.next;
    if (l == &w->eob)
        return;
    const int steps = line < 0 || line > INT_MAX ? INT_MAX : static_cast<int>(line) - 1;
    int down = lines_step(w, l, steps > 0 ? steps : 0);
    if (l == &w->eob) {
        l = w->eob.prev;
        down--;
    }
    w->cline = l;
    w->cidx = 0;
    window_cursor_moved(w, down);
}

// A "+N" is no file name.
bool has_file_name(int argc, char** argv) {
    long line = 0;
    for (int i = 1; i < argc; i++)
        if (argv[i][0] != '-' && !line_argument(argv[i], line))
            return true;
    return false;
}

// Every way out of an edit ends here: the terminal reset, written so that a terminal that
// has stopped reading cannot hold the end up (what it does not take is given up).
void send_reset() {
    term_reset();
    out_flush_at_once();
}

} // namespace

void start_size(int& rows, int& cols) {
    const ConsoleSize console = console_size();
    const ConsoleSize environment = environment_size();
    if (rows <= 0)
        rows = clamp(console.rows ? console.rows
                     : environment.rows ? environment.rows
                                        : DEFAULT_ROWS,
                     MIN_ROWS, MAX_ROWS);
    if (cols <= 0)
        cols = clamp(console.cols ? console.cols
                     : environment.cols ? environment.cols
                                        : DEFAULT_COLS,
                     MIN_COLS, MAX_COLS);
}

void screen_resized() {
    if (!ctlwin || (fixed_rows && fixed_cols))
        return;
    const ConsoleSize now = console_size();
    if (!fixed_rows && now.rows)
        scrrows = clamp(now.rows, MIN_ROWS, MAX_ROWS);
    if (!fixed_cols && now.cols)
        scrcols = clamp(now.cols, MIN_COLS, MAX_COLS);
    win_resize();
    // The repaint drew the bytes of a character still being typed with the rest of the text.
    typed_redrawn();
    help_resized();
}

// A window's flags start as the option bits (win_open copies the control window's).
static_assert(OPT_NOINSDEL == Window::noinsdel);

void ctl_setup(int rows, int cols, int opts, int seven, bool alternate) {
    msgshown = 0;
    nwin = 0;
    scrrows = rows;
    scrcols = cols;
    options = opts;
    curwin = nullptr;
    ctlwin = window_alloc("PLIV Control");
    if (!ctlwin)
        internal_error(73);
    ctlwin->flags = options;
    ctlwin->attr = ATTR_BOLD;
    ctlwin->numc = scrcols;
    ctlwin->limit = scrcols;
    ctlwin->top = scrrows - 1;
    term_setup(seven, alternate);
    seven_bit_keys = seven;
    win_place(ctlwin, scrrows - 1, 0, scrrows);
    // The user's key file, when there is one; its first bad line is reported.
    const std::string keys = key_file_name();
    FileInfo key_file;
    const bool key_file_given = !keys.empty() && file_info(keys.c_str(), key_file);
    if (!keys.empty()) {
        start_notice(Notice::key_file, shown_text(key_file_load(keys).c_str()));
    }
    // The classic run (both dimensions fixed, no UTF-8, no key file) keeps UP's meaning in
    // every prompt; elsewhere UP in FIND's prompt recalls the last search string.
    user_settings.recall = !fixed_rows || !fixed_cols || utf8_mode || key_file_given;
}

namespace {

// ---- A fatal signal ---------------------------------------------------------------------
// The rules of a hangup, with async-signal-safe calls only: the text of every changed window
// into its emergency file, and a line on standard error for each, or one saying that nothing
// had changed. Nothing is allocated: the home folder is copied at start.

char fatal_home[4096];
bool fatal_home_known = false;

// A line in fixed storage: a message's "%s"s replaced in turn by the parts given.
struct FatalLine {
    char text[2 * 4096 + 600] = {};
    std::size_t length = 0;
    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n && length + 2 < sizeof text; i++)
            text[length++] = p[i];
        text[length] = '\0';
    }
    // A name as messages show it (char_show: no byte of it can control the terminal).
    void add_shown(const char* name) {
        for (const char* p = name; *p;) {
            char shown[CHAR_MAX_BYTES * 4 + 1];
            int width;
            p += char_show(p, shown, width);
            add(shown, std::strlen(shown));
        }
    }
    void format(const char* message, const char* first, const char* second = nullptr) {
        const char* parts[] = {first, second};
        int next = 0;
        for (const char* p = message; *p; p++) {
            if (p[0] == '%' && p[1] == 's' && next < 2 && parts[next]) {
                add_shown(parts[next++]);
                p++;
            } else {
                add(p, 1);
            }
        }
        add("\n", 1);
    }
};

void rescue_on_fatal(int sig) {
    bool changed = false;
    if (Window* w = curwin) {
        do {
            if (w->modified) {
                changed = true;
                static char where[4096 + 300];
                static FatalLine line;
                line = FatalLine{};
                // A journalled window's changes are all in its journal already: the next
                // open offers them back.
                if (journal_keeps(w))
                    line.format(msg::kept_in_journal, w->name);
                else if (file_rescue_into(w, fatal_home_known ? fatal_home : nullptr, where,
                                          sizeof where))
                    line.format(msg::rescued, w->name, where);
                else
                    line.format(msg::not_rescued, w->name);
                err_write_now(line.text);
            }
            w = w->next;
        } while (w != curwin);
    }
    if (!changed) {
        static FatalLine cause, line;
        cause = FatalLine{};
        line = FatalLine{};
        cause.format(msg::cause_signal, signal_name(sig));
        cause.text[--cause.length] = '\0'; // without its line end
        line.format(msg::nothing_changed, cause.text);
        err_write_now(line.text);
    }
}

void prepare_fatal_rescue() {
    const char* home = home_folder();
    fatal_home_known = home && std::strlen(home) < sizeof fatal_home;
    if (fatal_home_known)
        std::memcpy(fatal_home, home, std::strlen(home) + 1);
    fatal_set_rescue(rescue_on_fatal);
}

} // namespace

int pliv_main(int argc, char** argv) {
    RunOptions ro;
    const bool good = check_options(argc, argv, ro);
    if (good && ro.help) {
        std_text(1, std::string(msg::usage) + msg::help_lines);
        return STATUS_OK;
    }
    if (good && ro.version) {
        std_text(1, msg::version);
        return STATUS_OK;
    }
    // A bad option, or options only: there is nothing to edit.
    if (!good || !has_file_name(argc, argv)) {
        std_text(2, msg::usage);
        return STATUS_USAGE;
    }
    RunChoices choices;
    choices.utf8_locale = locale_utf8();
    choices.seven_option = ro.seven != 0;
    choices.rows_fixed = ro.rows > 0;
    choices.cols_fixed = ro.cols > 0;
    choices.full_screen = true;
    const RunSettings settings = decide_run_settings(choices);
    utf8_mode = settings.utf8;
    journal_on = journal_wanted();
    out_str("Pliv T0.3\n");
    prepare_fatal_rescue();
    signals_catch();
    ConsoleMode console;
    fixed_rows = ro.rows;
    fixed_cols = ro.cols;
    // Followed before the size is read, so that no change is missed; with both dimensions
    // fixed a change of the terminal's size changes nothing here.
    if (!fixed_rows || !fixed_cols)
        resize_follow();
    int rows = ro.rows, cols = ro.cols;
    start_size(rows, cols);
    // The classic run (both dimensions fixed) keeps the screen and the files exactly as
    // designed; every other run follows the cursor sideways, keeps CRLF files CRLF, says which
    // files cannot be saved and how to get help.
    const bool classic = fixed_rows && fixed_cols;
    auto_shift = !classic;
    crlf_files = !classic;
    read_only_notice = !classic;
    start_hint = !classic;
    view_mode = ro.view;
    ctl_setup(rows, cols, ro.opts, settings.seven_bit_controls ? 1 : 0,
              settings.alternate_screen);
    long at_line = 0; // 0: no "+N" waits for its file
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-')
            continue;
        long n = 0;
        if (line_argument(argv[i], n)) {
            at_line = n;
            continue;
        }
        const int before = nwin;
        Window* w = win_open(argv[i]);
        if (at_line != 0 && nwin > before)
            open_at_line(w, at_line);
        at_line = 0;
    }
    // The first screen says how to get help and out, unless something else stands there.
    if (start_hint && questions_asked == 0 && user_settings.hint)
        start_notice(Notice::hint, scrcols >= 60 ? msg::hint : msg::hint_narrow);
    if (nwin > 0)
        main_loop();
    out_flush();
    send_reset();
    resize_release();
    signals_release();
    return STATUS_OK;
}

void internal_error(int number) {
    // The message goes to the normal screen, to stay in view after the end.
    term_leave_alternate();
    out_fmt(msg::internal_error, number);
    // The screen is left as it is, but the keyboard and paste modes go back to the user's.
    term_modes_off();
    platform_exit(STATUS_INTERNAL);
}

std::string shown_text(const char* text) {
    std::string out;
    for (const char* p = text; *p;) {
        char shown[CHAR_MAX_BYTES * 4 + 1];
        int width;
        p += char_show(p, shown, width);
        out += shown;
    }
    return out;
}

void input_ended() {
    const int sig = signal_caught();
    const bool output_lost = out_failed();
    // The text first, while nothing else has been tried that could fail.
    std::vector<std::string> report;
    if (Window* w = curwin) {
        do {
            if (w->modified) {
                std::string where;
                std::string name = shown_text(w->name);
                if (file_rescue(w, where)) {
                    journal_end(w, false); // the text is safe in the emergency file
                    const std::string file = shown_text(where.c_str());
                    report.push_back(message_text(msg::rescued, name.c_str(), file.c_str()));
                } else {
                    report.push_back(message_text(msg::not_rescued, name.c_str()));
                }
            }
            w = w->next;
        } while (w != curwin);
    }
    // What the screen was still to get is dropped; the reset is sent even after a hangup or
    // a failed write, as a terminal may still be there to take it.
    out_discard();
    send_reset();
    console_restore(true);
    if (report.empty()) {
        std::string cause = sig           ? message_text(msg::cause_signal, signal_name(sig))
                            : output_lost ? std::string(msg::cause_output)
                                          : std::string(msg::cause_input);
        err_line(message_text(msg::nothing_changed, cause.c_str()).c_str());
    }
    for (const std::string& line : report)
        err_line(line.c_str());
    platform_exit(sig ? 128 + sig : STATUS_INPUT_ENDED);
}

void control_globals_clear() {
    scrrows = DEFAULT_ROWS;
    scrcols = DEFAULT_COLS;
    options = 0;
    view_mode = false;
    start_hint = false;
    read_only_notice = false;
    msgshown = 0;
    (void)start_notice_take();
    questions_asked = 0;
    fixed_rows = 0;
    fixed_cols = 0;
    help_globals_clear();
    ctl_answers_drop();
}

void editor_globals_clear() {
    window_globals_clear();
    text_globals_clear();
    keyboard_globals_clear();
    edit_globals_clear();
    terminal_globals_clear();
    control_globals_clear();
}
