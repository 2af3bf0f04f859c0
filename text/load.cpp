// Reading files into line lists: each line of the file is taken whole, however long; a NUL
// ends its Line's text (the Line cannot hold it), which the result reports.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"
#include "text/file_io.h"

using namespace file_io;

const char* load_error_verb(Load failure) {
    switch (failure) {
    case Load::done:
        return "";
    case Load::open_failed:
        return msg::verb_opening;
    case Load::read_failed:
        return msg::verb_reading;
    case Load::out_of_memory:
        return msg::verb_no_memory;
    }
    return "";
}

namespace {

// A file read in large blocks and cut into its lines. A line that does not fit in a block
// is gathered in a heap block that grows as needed. Each byte is looked at once for a line
// end and once for a NUL: the reader keeps where the next NUL of the block is.
class LineReader {
  public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    ~LineReader() { mem_free(long_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end and cut at its first NUL (`cut` then set); false
    // at the end of the file, on a read error and when no memory is left for a long line
    // (out_of_memory() tells).
    bool next(const char*& text, std::size_t& len, bool& cut) {
        for (;;) {
            const char* p = read_blocks + pos_;
            std::size_t avail = end_ - pos_;
            if (const void* nl = std::memchr(p, '\n', avail)) {
                const auto whole = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
                text = p;
                len = whole;
                cut = cut_at_nul(len);
                pos_ += whole + 1;
                find_nul();
                ended_ = true;
                return true;
            }
            if (done_) {
                if (avail == 0)
                    return false;
                text = p;
                len = avail;
                cut = cut_at_nul(len);
                pos_ = end_;
                ended_ = false;
                return true;
            }
            if (pos_ == 0 && end_ == stream_buffer_size) {
                if (!long_line(text, len))
                    return false;
                const void* at = std::memchr(text, '\0', len);
                cut = at != nullptr;
                if (cut)
                    len = static_cast<std::size_t>(static_cast<const char*>(at) - text);
                scan_nul(0);
                return true;
            }
            refill();
        }
    }
    bool out_of_memory() const { return nomem_; }
    // Whether the line next() gave last had a line end (only a file's last line has none).
    bool ended() const { return ended_; }

  private:
    // Read into `to` up to `room` bytes; 0 at the end of the file or on an error.
    std::size_t read_some(char* to, std::size_t room) {
        std::size_t got = std::fread(to, 1, room, f_);
        if (got == 0)
            done_ = true;
        return got;
    }

    // The line of `len` characters at pos_ holds a NUL: cut `len` there.
    bool cut_at_nul(std::size_t& len) const {
        if (nul_ >= pos_ + len)
            return false;
        len = nul_ - pos_;
        return true;
    }

    // nul_ becomes the first NUL of the block at or after `from`, end_ when there is none.
    void scan_nul(std::size_t from) {
        const void* at = std::memchr(read_blocks + from, '\0', end_ - from);
        nul_ = at ? static_cast<std::size_t>(static_cast<const char*>(at) - read_blocks) : end_;
    }

    // Once pos_ has passed the NUL found last, find the next one. Every search starts past
    // the previous NUL, so each byte is searched once.
    void find_nul() {
        if (nul_ < pos_)
            scan_nul(pos_);
    }

    // Keep the unread rest and read after it until the block is full or the file ends.
    void refill() {
        std::size_t rest = end_ - pos_;
        std::memmove(read_blocks, read_blocks + pos_, rest);
        const bool none_in_rest = nul_ >= end_;
        nul_ -= pos_;
        pos_ = 0;
        end_ = rest;
        while (end_ < stream_buffer_size && !done_)
            end_ += read_some(read_blocks + end_, stream_buffer_size - end_);
        if (none_in_rest) // only what came in is still to be searched
            scan_nul(rest);
    }

    // The block is full and holds no line end: gather the line in the heap block, reading
    // at most one block's worth at a time so the rest after its line end fits back.
    bool long_line(const char*& text, std::size_t& len) {
        std::size_t have = end_;
        if (!room_for(have * 2))
            return false;
        std::memcpy(long_, read_blocks, have);
        pos_ = end_ = 0;
        for (;;) {
            if (long_size_ - have < stream_buffer_size && !room_for(long_size_ * 2))
                return false;
            std::size_t got = read_some(long_ + have, stream_buffer_size);
            if (got == 0) {
                len = have;
                ended_ = false;
                break;
            }
            if (const void* nl = std::memchr(long_ + have, '\n', got)) {
                len = static_cast<std::size_t>(static_cast<const char*>(nl) - long_);
                std::size_t rest = have + got - len - 1;
                std::memcpy(read_blocks, long_ + len + 1, rest);
                end_ = rest;
                ended_ = true;
                break;
            }
            have += got;
        }
        text = long_;
        return true;
    }

    // Make the heap block hold at least n bytes, keeping what it holds.
    bool room_for(std::size_t n) {
        if (n <= long_size_)
            return true;
        // A Line's length is an int.
        char* bigger = n < (1u << 31) ? static_cast<char*>(mem_alloc(n)) : nullptr;
        if (!bigger) {
            ctl_message(msg::no_memory_line);
            nomem_ = true;
            return false;
        }
        if (long_)
            std::memcpy(bigger, long_, long_size_);
        mem_free(long_);
        long_ = bigger;
        long_size_ = n;
        return true;
    }

    std::FILE* f_;
    std::size_t pos_ = 0, end_ = 0;
    std::size_t nul_ = 0; // the first NUL at or after pos_ in the block; end_ when none
    bool done_ = false;
    bool nomem_ = false;
    bool ended_ = false;
    char* long_ = nullptr;
    std::size_t long_size_ = 0;
};

// The first `n` Lines after `after` lost their CRs to a file that turned out to be no CRLF
// file: each gets its CR back. False when no memory was left for one.
bool give_back_crs(Line* after, int n) {
    Line* l = after->next;
    for (int i = 0; i < n; i++) {
        Line* whole = line_replace(l, -1, 0, "\r", 1);
        if (!whole)
            return false;
        l = whole->next;
    }
    return true;
}

} // namespace

bool crlf_files = false;

Load file_load(const char* name, Line* before, FileStamp* stamp, int* added, LineEnds* ends) {
    if (added)
        *added = 0;
    if (ends)
        *ends = LineEnds{};
    FileInfo info;
    bool missing = false;
    std::FILE* f = file_open_text(name, info, missing);
    if (stamp) {
        *stamp = FileStamp{};
        stamp->known = true;
        // Something that could not be opened (denied, a FIFO, a folder) is still there.
        stamp->seen = !missing;
        stamp->partial = !missing;
    }
    if (!f)
        return Load::open_failed;
    if (stamp) {
        stamp_from(*stamp, info);
        stamp->partial = false;
    }
    // The reader holds the only buffer: the stream hands each block straight to it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    Load code = Load::done;
    bool nul = false;
    // While every line so far has ended in CR LF, the Lines are made without the CR; the
    // first line that does not undoes that.
    Line* const after = before->prev;
    bool crlf = ends && crlf_files;
    int stripped = 0;
    bool open_last = false;
    {
        LineReader reader(f);
        const char* text;
        std::size_t n;
        bool cut = false;
        while (reader.next(text, n, cut)) {
            // A NUL ends the Line's text (the reader has cut it there).
            nul = nul || cut;
            std::size_t keep = n;
            if (crlf) {
                if (!reader.ended()) {
                    open_last = true; // the last line, kept whole
                } else if (!cut && n > 0 && text[n - 1] == '\r') {
                    keep = n - 1;
                } else {
                    crlf = false;
                    if (!give_back_crs(after, stripped)) {
                        code = Load::out_of_memory;
                        break;
                    }
                }
            }
            if (line_insert_plain(before, text, static_cast<int>(keep)) == before) {
                code = Load::out_of_memory;
                break;
            }
            if (keep != n)
                stripped++;
            if (added)
                ++*added;
        }
        if (reader.out_of_memory())
            code = Load::out_of_memory;
    }
    if (code == Load::done && (std::ferror(f) || !std::feof(f)))
        code = Load::read_failed;
    std::fclose(f);
    // Only a file read whole, with at least one line end, is a CRLF file.
    if (crlf && (code != Load::done || nul || stripped == 0)) {
        crlf = false;
        if (!give_back_crs(after, stripped) && code == Load::done)
            code = Load::out_of_memory;
    }
    if (crlf) {
        ends->crlf = true;
        ends->open_last = open_last;
    }
    if (stamp && code != Load::done)
        stamp->partial = true;
    // The whole file was read, but not as it is: reported like a read error, which the
    // reader may accept knowingly.
    if (code == Load::done && nul)
        code = Load::read_failed;
    return code;
}
