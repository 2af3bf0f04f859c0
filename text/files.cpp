// Reading files into line lists, writing runs of Lines, and saving a window's text over its
// file with the previous version kept under the backup name.
// Reading takes each line of the file whole, however long; a NUL ends its Line's text (the
// Line cannot hold it), which the result reports. Writing goes through large blocks.
// A save never writes into the file it replaces unless it must keep that file's identity
// (hard links, an owner it could not give a new file): the text goes to a new file beside
// it, made exclusively, flushed to the disk, and only then takes the file's name, after the
// previous version has taken the backup name. Emergency files, written when the editor
// must stop without the user, are only ever made anew.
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

void show(const std::string& message) {
    ctl_message(message.c_str());
}

// The blocks a file is read in; file_load is never entered twice at once.
char read_blocks[stream_buffer_size];

// A file read in large blocks and cut into its lines. A line that does not fit in a block
// is gathered in a heap block that grows as needed.
class LineReader {
  public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    ~LineReader() { mem_free(long_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end; false at the end of the file, on a read error and
    // when no memory is left for a long line (out_of_memory() tells).
    bool next(const char*& text, std::size_t& len) {
        for (;;) {
            const char* p = read_blocks + pos_;
            std::size_t avail = end_ - pos_;
            if (const void* nl = std::memchr(p, '\n', avail)) {
                len = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
                text = p;
                pos_ += len + 1;
                return true;
            }
            if (done_) {
                if (avail == 0)
                    return false;
                text = p;
                len = avail;
                pos_ = end_;
                return true;
            }
            if (pos_ == 0 && end_ == stream_buffer_size)
                return long_line(text, len);
            refill();
        }
    }
    bool out_of_memory() const { return nomem_; }

  private:
    // Read into `to` up to `room` bytes; 0 at the end of the file or on an error.
    std::size_t read_some(char* to, std::size_t room) {
        std::size_t got = std::fread(to, 1, room, f_);
        if (got == 0)
            done_ = true;
        return got;
    }

    // Keep the unread rest and read after it until the block is full or the file ends.
    void refill() {
        std::size_t rest = end_ - pos_;
        std::memmove(read_blocks, read_blocks + pos_, rest);
        pos_ = 0;
        end_ = rest;
        while (end_ < stream_buffer_size && !done_)
            end_ += read_some(read_blocks + end_, stream_buffer_size - end_);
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
                break;
            }
            if (const void* nl = std::memchr(long_ + have, '\n', got)) {
                len = static_cast<std::size_t>(static_cast<const char*>(nl) - long_);
                std::size_t rest = have + got - len - 1;
                std::memcpy(read_blocks, long_ + len + 1, rest);
                end_ = rest;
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
            ctl_message("No memory to make line");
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
    bool done_ = false;
    bool nomem_ = false;
    char* long_ = nullptr;
    std::size_t long_size_ = 0;
};

// The blocks a text is written in: Lines are copied in and each full block goes out in one
// write, to a stream or to a descriptor.
char write_blocks[stream_buffer_size];

class BlockWriter {
  public:
    explicit BlockWriter(std::FILE* f) : f_(f) {}
    explicit BlockWriter(int fd) : fd_(fd) {}
    void put(const char* s, std::size_t n) {
        if (n > stream_buffer_size - used_) {
            flush();
            if (n >= stream_buffer_size) {
                send(s, n);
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

// Write the text from `line` as file_write describes; returns the lines written. A failed
// write stops it and is left in the writer; nothing is flushed here.
int write_text(BlockWriter& out, const Line* line, const Line* end, int startidx, int endidx,
               int nlines) {
    int count = 0;
    int idx = startidx;
    int left = nlines; // Lines still to write whole; -1 never runs out
    bool used_up = false;
    if (line != end) {
        for (;;) {
            if (left == 0) {
                used_up = true;
                break;
            }
            const char* t = line_text(line) + idx;
            out.put(t, std::strlen(t));
            out.put('\n');
            idx = 0;
            count++;
            if (left > 0)
                left--;
            line = line->next;
            if (line == end || out.failed())
                break;
        }
    }
    if (used_up && line != end && !out.failed()) {
        int stop = endidx < 0 ? line_length(line) : endidx;
        if (stop - idx >= 1) {
            out.put(line_text(line) + idx, static_cast<std::size_t>(stop - idx));
            out.put('\n');
            count++;
        }
    }
    return count;
}

void stamp_from(FileStamp& stamp, const FileInfo& info) {
    stamp.seen = info.exists;
    stamp.dev = info.dev;
    stamp.ino = info.ino;
    stamp.size = info.size;
    stamp.mtime_s = info.mtime_s;
    stamp.mtime_ns = info.mtime_ns;
}

} // namespace

int file_load(const char* name, Line* before, FileStamp* stamp) {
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
        return LOAD_OPEN;
    if (stamp) {
        stamp_from(*stamp, info);
        stamp->partial = false;
    }
    // The reader holds the only buffer: the stream hands each block straight to it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    int code = LOAD_DONE;
    bool nul = false;
    {
        LineReader reader(f);
        const char* text;
        std::size_t n;
        while (reader.next(text, n)) {
            // A NUL ends the Line's text.
            if (const void* at = std::memchr(text, '\0', n)) {
                n = static_cast<std::size_t>(static_cast<const char*>(at) - text);
                nul = true;
            }
            if (line_insert(before, text, static_cast<int>(n)) == before) {
                code = LOAD_MEMORY;
                break;
            }
        }
        if (reader.out_of_memory())
            code = LOAD_MEMORY;
    }
    if (code == LOAD_DONE && (std::ferror(f) || !std::feof(f)))
        code = LOAD_READ;
    std::fclose(f);
    if (stamp && code != LOAD_DONE)
        stamp->partial = true;
    // The whole file was read, but not as it is: reported like a read error, which the
    // reader may accept knowingly.
    if (code == LOAD_DONE && nul)
        code = LOAD_READ;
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
    int count = write_text(out, line, end, startidx, endidx, nlines);
    bool failed = !out.flush() || std::ferror(f);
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
    std::string b(name);
    std::size_t dir = b.find_last_of(":/\\");
    std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && (dir == std::string::npos || dot > dir))
        b.erase(dot);
    b += ".Bu";
    return b;
}

namespace {

// The parts of a save, each reporting with the window's name as the user typed it.
struct Save {
    Window* w;
    std::string target; // the file itself: the window's name with its links followed
    FileInfo was;       // what the target was when the save began
    std::string backup;

    int fail_open() const {
        show(std::string("Error opening output file ") + w->name);
        return -1;
    }
    int fail_write() const {
        show(std::string("Error writing output file ") + w->name);
        return -1;
    }
    int done(int count) const {
        show(std::string(w->name) + "  " + std::to_string(count) + " lines");
        return count;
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
    FileStamp& st = s.w->stamp;
    if (!st.known)
        return true;
    const char* question = nullptr;
    if (st.partial)
        question = " was not read completely - overwrite? ";
    else if (changed_since(st, s.was))
        question = " changed on disk - overwrite? ";
    if (!question)
        return true;
    if (!ctl_yesno((std::string("File ") + s.w->name + question).c_str()))
        return false;
    // The answer holds for this version of the file: a save tried again does not ask.
    stamp_from(st, s.was);
    st.partial = false;
    return true;
}

// Put a copy of the previous version under the backup name, flushed, through a new file
// that takes the name only when complete. 0 done, -1 nothing could be made, -2 it failed.
int copy_to_backup(const Save& s) {
    int from = file_open_same(s.target.c_str(), s.was, false);
    if (from < 0)
        return -2;
    std::string made;
    int to = file_make_beside(s.backup, 0600, made);
    if (to < 0) {
        file_close(from);
        return -1;
    }
    (void)file_give_owner(to, s.was.uid, s.was.gid);
    bool ok = file_give_mode(to, s.was.mode & 0777);
    for (long n; ok && (n = file_get(from, read_blocks, sizeof read_blocks)) != 0;)
        ok = n > 0 && file_put(to, read_blocks, static_cast<std::size_t>(n));
    file_close(from);
    if (!file_finish(to))
        ok = false;
    if (ok && file_rename(made.c_str(), s.backup.c_str()))
        return 0;
    file_unlink(made.c_str());
    return -2;
}

// The previous version takes the backup name: a second name for the very file when the
// folder allows it, else a copy. A backup that cannot be made is given up (the save goes on).
void keep_backup(const Save& s) {
    std::string made;
    if (file_link_beside(s.target.c_str(), s.backup, made)) {
        if (file_rename(made.c_str(), s.backup.c_str()))
            return;
        file_unlink(made.c_str());
    }
    (void)copy_to_backup(s);
}

// Rewrite the file itself, which keeps its inode, links, owner and group: the backup copy
// first, then the text from the start, then the file cut to its new length.
int save_in_place(const Save& s) {
    if (s.backup != s.target) {
        int r = copy_to_backup(s);
        if (r == -1)
            return s.fail_open();
        if (r < 0)
            return s.fail_write();
    }
    int fd = file_open_same(s.target.c_str(), s.was, true);
    if (fd < 0)
        return s.fail_open();
    BlockWriter out(fd);
    int count = write_text(out, s.w->eob.next, &s.w->eob, 0, -1, -1);
    bool ok = out.flush() && file_cut(fd, out.written());
    if (!file_finish(fd))
        ok = false;
    return ok ? s.done(count) : s.fail_write();
}

} // namespace

int file_save(Window* window) {
    Save s{window, file_link_end(window->name), {}, {}};
    if (s.target.empty())
        return s.fail_open(); // a loop of links
    bool exists = file_info(s.target.c_str(), s.was);
    // Devices, FIFOs, sockets and folders are never replaced, and neither is a file the
    // user may not write.
    if (exists && (!s.was.regular || !file_may_write(s.target.c_str())))
        return s.fail_open();
    if (!may_overwrite(s))
        return -1;
    s.backup = backup_name(s.target.c_str());

    if (exists && s.was.nlink > 1)
        return save_in_place(s);
    std::string made;
    // A new file is made with the default permissions; one that replaces a file starts
    // unreadable to others and takes the old one's owner, group and bits before any text.
    int fd = file_make_beside(s.target, exists ? 0600 : 0666, made);
    if (fd < 0)
        return s.fail_open();
    if (exists) {
        if (!file_give_owner(fd, s.was.uid, s.was.gid)) {
            file_close(fd);
            file_unlink(made.c_str());
            return save_in_place(s);
        }
        if (!file_give_mode(fd, s.was.mode)) {
            file_close(fd);
            file_unlink(made.c_str());
            return s.fail_write();
        }
    }
    BlockWriter out(fd);
    int count = write_text(out, window->eob.next, &window->eob, 0, -1, -1);
    bool ok = out.flush();
    if (!file_finish(fd))
        ok = false;
    if (!ok) {
        file_unlink(made.c_str());
        return s.fail_write();
    }
    // A file named like its own backup cannot keep one.
    if (exists && s.backup != s.target)
        keep_backup(s);
    if (!file_rename(made.c_str(), s.target.c_str())) {
        file_unlink(made.c_str());
        return s.fail_write();
    }
    file_sync_folder(s.target);
    return s.done(count);
}

// ---- Emergency files -----------------------------------------------------------------
// Written when the editor must stop without the user (the terminal gone, a signal, the end
// of console input). They never write over anything: each candidate name is created
// exclusively, and a folder that cannot take the file gives way to the next one.

namespace {

// How many numbered names are tried in one folder before it counts as unable to take it.
constexpr int MAX_NUMBERED = 1000;

// Write the text to the new file `name`; EMERGENCY_EXISTS when the name is taken, 1 when
// written and on the disk, EMERGENCY_FAILED when this folder cannot take it.
int write_new(const Window* w, const std::string& name, unsigned mode) {
    int fd = emergency_create(name.c_str(), mode);
    if (fd < 0)
        return fd;
    BlockWriter out(fd);
    write_text(out, w->eob.next, &w->eob, 0, -1, -1);
    bool ok = out.flush();
    if (!file_finish(fd))
        ok = false;
    if (!ok) {
        file_unlink(name.c_str());
        return EMERGENCY_FAILED;
    }
    return 1;
}

// Try base, base.1, base.2, ...; true with `where` set when one of them was written.
bool write_numbered(const Window* w, const std::string& base, unsigned mode,
                    std::string& where) {
    for (int k = 0; k <= MAX_NUMBERED; k++) {
        std::string name = k == 0 ? base : base + "." + std::to_string(k);
        int r = write_new(w, name, mode);
        if (r == 1) {
            where = name;
            return true;
        }
        if (r == EMERGENCY_FAILED)
            return false;
    }
    return false;
}

} // namespace

bool file_rescue(const Window* window, std::string& where) {
    const std::string name = window->name;
    FileInfo info;
    const unsigned mode = file_info(window->name, info) ? info.mode & 0777 : 0600;
    // The last component of the name, for the folders other than the file's own.
    std::size_t slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty())
        last = "pliv";
    std::string bases[3];
    int n = 0;
    bases[n++] = name + ".save";
    if (bases[0] != last + ".save")
        bases[n++] = last + ".save";
    if (const char* home = home_folder())
        bases[n++] = std::string(home) + "/" + last + ".save";
    for (int i = 0; i < n; i++)
        if (write_numbered(window, bases[i], mode, where))
            return true;
    return false;
}
