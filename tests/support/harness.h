// Test support shared by every test program: readable byte notation, the key bytes a VT220
// sends, the clean state every test starts from, a fake console that runs the editor
// in-process, the unit fixture, a libvterm screen, running the built editor, temporary folders.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/keyscript.h"

// ---- Byte notation ---------------------------------------------------------------------
// Bytes written readably: <CSI> <NEL> <SS3> <ESC> <SO> <SI> <CR> <LF> <BS> <HT> <NUL> <DEL>,
// other control bytes and bytes from 0x80 as <xHH>, everything else as itself.
std::string show_bytes(std::string_view bytes);
// The inverse: turns that notation back into bytes.
std::string parse_bytes(std::string_view notation);

// ---- The terminal's modes on every way out ----------------------------------------------
// What the set-up string sends after the VT220's set-up, with the CSI given: xterm's VT220
// keyboard mode (1061) saved and set, xterm's NumLock handling (1035) saved and reset, the
// keyboard protocol's flags 25 pushed, bracketed paste set.
std::string modes_on(const std::string& csi = "\x9b");
// What puts them back, in the reverse order: bracketed paste reset, the flags popped, modes
// 1035 and 1061 restored. The reset string carries it right after its first sequence; every way out
// without a reset string ends with it.
std::string modes_off(const std::string& csi = "\x9b");
// What internal error n sends once the terminal is set up: its message, then modes_off.
std::string internal_error_bytes(int n, const std::string& csi = "\x9b");

// ---- Keys a VT220 sends (keypad in application mode) ------------------------------------
// Read from the one table of key names (support/keyscript.h), so that key scripts and the
// tests written in C++ cannot disagree about a key's bytes.
namespace keys {
inline const std::string DEL = key_named("DEL");
inline const std::string PF1 = key_named("PF1"), PF2 = key_named("PF2"), PF3 = key_named("PF3"),
                         PF4 = key_named("PF4");
inline const std::string KP0 = key_named("KP0"), KP1 = key_named("KP1"), KP2 = key_named("KP2"),
                         KP3 = key_named("KP3");
inline const std::string KP4 = key_named("KP4"), KP5 = key_named("KP5"), KP6 = key_named("KP6"),
                         KP7 = key_named("KP7");
inline const std::string KP8 = key_named("KP8"), KP9 = key_named("KP9");
inline const std::string KPMINUS = key_named("KP-"), KPCOMMA = key_named("KP,"),
                         KPPERIOD = key_named("KP.");
inline const std::string KPENTER = key_named("ENTER");
inline const std::string UP = key_named("UP"), DOWN = key_named("DOWN"),
                         RIGHT = key_named("RIGHT"), LEFT = key_named("LEFT");
inline const std::string FIND = key_named("FIND"), INSERT = key_named("INSERT"),
                         REMOVE = key_named("REMOVE");
inline const std::string SELECT = key_named("SELECT"), PREV = key_named("PREV"),
                         NEXT = key_named("NEXT");
inline const std::string F6 = key_named("F6"), F7 = key_named("F7"), F8 = key_named("F8"),
                         F9 = key_named("F9"), F10 = key_named("F10");
inline const std::string F12 = key_named("F12"), F13 = key_named("F13");
inline const std::string HELP = key_named("HELP"), DO = key_named("DO");
inline const std::string RET = key_named("RET");
inline std::string ctrl(char c) { return std::string(1, static_cast<char>(c & 0x1f)); }
inline std::string gold(const std::string& k) { return PF1 + k; }
} // namespace keys

// ---- Names of parameterised tests --------------------------------------------------------
// `text` as (part of) a test name: every character but a letter or a digit becomes '_'.
std::string test_name(std::string_view text);
// `text` as a short test name: letters and digits kept, every run of other characters one
// '_' (none at either end), a run of more than 8 of one letter or digit written as the
// character and its count ("x156"); "empty" when nothing is left.
std::string compact_name(std::string_view text);
// Names the instances of a parameterised test after their case's `name` field, or its `what`
// field when it has no `name`.
struct ByName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& p) const {
        if constexpr (requires { p.param.name; })
            return test_name(p.param.name);
        else
            return test_name(p.param.what);
    }
};

