// Test support shared by every test program: readable byte notation, the key bytes a VT220
// sends, a fake console that runs the editor in-process, a libvterm screen, temporary folders.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

// ---- Byte notation ---------------------------------------------------------------------
// Bytes written readably: <CSI> <NEL> <SS3> <ESC> <SO> <SI> <CR> <LF> <BS> <HT> <NUL> <DEL>,
// other control bytes and bytes from 0x80 as <xHH>, everything else as itself.
std::string show_bytes(std::string_view bytes);
// The inverse: turns that notation back into bytes.
std::string parse_bytes(std::string_view notation);

// ---- Keys a VT220 sends (keypad in application mode) ------------------------------------
namespace keys {
inline const std::string DEL = "\x7f";
inline const std::string PF1 = "\x1bOP", PF2 = "\x1bOQ", PF3 = "\x1bOR", PF4 = "\x1bOS";
inline const std::string KP0 = "\x1bOp", KP1 = "\x1bOq", KP2 = "\x1bOr", KP3 = "\x1bOs";
inline const std::string KP4 = "\x1bOt", KP5 = "\x1bOu", KP6 = "\x1bOv", KP7 = "\x1bOw";
inline const std::string KP8 = "\x1bOx", KP9 = "\x1bOy";
inline const std::string KPMINUS = "\x1bOm", KPCOMMA = "\x1bOl", KPPERIOD = "\x1bOn";
inline const std::string KPENTER = "\x1bOM";
inline const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
inline const std::string FIND = "\x1b[1~", INSERT = "\x1b[2~", REMOVE = "\x1b[3~";
inline const std::string SELECT = "\x1b[4~", PREV = "\x1b[5~", NEXT = "\x1b[6~";
inline const std::string F6 = "\x1b[17~", F7 = "\x1b[18~", F10 = "\x1b[21~";
inline const std::string F12 = "\x1b[24~", F13 = "\x1b[25~";
inline const std::string HELP = "\x1b[28~", DO = "\x1b[29~";
inline const std::string RET = "\r";
inline std::string ctrl(char c) { return std::string(1, static_cast<char>(c & 0x1f)); }
inline std::string gold(const std::string& k) { return PF1 + k; }
} // namespace keys

// ---- The editor in-process -------------------------------------------------------------
// Thrown by the exit hook: the editor ended through platform_exit.
struct EditorExit {
    int status;
};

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
    std::function<void()> on_read; // called just before each input byte is handed over
    int bytes_read() const { return static_cast<int>(pos_); }
    bool input_exhausted() const { return pos_ >= input_.size(); }

  private:
    std::string input_;
    std::size_t pos_ = 0;
};

// ---- Unit fixtures ---------------------------------------------------------------------
// Starts from clean globals with output discarded and exits thrown as EditorExit; afterwards
// clears everything again and expects every block allocated since the start given back.
class CleanEditorTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    long live_ = 0; // blocks held before the test
};

// The message standing on the control row ("" when none), which is then cleared.
std::string take_message();

// ---- Emulator screen -------------------------------------------------------------------
// A libvterm screen in 8-bit mode. Rows come back as text with trailing blanks removed; the
// DEC special graphics diamond comes back as "◆" (other non-ASCII cells as UTF-8 too).
class VtScreen {
  public:
    VtScreen(int rows, int cols);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(std::string_view bytes);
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
    int nrows() const { return rows_; }
    int ncols() const { return cols_; }

  private:
    struct Impl;
    Impl* impl_;
    int rows_, cols_;
};

// ---- Completeness of the editor ---------------------------------------------------------
// The editor sources that were still stubs (first line "// STUB") when the build was
// configured, separated by spaces; empty once every subsystem is real. Tests that drive the
// whole editor skip themselves while this is not empty.
std::string editor_stubs();

// ---- Other programs --------------------------------------------------------------------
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

  private:
    std::string path_;
};
