// Reading files into line lists, writing runs of Lines, and saving a window's text over its
// file with the previous version kept under the backup name.
// Reading goes in pieces of at most read_buffer_size - 1 characters, each up to and including
// a line end, so a longer line is split and a NUL ends the piece's text; both are part of the
// file format. Both directions use buffered stdio and touch each byte once.
#include <cstdio>
#include <cstring>
#include <string>

#include "control/control.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

const char* const load_error_verbs[3] = {"opening", "reading", "allocating memory for"};

namespace {

// Large stream buffers: a file of millions of short lines is read and written in few calls.
constexpr std::size_t stream_buffer_size = 1 << 16;

// The longest prefix of a file name the backup name is made from.
constexpr std::size_t backup_prefix = 156;

void show(const std::string& message) {
    ctl_message(message.c_str());
}

// The blocks a file is read in; file_load is never entered twice at once.
char read_blocks[stream_buffer_size];

// A file read in large blocks and cut into the pieces of the file format: each piece is at most
// read_buffer_size - 1 characters, up to and including the next line end.
class PieceReader {
  public:
    explicit PieceReader(std::FILE* f) : f_(f) {}
    // The next piece, or false at the end of the file or on a read error.
    bool next(const char*& piece, std::size_t& len) {
        constexpr std::size_t most = read_buffer_size - 1;
        if (end_ - pos_ < most && !done_)
            refill();
        std::size_t avail = end_ - pos_;
        if (avail == 0)
            return false;
        std::size_t n = avail < most ? avail : most;
        const char* p = buf_ + pos_;
        const void* nl = std::memchr(p, '\n', n);
        len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1 : n;
        piece = p;
        pos_ += len;
        return true;
    }

  private:
    // Keep the unread rest and read after it until the buffer is full or the file ends.
    void refill() {
        std::size_t rest = end_ - pos_;
        std::memmove(buf_, buf_ + pos_, rest);
        pos_ = 0;
        end_ = rest;
        while (end_ < stream_buffer_size && !done_) {
            std::size_t got = std::fread(buf_ + end_, 1, stream_buffer_size - end_, f_);
            end_ += got;
            if (got == 0)
                done_ = true;
        }
    }

    std::FILE* f_;
    char* buf_ = read_blocks;
    std::size_t pos_ = 0, end_ = 0;
    bool done_ = false;
};

// The blocks a text is written in: Lines are copied in and each full block goes to the file
// in one write.
char write_blocks[stream_buffer_size];

class BlockWriter {
  public:
    explicit BlockWriter(std::FILE* f) : f_(f) {}
    void put(const char* s, std::size_t n) {
        if (n > stream_buffer_size - used_) {
            flush();
            if (n >= stream_buffer_size) {
                if (!failed_ && std::fwrite(s, 1, n, f_) != n)
                    failed_ = true;
                return;
            }
        }
        std::memcpy(write_blocks + used_, s, n);
        used_ += n;
    }
    void put(char c) {
        if (used_ == stream_buffer_size)
            flush();
        write_blocks[used_++] = c;
    }
    // Write out what is held; true while every write has succeeded.
    bool flush() {
        if (used_ > 0 && !failed_ && std::fwrite(write_blocks, 1, used_, f_) != used_)
            failed_ = true;
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }

  private:
    std::FILE* f_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace

int file_load(const char* name, Line* before) {
    std::FILE* f = std::fopen(name, "r");
    if (!f)
        return LOAD_OPEN;
    // The reader holds the only buffer: the stream hands each block straight to it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    int code = LOAD_DONE;
    {
        PieceReader reader(f);
        const char* piece;
        std::size_t n;
        while (reader.next(piece, n)) {
            // The Line ends at the line end or at a NUL, whichever comes first.
            std::size_t len = n > 0 && piece[n - 1] == '\n' ? n - 1 : n;
            if (const void* nul = std::memchr(piece, '\0', len))
                len = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
            if (line_insert(before, piece, static_cast<int>(len)) == before) {
                code = LOAD_MEMORY;
                break;
            }
        }
    }
    if (code == LOAD_DONE && (std::ferror(f) || !std::feof(f)))
        code = LOAD_READ;
    std::fclose(f);
    return code;
}

int file_write(const char* name, Line* line, Line* end, int startidx, int endidx, int nlines) {
    std::FILE* f = std::fopen(name, "w");
    if (!f) {
        show(std::string("Error opening output file ") + name);
        return -1;
    }
    // The writer holds the only buffer: the stream passes each block straight on.
    std::setvbuf(f, nullptr, _IONBF, 0);
    BlockWriter out(f);
    int count = 0;
    int idx = startidx;
    int left = nlines; // Lines still to write whole; -1 never runs out
    bool failed = false;
    bool used_up = false;
    if (line != end) {
        for (;;) {
            if (left == 0) {
                used_up = true;
                break;
            }
            const char* t = line->text + idx;
            out.put(t, std::strlen(t));
            out.put('\n');
            failed = out.failed();
            idx = 0;
            count++;
            if (left > 0)
                left--;
            line = line->next;
            if (line == end || failed)
                break;
        }
    }
    if (used_up && line != end && !failed) {
        int stop = endidx < 0 ? line_length(line) : endidx;
        if (stop - idx >= 1) {
            out.put(line->text + idx, static_cast<std::size_t>(stop - idx));
            out.put('\n');
            count++;
        }
    }
    if (!out.flush())
        failed = true;
    if (std::ferror(f))
        failed = true;
    // Buffered data reaches the file only now: a failed close is a failed write.
    if (std::fclose(f) != 0)
        failed = true;
    if (failed) {
        show(std::string("Error writing output file ") + name);
        return -1;
    }
    show(std::string(name) + "  " + std::to_string(count) + " lines");
    return count;
}

std::string backup_name(const char* name) {
    std::size_t n = 0;
    while (n < backup_prefix && name[n])
        n++;
    std::string b(name, n);
    std::size_t dir = b.find_last_of(":/\\");
    std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && (dir == std::string::npos || dot > dir))
        b.erase(dot);
    b += ".Bu";
    return b;
}

int file_save(Window* window) {
    std::string backup = backup_name(window->name);
    // A window opened on a folder (its read failed and the user went on) must not move the
    // folder aside to make room: the write below then fails and the window stays open.
    bool folder = file_is_folder(window->name);
    if (!folder)
        std::remove(backup.c_str());
    bool renamed = !folder && std::rename(window->name, backup.c_str()) == 0;
    int result = file_write(window->name, window->eob.next, &window->eob, 0, -1, -1);
    // The new file was created with the default permissions; give it those of the
    // version it replaces, so saving never widens or narrows who may read or run it.
    if (renamed)
        file_copy_mode(backup.c_str(), window->name);
    return result;
}