// ---- Locale ----------------------------------------------------------------------------
// Every test program runs in the C locale (LC_ALL=C, set before main), and the editors it
// starts inherit it. While a Utf8Locale lives, the process and the editors it starts run in
// C.UTF-8, the editor's UTF-8 mode (until the last of several nested ones ends).
class Utf8Locale {
  public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    // Whether one lives now.
    static bool active();
};

// ---- The editor in-process -------------------------------------------------------------
// Thrown by the exit hook of every test set-up: the editor ended through platform_exit.
struct EditorExit {
    int status;
};

// Clears the globals of the editor and then those of the platform layer (console hooks, exit
// hook and the rest of its state): the state every test starts from and leaves behind.
void clean_globals();

// Flushes the output and hands over what `sent` collected, leaving it empty.
std::string take_sent(std::string& sent);

// Runs f, which is meant to end the program; returns the exit status (output flushed), or -1
// when f came back.
template <class F> int exit_status(F&& f) {
    try {
        f();
    } catch (const EditorExit& e) {
        out_flush();
        return e.status;
    }
    return -1;
}

// A fake console around one run of the editor: starts from clean globals, feeds queued key
// bytes to the input seam, captures every flushed byte, turns every exit into EditorExit
// (caught by run), and releases everything afterwards. Running out of keys ends the
// editor's run (the end-of-input path), it never hangs.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void keys(std::string_view bytes) { input_ += bytes; }
    // Run pliv_main with "pliv" and these arguments; returns the exit status.
    int run(const std::vector<std::string>& args);

    std::string output;            // every byte the editor sent, in order
    // Called just before each input byte is handed over; a change of size it notes
    // (resize_note) reaches the editor before that byte.
    std::function<void()> on_read;
    int bytes_read() const { return static_cast<int>(pos_); }
    bool input_exhausted() const { return pos_ >= input_.size(); }

  private:
    std::string input_;
    std::size_t pos_ = 0;
};

// ---- Decoded key words -----------------------------------------------------------------
// What the key layer delivers, as the tests compare it: characters, command codes, key codes
// (KEY_BASE + the key number) and -1 for input that ended inside a key or a definition. A
// failure prints them by name, e.g. { WRITE, RIGHT, 'x', GOLD KP7, end of input }.
struct Words : std::vector<int> {
    using std::vector<int>::vector;
};
void PrintTo(const Words& words, std::ostream* os);
// A command code alone, as in EXPECT_EQ(next_command(), FIND), prints by name too.
enum Command : int; // control/commands.h
void PrintTo(Command command, std::ostream* os);
// Which layer reads the bytes: read_key (key codes) or next_command (bound words).
enum class ReadAs { keys, words };

// ---- Unit fixtures ---------------------------------------------------------------------
// Starts from clean globals with every byte sent kept in `sent`, key bytes taken from
// `input_bytes` (running out ends the input) and exits thrown as EditorExit; afterwards clears
// everything again and expects every block allocated since the start given back.
class CleanEditorTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Everything sent since the last call.
    std::string take();
    // Replace the input by these bytes, read from their first.
    void feed(const std::string& bytes) {
        input_bytes = bytes;
        input_pos = 0;
    }
    bool exhausted() const { return input_pos >= input_bytes.size(); }
    // Blocks held now beyond those held when the test began.
    long held() const;
    // The words the key layer makes of `bytes` (fed as by feed) until they are used up, with -1
    // at the end when the input ended inside a key or a definition: the key codes read_key
    // returns (ReadAs::keys), or the words next_command delivers, DEFIN carried out as the
    // main loop carries it out (ReadAs::words).
    Words decode_bytes(const std::string& bytes, ReadAs as);

    std::string sent;
    std::string input_bytes;
    std::size_t input_pos = 0;
    std::function<void()> on_read; // called before each input_bytes byte is handed over
    long live_ = 0;                // blocks held before the test
};

