// Reading files into line lists, writing runs of Lines, and saving a window's text over its
// file with the previous version kept under the backup name.
// Reading takes each line of the file whole, however long; a NUL ends its Line's text (the
// Line cannot hold it), which the result reports. Writing goes through large blocks.
// A save never writes into the file it replaces unless it must keep that file's identity
// (hard links, an owner it could not give a new file): the text goes to a new file beside
// it, made exclusively, flushed to the disk, and only then takes the file's name, after the
// previous version has taken the backup name. Rewritten in place, the file first has its
// previous version copied to the backup and the room for the new text reserved, and gets
// the previous version back when the rewrite fails: at every moment the old text is whole
// under the file's name or its backup name. WRITE over an existing plain file takes the same
// road without keeping a backup. Emergency files, written when the editor must stop without
// the user, are only ever made anew.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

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

// Large stream buffers: a file of millions of short lines is read and written in few calls.
constexpr std::size_t stream_buffer_size = 1 << 16;
// Writes go out in larger blocks still: a save of a large file is mostly system calls.
constexpr std::size_t write_block_size = 1 << 18;

void show(const std::string& message) {
    ctl_message(message.c_str());
}

// The blocks a file is read in; file_load is never entered twice at once.
char read_blocks[stream_buffer_size];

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

// The blocks a text is written in: Lines are copied in and each full block goes out in one
// write, to a stream or to a descriptor.
char write_blocks[write_block_size];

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
TextRun whole_text(const Window* w) { return {w->eob.next, &w->eob, 0, -1, -1, w->ends}; }

void stamp_from(FileStamp& stamp, const FileInfo& info) {
    stamp.seen = info.exists;
    stamp.dev = info.dev;
    stamp.ino = info.ino;
    stamp.size = info.size;
    stamp.mtime_s = info.mtime_s;
    stamp.mtime_ns = info.mtime_ns;
}

} // namespace

namespace {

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

namespace {
int replace_file(const char* shown, FileStamp* stamp, const TextRun& text, const std::string& target,
                 bool keep_backup);
}

int file_write(const char* name, Line* line, Line* end, int startidx, int endidx, int nlines,
               LineEnds ends) {
    const TextRun text{line, end, startidx, endidx, nlines, ends};
    // A plain file that exists is replaced as a save replaces it, without a backup.
    const std::string target = file_link_end(name);
    FileInfo info;
    if (!target.empty() && file_info(target.c_str(), info) && info.regular)
        return replace_file(name, nullptr, text, target, false);
    std::FILE* f = std::fopen(name, "w");
    if (!f) {
        show(message_text(msg::open_output_failed, name));
        return -1;
    }
    // The writer holds the only buffer: the stream passes each block straight on.
    std::setvbuf(f, nullptr, _IONBF, 0);
    BlockWriter out(f);
    int count = write_text(out, text);
    bool failed = !out.flush() || std::ferror(f);
    // Buffered data reaches the file only now: a failed close is a failed write.
    if (std::fclose(f) != 0)
        failed = true;
    if (failed) {
        show(message_text(msg::write_output_failed, name));
        return -1;
    }
    show(message_text(msg::lines_written, name, count));
    return count;
}

bool file_may_save(const char* name) {
    const std::string target = file_link_end(name);
    if (target.empty())
        return false; // a loop of links
    FileInfo info;
    if (!file_info(target.c_str(), info) || !info.exists)
        return true;
    if (!info.regular || !file_may_write(target.c_str()))
        return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    return file_may_write(folder.c_str());
}

std::string backup_name(const char* name) {
    std::string b(name);
    std::size_t dir = b.find_last_of(":/\\");
    std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && (dir == std::string::npos || dot > dir))
        b.erase(dot);
    b += ".Bu";
    return b;
}

namespace {

// The parts of a save (or of a WRITE over an existing file), each reporting with the name as
// the user typed it. Every name in the file's folder is reached relative to it (`dir`).
struct Save {
    const char* shown;
    FileStamp* stamp; // the window's, for the questions; null for WRITE
    TextRun text;
    std::string target; // the file itself: the name with its links followed
    bool keeps_backup;  // a save keeps the previous version; WRITE does not
    FileInfo was;       // what the target was when the save began
    int dir = -1;
    std::string leaf;   // the target's name in dir
    std::string backup; // the backup's name in dir
    bool own_backup = false; // the backup name is a second name of the target itself

