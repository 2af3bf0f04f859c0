// The pieces text/load.cpp, text/save.cpp and text/rescue.cpp share: the large blocks files
// are read and written in, the block writer, a run of text as file_write takes it and its
// writing. Private to text/: nothing outside the folder includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

namespace file_io {


// Large stream buffers: a file of millions of short lines is read and written in few calls.
constexpr std::size_t stream_buffer_size = 1 << 16;
// Writes go out in larger blocks still: a save of a large file is mostly system calls.
constexpr std::size_t write_block_size = 1 << 18;

inline void show(const std::string& message) {
    ctl_message(message.c_str());
}

// The blocks a file is read in; file_load is never entered twice at once.
inline char read_blocks[stream_buffer_size];


// The blocks a text is written in: Lines are copied in and each full block goes out in one
// write, to a stream or to a descriptor.
inline char write_blocks[write_block_size];

class BlockWriter {
  public:
    explicit BlockWriter(std::FILE* f) : f_(f) {}
    explicit BlockWriter(int fd) : fd_(fd) {}
    void put(const char* s, std::size_t n) {
        if (n > write_block_size - used_) {
            flush();
            if (n >= write_block_size) {
                send(s, n);
                return;
            }
        }
        std::memcpy(write_blocks + used_, s, n);
        used_ += n;
    }
    void put(char c) {
        if (used_ == write_block_size)
            flush();
        write_blocks[used_++] = c;
    }
    // Write out what is held; true while every write has succeeded.
    bool flush() {
        if (used_ > 0)
            send(write_blocks, used_);
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }
    long long written() const { return written_; }

  private:
    void send(const char* s, std::size_t n) {
        if (failed_)
            return;
        bool ok = f_ ? std::fwrite(s, 1, n, f_) == n : file_put(fd_, s, n);
        if (ok)
            written_ += static_cast<long long>(n);
        else
            failed_ = true;
    }

    std::FILE* f_ = nullptr;
    int fd_ = -1;
    std::size_t used_ = 0;
    bool failed_ = false;
    long long written_ = 0;
};

// What a text is written as, counted instead of written: the room a file needs for it.
class ByteCounter {
  public:
    void put(const char*, std::size_t n) { bytes_ += static_cast<long long>(n); }
    void put(char) { bytes_++; }
    bool failed() const { return false; }
    long long bytes() const { return bytes_; }

  private:
    long long bytes_ = 0;
};

// A run of text as file_write takes it.
struct TextRun {
    const Line* line;
    const Line* end;
    int startidx, endidx, nlines;
    LineEnds ends;
};

template <class Out> void line_end(Out& out, const LineEnds& ends) {
    if (ends.crlf)
        out.put('\r');
    out.put('\n');
}

// Write the text run as file_write describes; returns the lines written. A failed write
// stops it and is left in the writer; nothing is flushed here.
template <class Out> int write_text(Out& out, const TextRun& run) {
    const Line* line = run.line;
    int count = 0;
    int idx = run.startidx;
    int left = run.nlines; // Lines still to write whole; -1 never runs out
    bool used_up = false;
    if (line != run.end) {
        for (;;) {
            if (left == 0) {
                used_up = true;
                break;
            }
            const char* t = line_text(line) + idx;
            out.put(t, std::strlen(t));
            if (!(run.ends.open_last && line->next == run.end && left < 0))
                line_end(out, run.ends);
            idx = 0;
            count++;
            if (left > 0)
                left--;
            line = line->next;
            if (line == run.end || out.failed())
                break;
        }
    }
    if (used_up && line != run.end && !out.failed()) {
        int stop = run.endidx < 0 ? line_length(line) : run.endidx;
        if (stop - idx >= 1) {
            out.put(line_text(line) + idx, static_cast<std::size_t>(stop - idx));
            line_end(out, run.ends);
            count++;
        }
    }
    return count;
}

// A window's whole text.
inline TextRun whole_text(const Window* w) { return {w->eob.next, &w->eob, 0, -1, -1, w->ends}; }

inline void stamp_from(FileStamp& stamp, const FileInfo& info) {
    stamp.seen = info.exists;
    stamp.dev = info.dev;
    stamp.ino = info.ino;
    stamp.size = info.size;
    stamp.mtime_s = info.mtime_s;
    stamp.mtime_ns = info.mtime_ns;
}

} // namespace file_io
