// Writing runs of Lines, and saving a window's text over its file with the previous version
// kept under the backup name. Writing goes through large blocks.
// A save never writes into the file it replaces unless it must keep that file's identity
// (hard links, an owner it could not give a new file): the text goes to a new file beside
// it, made exclusively, flushed to the disk, and only then takes the file's name, after the
// previous version has taken the backup name. Rewritten in place, the file first has its
// previous version copied to the backup and the room for the new text reserved, and gets
// the previous version back when the rewrite fails: at every moment the old text is whole
// under the file's name or its backup name. WRITE over an existing plain file takes the same
// road without keeping a backup.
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