    Save(const char* name, FileStamp* st, const TextRun& run, const std::string& file, bool keep)
        : shown(name), stamp(st), text(run), target(file), keeps_backup(keep) {}
    ~Save() { folder_close(dir); }
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;

    int fail_open() const {
        show(message_text(msg::open_output_failed, shown));
        return -1;
    }
    int fail_write() const {
        show(message_text(msg::write_output_failed, shown));
        return -1;
    }
    int done(int count) const {
        if (stamp)
            stamp->torn = false;
        show(message_text(msg::lines_written, shown, count));
        return count;
    }
    bool torn() const { return stamp && stamp->torn; }
    // The window's stamp taken again from the file as it is now, after this save put its
    // text back or left it torn.
    void stamp_again(bool left_torn) const {
        FileInfo now;
        if (!stamp || !file_info_at(dir, leaf, now))
            return;
        stamp_from(*stamp, now);
        stamp->partial = false;
        stamp->torn = left_torn;
    }
};

// Whether the file is not the one the window's text came from.
bool changed_since(const FileStamp& s, const FileInfo& now) {
    if (s.seen != now.exists)
        return true;
    return now.exists && (s.dev != now.dev || s.ino != now.ino || s.size != now.size ||
                          s.mtime_s != now.mtime_s || s.mtime_ns != now.mtime_ns);
}

// Ask before a save that would throw away text the window never held. False: leave it.
bool may_overwrite(Save& s) {
    if (!s.stamp || !s.stamp->known)
        return true;
    FileStamp& st = *s.stamp;
    const char* question = nullptr;
    if (st.partial)
        question = msg::read_partly;
    else if (changed_since(st, s.was))
        question = msg::changed_on_disk;
    if (!question)
        return true;
    if (!ctl_yesno(message_text(question, s.shown).c_str()))
        return false;
    // The answer holds for this version of the file: a save tried again does not ask. The
    // file is another program's now, not one this editor left half-written.
    stamp_from(st, s.was);
    st.partial = false;
    st.torn = false;
    return true;
}

// A flushed copy of the file as it is, in a new file named after `near`, still open (and so
// locked). Returns its descriptor with its name in `made`; -1 when nothing could be made
// in the folder, -2 when the copy failed (nothing is left then).
int copy_of_file(const Save& s, const std::string& near, std::string& made) {
    int from = file_open_same_at(s.dir, s.leaf, s.was, false);
    if (from < 0)
        return -2;
    int to = file_make_at(s.dir, near, 0600, made);
    if (to < 0) {
        file_close(from);
        return -1;
    }
    (void)file_give_owner(to, s.was.uid, s.was.gid);
    bool ok = file_give_mode(to, s.was.mode & 0777);
    for (long n; ok && (n = file_get(from, read_blocks, sizeof read_blocks)) != 0;)
        ok = n > 0 && file_put(to, read_blocks, static_cast<std::size_t>(n));
    file_close(from);
    if (ok && file_flush(to))
        return to;
    file_close(to);
    file_unlink_at(s.dir, made);
    return -2;
}

// Put the previous version under the backup name through a flushed copy that takes the
// name only when complete. 0 done, -1 nothing could be made, -2 it failed.
int copy_to_backup(const Save& s) {
    std::string made;
    int copy = copy_of_file(s, s.backup, made);
    if (copy < 0)
        return copy;
    file_close(copy);
    if (file_rename_at(s.dir, made, s.backup))
        return 0;
    file_unlink_at(s.dir, made);
    return -2;
}

// The previous version takes the backup name: a second name for the very file when the
// folder allows it, else a copy. A backup that cannot be made is given up (the save goes on).
void keep_backup(const Save& s) {
    if (s.own_backup)
        return; // it has the name already (a save stopped after giving it)
    std::string made;
    if (file_link_at(s.dir, s.leaf, s.backup, made)) {
        if (file_rename_at(s.dir, made, s.backup))
            return;
        file_unlink_at(s.dir, made);
    }
    (void)copy_to_backup(s);
}

// The previous version, kept in the open file `copy`, written back over the file. True when
// the file holds it whole again.
bool put_back(const Save& s, int copy) {
    int fd = file_open_same_at(s.dir, s.leaf, s.was, true);
    if (fd < 0)
        return false;
    bool ok = file_rewind(copy);
    long long size = 0;
    for (long n; ok && (n = file_get(copy, read_blocks, sizeof read_blocks)) != 0; size += n)
        ok = n > 0 && file_put(fd, read_blocks, static_cast<std::size_t>(n));
    ok = ok && file_cut(fd, size);
    if (!file_finish(fd))
        ok = false;
    return ok;
}

// Where the previous version waits while the file is rewritten in place: the backup
// (a save), a hidden copy (WRITE), or nothing (a file named like its own backup).
struct Safety {
    int fd = -1;
    std::string hidden; // the hidden copy's name; empty when the copy is the backup
};

// Make the safety copy; false (the message shown) when it cannot be had. A torn file's
// backup already holds the previous version: it is only opened.
bool make_safety(const Save& s, Safety& safe, int& result) {
    FileInfo b;
    if (s.torn()) {
        if (file_info_at(s.dir, s.backup, b) && b.regular)
            safe.fd = file_open_same_at(s.dir, s.backup, b, false);
        return true;
    }
    if (s.backup == s.leaf)
        return true;
    int fd = copy_of_file(s, s.keeps_backup ? s.backup : s.leaf, safe.hidden);
    if (fd < 0) {
        result = fd == -1 ? s.fail_open() : s.fail_write();
        return false;
    }
    safe.fd = fd;
    if (s.keeps_backup) {
        if (!file_rename_at(s.dir, safe.hidden, s.backup)) {
            file_close(fd);
            file_unlink_at(s.dir, safe.hidden);
            result = s.fail_write();
            return false;
        }
        safe.hidden.clear();
    }
    return true;
}

// Done with the safety copy: a hidden one goes, unless the file could not be put back, when
// it takes the backup name (the previous version is never left under a name that a later
// save would clear away).
void drop_safety(const Save& s, Safety& safe, bool keep) {
    if (safe.fd >= 0)
        file_close(safe.fd);
    if (!safe.hidden.empty() && !(keep && file_rename_at(s.dir, safe.hidden, s.backup)))
        file_unlink_at(s.dir, safe.hidden);
}

// Rewrite the file itself, which keeps its inode, links, owner and group. The previous
// version is first copied and flushed, the room for the new text reserved, then the text
// written from the start and the file cut to its length. A write that fails puts the
// previous version back; when even that fails, the file is marked torn, so a save tried
// again never copies it over the backup.
int save_in_place(const Save& s) {
    ByteCounter size;
    write_text(size, s.text);
    // Refused before anything is touched when a size limit forbids it.
    if (!file_size_allowed(size.bytes()) || !file_size_allowed(s.was.size))
        return s.fail_write();
    Safety safe;
    int result = -1;
    if (!make_safety(s, safe, result))
        return result;
    int fd = file_open_same_at(s.dir, s.leaf, s.was, true);
    if (fd < 0) {
        drop_safety(s, safe, false);
        return s.fail_open();
    }
    if (!file_reserve(fd, size.bytes(), s.was.size)) {
        file_close(fd);
        drop_safety(s, safe, false);
        s.stamp_again(s.torn());
        return s.fail_write();
    }
    BlockWriter out(fd);
    int count = write_text(out, s.text);
    bool ok = out.flush() && file_cut(fd, out.written());
    if (!file_finish(fd))
        ok = false;
    if (ok) {
        drop_safety(s, safe, false);
        return s.done(count);
    }
    const bool back = safe.fd >= 0 && put_back(s, safe.fd);
    drop_safety(s, safe, !back);
    s.stamp_again(!back);
    return s.fail_write();
}

// Replace the file by a new one made beside it, or rewrite it in place where it must keep
// its identity.
int replace(Save& s, bool exists) {
    if (exists && s.was.nlink > (s.own_backup ? 2u : 1u))
        return save_in_place(s);
    std::string made;
    // A new file is made with the default permissions; one that replaces a file starts
    // unreadable to others and takes the old one's owner, group and bits before any text.
    int fd = file_make_at(s.dir, s.leaf, exists ? 0600 : 0666, made);
    if (fd < 0)
        return s.fail_open();
    if (exists) {
        if (!file_give_owner(fd, s.was.uid, s.was.gid)) {
            file_close(fd);
            file_unlink_at(s.dir, made);
            return save_in_place(s);
        }
        if (!file_give_mode(fd, s.was.mode)) {
            file_close(fd);
            file_unlink_at(s.dir, made);
            return s.fail_write();
        }
    }
    BlockWriter out(fd);
    int count = write_text(out, s.text);
    bool ok = out.flush();
    if (!file_finish(fd))
        ok = false;
    if (!ok) {
        file_unlink_at(s.dir, made);
        return s.fail_write();
    }
    // A file named like its own backup cannot keep one; a torn file must not become one.
    if (exists && s.keeps_backup && s.backup != s.leaf && !s.torn())
        keep_backup(s);
    if (!file_rename_at(s.dir, made, s.leaf)) {
        file_unlink_at(s.dir, made);
        return s.fail_write();
    }
    folder_sync(s.dir);
    return s.done(count);
}

int replace_file(const char* shown, FileStamp* stamp, const TextRun& text, const std::string& target,
                 bool keep_backup) {
    Save s(shown, stamp, text, target, keep_backup);
    if (s.target.empty())
        return s.fail_open(); // a loop of links
    s.dir = folder_open(s.target);
    if (s.dir < 0)
        return s.fail_open();
    // A file directly in a temporary folder gets no backup: there it is someone's temporary
    // copy (sudoedit's of a privileged file), and a backup would outlive it.
    if (s.keeps_backup && folder_is_temporary(s.dir))
        s.keeps_backup = false;
    s.leaf = name_leaf(s.target);
    s.backup = name_leaf(backup_name(s.target.c_str()));
    // What saves killed half-way left behind goes first: it would count as a second name.
    file_clear_leftovers(s.dir, s.leaf);
    if (s.backup != s.leaf)
        file_clear_leftovers(s.dir, s.backup);
    bool exists = file_info_at(s.dir, s.leaf, s.was);
    // Devices, FIFOs, sockets and folders are never replaced, and neither is a file the
    // user may not write.
    if (exists && (!s.was.regular || !file_may_write(s.target.c_str())))
        return s.fail_open();
    if (!may_overwrite(s))
        return -1;
    FileInfo b;
    s.own_backup = exists && s.backup != s.leaf && file_info_at(s.dir, s.backup, b) &&
                   b.dev == s.was.dev && b.ino == s.was.ino;
    return replace(s, exists);
}

} // namespace

