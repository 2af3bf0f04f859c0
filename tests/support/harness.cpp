// Test support: byte notation, the in-process fake console, the libvterm screen and
// temporary folders.
#include "support/harness.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

#include "control/main.h"
#include "window/record.h"
#include "control/control.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

// ---- Locale ----------------------------------------------------------------------------

namespace {

// Every test program runs in the C locale, whatever the machine's default, and so does every
// editor it starts: the designed behaviour. Tests of UTF-8 mode ask for it with Utf8Locale.
const bool c_locale_set = [] {
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    return true;
}();

int utf8_locales = 0; // Utf8Locale objects alive

} // namespace

bool Utf8Locale::active() { return utf8_locales > 0; }

Utf8Locale::Utf8Locale() {
    (void)c_locale_set;
    utf8_locales++;
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
}

Utf8Locale::~Utf8Locale() {
    if (--utf8_locales > 0)
        return;
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
}

// ---- Byte notation ---------------------------------------------------------------------

namespace {

struct Named {
    unsigned char byte;
    const char* name;
};
const Named named_bytes[] = {
    {0x9b, "CSI"}, {0x85, "NEL"}, {0x8f, "SS3"}, {0x1b, "ESC"}, {0x0e, "SO"}, {0x0f, "SI"},
    {0x0d, "CR"},  {0x0a, "LF"},  {0x08, "BS"},  {0x09, "HT"},  {0x00, "NUL"}, {0x7f, "DEL"},
};

} // namespace