// The message standing on the control row ("" when none), which is then cleared.
std::string take_message();

// ---- Emulator screen -------------------------------------------------------------------
// A libvterm screen in 8-bit mode. Rows come back as text with trailing blanks removed; the
// DEC special graphics diamond comes back as "◆" (other non-ASCII cells as UTF-8 too).
class VtScreen {
  public:
    // utf8: the terminal decodes UTF-8 text (as a UTF-8 terminal does; C1 controls are then
    // not understood, only their 7-bit forms).
    VtScreen(int rows, int cols, bool utf8 = false);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(std::string_view bytes);
    // The terminal takes a new size (as a terminal window does when the user resizes it).
    void resize(int rows, int cols);
    std::string row(int r) const;
    std::vector<std::string> rows() const;
    int cursor_row() const;
    int cursor_col() const;
    bool bold(int r, int c) const;
    bool reverse(int r, int c) const;
    // One row's cells in one pass: the character (0 for a cell never written or erased) and
    // its bold and reverse attributes as bold() and reverse() report them.
    struct Cell {
        std::uint32_t ch;
        bool bold;
        bool reverse;
    };
    std::vector<Cell> cells(int r) const;
    // The first cell that holds no character but was erased while bold or reverse video was
    // in force ("row R column C: reverse"; rows and columns from 1), "" when there is none.
    // Such a cell shows the attribute's background on terminals that erase with the
    // attributes in force (the standard, kitty), though not here nor in xterm.
    std::string erased_with_attributes() const;
    int nrows() const { return rows_; }
    int ncols() const { return cols_; }

  private:
    struct Impl;
    Impl* impl_;
    int rows_, cols_;
    bool utf8_ = false;
};

// ---- Other programs --------------------------------------------------------------------
// The built editor named by PLIV_BINARY ("" when it is not set).
std::string editor_binary();
// Whether PLIV_BINARY names a program that can be run.
bool editor_binary_runs();
// A copy of the built editor in `folder`, runnable by every user: the build tree may lie
// where another user cannot reach it. "" when the copy cannot be made.
std::string editor_copy_for_anyone(const std::string& folder);
// Skips the test unless the built editor can be run.
#define NEED_BINARY()                                                                          \
    do {                                                                                       \
        if (!editor_binary_runs())                                                             \
            GTEST_SKIP() << "PLIV_BINARY is not set to the built editor";                      \
    } while (0)

// In a child process: runs the program words[0] with these words as its arguments (words[0]
// too), or ends with status 127 when it cannot be run.
[[noreturn]] void exec_words(std::vector<std::string> words);

// Writes all of `bytes` to the pipe `fd` from a thread of its own (so that a child can read
// them while its output is drained), then closes `fd`; join the thread before looking at the
// child's end. A child that ends without reading them all only cuts the writing short.
std::thread write_all_and_close(int fd, std::string bytes);

struct CommandRun {
    int status = -1; // the exit status; -1 when the command did not exit normally
    std::string out; // its standard output
};
// Run a shell command and collect its standard output.
CommandRun run_command(const std::string& cmd);

// ---- Temporary folders -----------------------------------------------------------------
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, std::string_view content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // A device node `name` in the folder that takes no write, every one failing as on a full
    // disk (the kernel's "full" device, 1,7). Its path, or "" when no node can be made here
    // (mknod needs the superuser).
    std::string full_device(const std::string& name) const;

  private:
    std::string path_;
};

// Run `s` with `args` from inside `dir`, its standard error going to the file "stderr" there
// (read it with dir.read("stderr")); the working folder and standard error are put back.
int run_in_folder_keeping_stderr(Session& s, const TempDir& dir,
                                 const std::vector<std::string>& args);