int file_save(Window* window) {
    return replace_file(window->name, &window->stamp, whole_text(window), file_link_end(window->name),
                        true);
}


// ---- Emergency files -----------------------------------------------------------------
// Written when the editor must stop without the user (the terminal gone, a signal, the end
// of console input, a fatal signal). They never write over anything: each candidate name is
// created exclusively, and a folder that cannot take the file gives way to the next one.
// Nothing here allocates or takes a lock: a fatal signal's handler writes them too.

namespace {

// How many numbered names are tried in one folder before it counts as unable to take it.
constexpr int MAX_NUMBERED = 1000;

// The longest name a folder takes on the file systems in use.
constexpr std::size_t NAME_MAX_BYTES = 255;
// The longest emergency name written: a folder, a name and the numbered ending.
constexpr std::size_t RESCUE_NAME_BYTES = 4096 + NAME_MAX_BYTES + 8;

// A name put together in fixed storage; `fits` false once a part did not fit.
struct FixedName {
    char text[RESCUE_NAME_BYTES + 1] = {};
    std::size_t length = 0;
    bool fits = true;
    void add(const char* p, std::size_t n) {
        if (length + n > RESCUE_NAME_BYTES) {
            fits = false;
            return;
        }
        std::memcpy(text + length, p, n);
        length += n;
        text[length] = '\0';
    }
    void add(const char* p) { add(p, std::strlen(p)); }
    void add_number(int k) {
        char digits[12];
        int n = 0;
        do
            digits[sizeof digits - 1 - n++] = static_cast<char>('0' + k % 10);
        while ((k /= 10) > 0);
        add(digits + sizeof digits - n, static_cast<std::size_t>(n));
    }
};

// The emergency name for the last component `last` (n bytes): last + ".save"; when that is
// too long for a folder, the start of `last` cut on a character boundary, "~" and eight
// hexadecimal digits that tell different long names apart, then ".save", leaving room for
// a number after it.
void add_emergency_leaf(FixedName& out, const char* last, std::size_t n) {
    if (n + 5 <= NAME_MAX_BYTES) {
        out.add(last, n);
        out.add(".save");
        return;
    }
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; i++)
        h = (h ^ static_cast<unsigned char>(last[i])) * 16777619u;
    char tag[10] = {'~'};
    for (int i = 0; i < 8; i++)
        tag[1 + i] = "0123456789abcdef"[(h >> (28 - 4 * i)) & 0xf];
    out.add(last, name_cut(last, n, NAME_MAX_BYTES - 5 - 9 - 5));
    out.add(tag, 9);
    out.add(".save");
}