namespace {
// No test reads the key file of the user who runs it: the editor and the key tester, in this
// process and in every program it starts, look for it under a folder that does not exist.
// Tests of the key file give their own folder.
[[maybe_unused]] const bool no_user_key_file = setenv("XDG_CONFIG_HOME", "/nonexistent/pliv-tests", 1) == 0;

// Nor does any test keep change journals among the user's: the editor, here and in every
// program this process starts, keeps them in a state folder of this process's own, removed
// when it ends. Tests of the journal give their own folder.
struct ScratchState {
    std::string folder;
    ScratchState() {
        char name[] = "/tmp/pliv-state-XXXXXX";
        if (mkdtemp(name))
            folder = name;
        setenv("XDG_STATE_HOME", folder.empty() ? "/nonexistent/pliv-tests" : folder.c_str(), 1);
    }
    ~ScratchState() {
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};
ScratchState scratch_state;
} // namespace

std::string modes_on(const std::string& csi) {
    std::string s;
    s.append(csi).append("?1061s").append(csi).append("?1061h");
    s.append(csi).append("?1035s").append(csi).append("?1035l");
    s.append(csi).append(">25u").append(csi).append("?2004h");
    return s;
}

std::string modes_off(const std::string& csi) {
    std::string s;
    s.append(csi).append("?2004l").append(csi).append("<u").append(csi).append("?1035r");
    s.append(csi).append("?1061r");
    return s;
}

std::string internal_error_bytes(int n, const std::string& csi) {
    std::string s = "\r\nInternal error #";
    s.append(std::to_string(n)).append("\r\n").append(modes_off(csi));
    return s;
}

std::string show_bytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        const char* name = nullptr;
        for (const Named& n : named_bytes)
            if (n.byte == c)
                name = n.name;
        if (name) {
            out += '<';
            out += name;
            out += '>';
        } else if (c < 0x20 || c >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<x%02X>", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string parse_bytes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '<') {
            std::size_t close = s.find('>', i);
            if (close != std::string_view::npos && close > i + 1) {
                std::string name(s.substr(i + 1, close - i - 1));
                bool found = false;
                for (const Named& n : named_bytes)
                    if (name == n.name) {
                        out += static_cast<char>(n.byte);
                        found = true;
                    }
                if (!found && name.size() == 3 && name[0] == 'x') {
                    out += static_cast<char>(std::stoi(name.substr(1), nullptr, 16));
                    found = true;
                }
                if (found) {
                    i = close;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

// ---- Session ---------------------------------------------------------------------------

namespace {

// Points the console seams at a test: every byte sent appended to `out`, input bytes taken
// from `in` at `pos` (none left ends the input), `on_read` called before each.
void console_to(std::string& out, const std::string& in, std::size_t& pos,
                const std::function<void()>& on_read) {
    out_set_sink([&out](std::string_view b) { out.append(b); });
    in_set_source([&in, &pos, &on_read]() -> int {
        if (on_read)
            on_read();
        // A change of size noted by on_read comes before the byte, as SIGWINCH ends the wait.
        if (resize_pending())
            return IN_RESIZED;
        if (pos >= in.size())
            return -1;
        return static_cast<unsigned char>(in[pos++]);
    });
}

} // namespace

std::string take_sent(std::string& sent) {
    out_flush();
    std::string r;
    r.swap(sent);
    return r;
}

void clean_globals() {
    editor_globals_clear();
    platform_globals_clear();
    // The terminal running the tests has nothing to say about the editor's screen: without
    // -p and -w it is 24 by 80 unless a test gives a size.
    size_set_sources([] { return ConsoleSize{}; }, [] { return ConsoleSize{}; });
}

Session::Session() {
    clean_globals();
    console_to(output, input_, pos_, on_read);
    platform_set_exit_hook([](int status) { throw EditorExit{status}; });
}

Session::~Session() { clean_globals(); }

int Session::run(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.push_back("pliv");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        return pliv_main(static_cast<int>(words.size()), argv.data());
    } catch (const EditorExit& e) {
        return e.status;
    }
}

// ---- Unit fixtures ---------------------------------------------------------------------

void CleanEditorTest::SetUp() {
    clean_globals();
    console_to(sent, input_bytes, input_pos, on_read);
    platform_set_exit_hook([](int status) { throw EditorExit{status}; });
    live_ = mem_live();
}

void CleanEditorTest::TearDown() {
    mem_fail_nth(0);
    editor_globals_clear();
    EXPECT_EQ(mem_live(), live_) << "blocks not released";
    platform_globals_clear();
}

std::string CleanEditorTest::take() { return take_sent(sent); }

Words CleanEditorTest::decode_bytes(const std::string& bytes, ReadAs as) {
    feed(bytes);
    Words words;
    try {
        if (as == ReadAs::keys) {
            while (!exhausted())
                words.push_back(read_key());
        } else {
            while (!exhausted() || (playback && *playback != 0)) {
                words.push_back(next_command());
                if (words.back() == DEFIN)
                    define_key();
            }
        }
    } catch (const EditorExit&) {
        words.push_back(-1);
    }
    return words;
}

namespace {

// One word as a failure shows it: a command by its name, a character quoted, a key by its
// name, the end of input in words.
void print_word(int w, std::ostream* os) {
    if (w == -1)
        *os << "end of input";
    else if (w >= COMMAND_BASE && w < COMMAND_BASE + NCOMMANDS)
        *os << command_name(w - COMMAND_BASE);
    else if (w == KEY_PASTE)
        *os << "paste";
    else if (code_char(w) != 0)
        *os << '\'' << key_code_name(w) << '\'';
    else if (!key_code_name(w).empty())
        *os << key_code_name(w);
    else
        *os << w;
}

} // namespace

void PrintTo(Command command, std::ostream* os) { print_word(command, os); }

void PrintTo(const Words& words, std::ostream* os) {
    *os << "{";
    const char* sep = " ";
    for (int w : words) {
        *os << sep;
        sep = ", ";
        print_word(w, os);
    }
    *os << (words.empty() ? "}" : " }");
}

long CleanEditorTest::held() const { return mem_live() - live_; }

std::string take_message() {
    std::string m = list_empty(&ctlwin->eob) ? "" : line_text(ctlwin->eob.next);
    ctl_message(nullptr);
    return m;
}

// ---- VtScreen --------------------------------------------------------------------------

struct VtScreen::Impl {
    VTerm* vt;
    VTermScreen* screen;
    VTermState* state;
};

VtScreen::VtScreen(int rows, int cols, bool utf8)
    : impl_(new Impl), rows_(rows), cols_(cols), utf8_(utf8) {
    impl_->vt = vterm_new(rows, cols);
    vterm_set_utf8(impl_->vt, utf8 ? 1 : 0);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->state = vterm_obtain_state(impl_->vt);
    vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() {
    vterm_free(impl_->vt);
    delete impl_;
}

void VtScreen::feed(std::string_view bytes) {
    // libvterm 0.1.4 mis-parses raw 0x9B after any CSI ? sequence, so every C1 control is
    // fed in its 7-bit form (ESC and the byte less 0x40), which is the same control.
    std::string seven;
    seven.reserve(bytes.size() + 16);
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c <= 0x9f && !utf8_) {
            seven += '\x1b';
            seven += static_cast<char>(c - 0x40);
        } else {
            seven += static_cast<char>(c);
        }
    }
    vterm_input_write(impl_->vt, seven.data(), seven.size());
}

namespace {

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

} // namespace

void VtScreen::resize(int rows, int cols) {
    vterm_set_size(impl_->vt, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

std::string VtScreen::row(int r) const {
    std::string out;
    std::size_t keep = 0;
    for (int c = 0; c < cols_; c++) {
        VTermScreenCell cell;
        vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell);
        uint32_t ch = cell.chars[0];
        if (ch == static_cast<uint32_t>(-1))
            continue; // the second column of a wide character
        if (ch == 0 || (ch == ' ' && cell.chars[1] == 0)) {
            out += ' ';
            continue;
        }
        // A character with its combining marks.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++)
            append_utf8(out, cell.chars[i]);
        keep = out.size();
    }
    out.resize(keep);
    return out;
}

std::vector<std::string> VtScreen::rows() const {
    std::vector<std::string> all;
    for (int r = 0; r < rows_; r++)
        all.push_back(row(r));
    return all;
}

int VtScreen::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(impl_->state, &pos);
    return pos.row;
}

int VtScreen::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(impl_->state, &pos);
    return pos.col;
}

// Cells erased while bold or reverse was in force report those attributes although they hold
// no character; such cells count as plain blanks.
bool VtScreen::bold(int r, int c) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell);
    return cell.chars[0] != 0 && cell.attrs.bold;
}