// Write the text to the new file `name`; EMERGENCY_EXISTS when the name is taken, 1 when
// written and on the disk, EMERGENCY_FAILED when this folder cannot take it.
int write_new(const Window* w, const char* name, unsigned mode) {
    int fd = emergency_create(name, mode);
    if (fd < 0)
        return fd;
    fatal_partial(name);
    BlockWriter out(fd);
    write_text(out, whole_text(w));
    bool ok = out.flush();
    if (!file_finish(fd))
        ok = false;
    if (!ok)
        file_unlink(name);
    fatal_partial(nullptr);
    return ok ? 1 : EMERGENCY_FAILED;
}

// Try base, base.1, base.2, ...; true with `where` holding the name that was written.
bool write_numbered(const Window* w, const FixedName& base, unsigned mode, FixedName& where) {
    if (!base.fits)
        return false;
    for (int k = 0; k <= MAX_NUMBERED; k++) {
        where = base;
        if (k > 0) {
            where.add(".");
            where.add_number(k);
        }
        int r = write_new(w, where.text, mode);
        if (r == 1)
            return true;
        if (r == EMERGENCY_FAILED)
            return false;
    }
    return false;
}

// Where the last component of `name` begins.
std::size_t last_start(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? static_cast<std::size_t>(slash - name) + 1 : 0;
}

} // namespace

std::string emergency_name(const char* name) {
    FixedName n;
    const std::size_t at = last_start(name);
    n.add(name, at);
    add_emergency_leaf(n, name + at, std::strlen(name + at));
    return std::string(n.text, n.length);
}

bool emergency_newer(const char* name) {
    FileInfo file, save;
    if (!file_info(emergency_name(name).c_str(), save) || !save.regular)
        return false;
    if (!file_info(name, file))
        return true;
    return save.mtime_s > file.mtime_s ||
           (save.mtime_s == file.mtime_s && save.mtime_ns > file.mtime_ns);
}

bool file_rescue_into(const Window* window, const char* home, char* where, std::size_t room) {
    const char* name = window->name;
    FileInfo info;
    const unsigned mode = file_info(name, info) ? info.mode & 0777 : 0600;
    // The last component of the name, for the folders other than the file's own.
    const std::size_t at = last_start(name);
    const char* last = name + at;
    const std::size_t last_n = std::strlen(last);
    FixedName bases[3];
    int n = 0;
    bases[n].add(name, at);
    add_emergency_leaf(bases[n++], last, last_n);
    FixedName leaf;
    add_emergency_leaf(leaf, last_n ? last : "pliv", last_n ? last_n : 4);
    if (at > 0)
        bases[n++] = leaf;
    if (home) {
        bases[n].add(home);
        bases[n].add("/");
        bases[n++].add(leaf.text, leaf.length);
    }
    static FixedName written; // too large for a signal handler's stack
    for (int i = 0; i < n; i++)
        if (write_numbered(window, bases[i], mode, written)) {
            if (written.length >= room)
                return false;
            std::memcpy(where, written.text, written.length + 1);
            return true;
        }
    return false;
}

bool file_rescue(const Window* window, std::string& where) {
    static char written[RESCUE_NAME_BYTES + 1];
    if (!file_rescue_into(window, home_folder(), written, sizeof written))
        return false;
    where = written;
    return true;
}