bool VtScreen::reverse(int r, int c) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell);
    return cell.chars[0] != 0 && cell.attrs.reverse;
}

std::vector<VtScreen::Cell> VtScreen::cells(int r) const {
    std::vector<Cell> out(static_cast<std::size_t>(cols_));
    for (int c = 0; c < cols_; c++) {
        VTermScreenCell cell;
        vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell);
        bool written = cell.chars[0] != 0;
        out[static_cast<std::size_t>(c)] =
            Cell{cell.chars[0], written && cell.attrs.bold, written && cell.attrs.reverse};
    }
    return out;
}

std::string VtScreen::erased_with_attributes() const {
    for (int r = 0; r < rows_; r++)
        for (int c = 0; c < cols_; c++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] != 0 || !(cell.attrs.bold || cell.attrs.reverse))
                continue;
            return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": " +
                   (cell.attrs.bold && cell.attrs.reverse ? "bold and reverse"
                    : cell.attrs.bold                     ? "bold"
                                                          : "reverse");
        }
    return "";
}

// ---- Names of parameterised tests --------------------------------------------------------

std::string test_name(std::string_view text) {
    std::string n;
    for (char c : text)
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

std::string compact_name(std::string_view text) {
    std::string n;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            if (!n.empty() && n.back() != '_')
                n += '_';
            i++;
            continue;
        }
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == c)
            run++;
        if (run > 8)
            n += c + std::to_string(run);
        else
            n.append(run, c);
        i += run;
    }
    if (!n.empty() && n.back() == '_')
        n.pop_back();
    return n.empty() ? "empty" : n;
}

// ---- Other programs --------------------------------------------------------------------

std::string editor_binary() {
    const char* b = std::getenv("PLIV_BINARY");
    return b ? b : "";
}

std::string editor_copy_for_anyone(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path copy = fs::path(folder) / "pliv";
    fs::copy_file(editor_binary(), copy, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "";
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
    return ec ? "" : copy.string();
}

void exec_words(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

bool editor_binary_runs() {
    std::string b = editor_binary();
    return !b.empty() && access(b.c_str(), X_OK) == 0;
}

std::thread write_all_and_close(int fd, std::string bytes) {
    return std::thread([fd, bytes = std::move(bytes)] {
        // A child that ends without reading all of its input must not end the test: the
        // SIGPIPE of a write into the closed pipe stays blocked in this thread and goes with it.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
}

CommandRun run_command(const std::string& cmd) {
    CommandRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// ---- TempDir ---------------------------------------------------------------------------

std::string TempDir::full_device(const std::string& name) const {
    const std::string at = file(name);
    return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? at : "";
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/pliv-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view content) const {
    std::ofstream f(file(name), std::ios::binary);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

int run_in_folder_keeping_stderr(Session& s, const TempDir& dir,
                                 const std::vector<std::string>& args) {
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + dir.path());
    int saved = dup(2);
    int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0)
        dup2(err, 2);
    int status = s.run(args);
    dup2(saved, 2);
    close(saved);
    if (err >= 0)
        close(err);
    if (chdir(here) != 0)
        throw std::runtime_error(std::string("cannot go back to ") + here);
    return status;
}
