// The file-system seam: status, links, exclusive creation, descriptor reads and writes,
// renames and flushes. The saving code above builds its safe replacement of a file from
// these steps; nothing here decides what a save does. Names in a save's folder are reached
// relative to the folder held open; the hidden files a save makes are locked while they are
// written, so that only leftovers of killed saves are ever cleared away.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"

namespace {

void fill(const struct stat& st, FileInfo& info) {
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.folder = S_ISDIR(st.st_mode);
    info.dev = static_cast<unsigned long long>(st.st_dev);
    info.ino = static_cast<unsigned long long>(st.st_ino);
    info.size = static_cast<long long>(st.st_size);
    info.mtime_s = static_cast<long long>(st.st_mtim.tv_sec);
    info.mtime_ns = static_cast<long long>(st.st_mtim.tv_nsec);
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.uid = static_cast<unsigned>(st.st_uid);
    info.gid = static_cast<unsigned>(st.st_gid);
    info.nlink = static_cast<unsigned long>(st.st_nlink);
}

// `info` from a stat call that returned `rc`; false (info.exists false) when it failed.
bool taken(int rc, const struct stat& st, FileInfo& info) {
    info = FileInfo{};
    if (rc != 0)
        return false;
    fill(st, info);
    return true;
}

// The folder part of a name, with its slash ("" for a name in the working folder).
std::string folder_of(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The name part of what unique_beside makes: a dot, the start of near's last component (at
// most 64 bytes, cut on a character boundary) and "~".
std::string made_prefix(const std::string& near) {
    const std::string last = near.substr(folder_of(near).size());
    std::string base = last.substr(0, name_cut(last.data(), last.size(), 64));
    std::string prefix;
    prefix.reserve(base.size() + 2);
    prefix.append(1, '.').append(base).append(1, '~');
    return prefix;
}

const char tag_letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TAG_LENGTH = 8;

// A name in the folder of `near` that nothing is likely to have: made_prefix and a tag that
// changes on every call. Short enough for any file system; relative to that folder.
std::string unique_beside(const std::string& near) {
    static unsigned long counter = 0;
    unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                        static_cast<unsigned long>(std::time(nullptr)) ^ (++counter * 40503UL);
    std::string name = made_prefix(near);
    for (std::size_t i = 0; i < TAG_LENGTH; i++, mix /= 36)
        name += tag_letters[mix % 36];
    return name;
}

// Whether `leaf` is a name unique_beside could have made for `near`.
bool is_made_beside(const char* leaf, const std::string& near) {
    const std::string prefix = made_prefix(near);
    const std::size_t n = std::strlen(leaf);
    if (n != prefix.size() + TAG_LENGTH || std::strncmp(leaf, prefix.data(), prefix.size()) != 0)
        return false;
    for (const char* p = leaf + prefix.size(); *p; p++)
        if (!std::strchr(tag_letters, *p))
            return false;
    return true;
}

// Lock the whole file without waiting (a write lock while it is written, a read lock to
// learn that nobody writes it); false when another process holds a lock that conflicts.
bool lock(int fd, short type) {
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &l) == 0;
}

constexpr int tries = 100;

// A new file under exactly this name in `dir`: O_EXCL refuses every existing name (a
// dangling link included) and O_NOFOLLOW a link as the last component even where O_EXCL
// would not be honoured.
int create_exclusive(int dir, const char* name, int access, unsigned mode) {
    int fd;
    do
        fd = ::openat(dir, name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool file_info(const char* name, FileInfo& info) {
    struct stat st;
    return taken(::stat(name, &st), st, info);
}

bool file_name_taken(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0;
}

std::string file_link_end(const char* name) {
    std::string at = name;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) >= to.size())
            return std::string(); // changed while being read
        to.resize(static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : folder_of(at) + to;
    }
    return std::string();
}

bool file_may_write(const char* name) { return ::access(name, W_OK) == 0; }

std::FILE* file_open_text(const char* name, FileInfo& info, bool& missing) {
    info = FileInfo{};
    missing = false;
    struct stat st;
    if (::stat(name, &st) != 0) {
        missing = errno == ENOENT;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode))
        return nullptr;
    // Not blocking on open: the name may have become a FIFO since it was looked at; and a
    // terminal put there never becomes the controlling one.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return nullptr;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "r");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    fill(st, info);
    return f;
}

std::string name_leaf(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

int folder_open(const std::string& name) {
    const std::string folder = folder_of(name);
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
#ifdef O_PATH
    // A folder one may write and enter but not list: names in it are still reached (its
    // leftovers are not cleared, and it is not flushed).
    if (fd < 0 && errno == EACCES)
        fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

bool folder_is_temporary(int dir) {
    struct stat here;
    if (::fstat(dir, &here) != 0)
        return false;
    const char* tmpdir = std::getenv("TMPDIR");
    for (const char* t : {tmpdir, "/tmp", "/var/tmp"}) {
        struct stat st;
        if (t && *t && ::stat(t, &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino)
            return true;
    }
    return false;
}

void folder_close(int dir) {
    if (dir >= 0)
        ::close(dir);
}

void folder_sync(int dir) { ::fsync(dir); }

bool file_info_at(int dir, const std::string& leaf, FileInfo& info) {
    struct stat st;
    return taken(::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW), st, info);
}

bool file_info_fd(int fd, FileInfo& info) {
    struct stat st;
    return taken(::fstat(fd, &st), st, info);
}

int file_make_at(int dir, const std::string& near, unsigned mode, std::string& made) {
    for (int i = 0; i < tries; i++) {
        std::string leaf = unique_beside(near);
        int fd = create_exclusive(dir, leaf.c_str(), O_RDWR, mode);
        if (fd >= 0) {
            if (!lock(fd, F_WRLCK)) {
                ::close(fd);
                ::unlinkat(dir, leaf.c_str(), 0);
                return -1;
            }
            made = leaf;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int file_open_same_at(int dir, const std::string& leaf, const FileInfo& expect, bool write) {
    int fd = ::openat(dir, leaf.c_str(),
                      (write ? O_WRONLY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_dev) != expect.dev ||
        static_cast<unsigned long long>(st.st_ino) != expect.ino) {
        ::close(fd);
        return -1;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

bool file_give_owner(int fd, unsigned uid, unsigned gid) {
    return ::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0;
}

bool file_give_mode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
}

bool file_put(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, s, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        s += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

long file_get(int fd, char* buf, std::size_t n) {
    for (;;) {
        ssize_t k = ::read(fd, buf, n);
        if (k < 0 && errno == EINTR)
            continue;
        return static_cast<long>(k);
    }
}

bool file_rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

bool file_cut(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool file_size_allowed(long long size) {
    struct rlimit lim;
    return ::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
           static_cast<unsigned long long>(size) <= static_cast<unsigned long long>(lim.rlim_cur);
}

bool file_reserve(int fd, long long size, long long now) {
    // A size limit refuses writes past it even over bytes the file already has, so the
    // rewrite and putting the old text back both need it to allow the larger size.
    if (!file_size_allowed(size) || !file_size_allowed(now))
        return false;
    if (size <= 0)
        return true;
    int r;
    do
        r = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (r == EINTR);
    if (r == 0 || r == EINVAL || r == EOPNOTSUPP || r == ENOSYS)
        return true; // reserved, or the file system cannot reserve: the writes will tell
    // A reservation that failed half-way may have made the file longer: the old length again
    // (were that refused, the old text would still be whole, before the added bytes).
    struct stat st;
    [[maybe_unused]] bool cut = ::fstat(fd, &st) == 0 && st.st_size != static_cast<off_t>(now) &&
                                ::ftruncate(fd, static_cast<off_t>(now)) == 0;
    return false;
}

bool file_flush(int fd) { return ::fsync(fd) == 0; }

bool file_finish(int fd) {
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

void file_close(int fd) { ::close(fd); }

bool file_rename_at(int dir, const std::string& from, const std::string& to) {
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

bool file_link_at(int dir, const std::string& existing, const std::string& near,
                  std::string& made) {
    for (int i = 0; i < tries; i++) {
        std::string leaf = unique_beside(near);
        // linkat without AT_SYMLINK_FOLLOW gives the name to a link itself, never to what
        // it points to.
        if (::linkat(dir, existing.c_str(), dir, leaf.c_str(), 0) == 0) {
            made = leaf;
            return true;
        }
        if (errno != EEXIST && errno != EINTR)
            return false;
    }
    return false;
}

void file_unlink_at(int dir, const std::string& leaf) { ::unlinkat(dir, leaf.c_str(), 0); }

void file_unlink(const char* name) { ::unlink(name); }

void file_clear_leftovers(int dir, const std::string& near) {
    int fd = ::dup(dir);
    if (fd < 0)
        return;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    ::rewinddir(folder);
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(folder))
        if (is_made_beside(e->d_name, near))
            found.push_back(e->d_name);
    ::closedir(folder);
    for (const std::string& leaf : found) {
        // Not blocking, not following: only a plain file is opened, and only to lock it.
        int f = ::openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (f < 0)
            continue;
        struct stat mine, named;
        // A file another editor is writing is locked; the name must still be the file
        // looked at when it goes.
        if (::fstat(f, &mine) == 0 && S_ISREG(mine.st_mode) && lock(f, F_RDLCK) &&
            ::fstatat(dir, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
            ::unlinkat(dir, leaf.c_str(), 0);
        ::close(f);
    }
}

int emergency_create(const char* name, unsigned mode) {
    int fd = create_exclusive(AT_FDCWD, name, O_WRONLY, 0600);
    if (fd < 0)
        return errno == EEXIST ? EMERGENCY_EXISTS : EMERGENCY_FAILED;
    // The bits asked for exactly, whatever the file mask.
    if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
        ::close(fd);
        ::unlink(name);
        return EMERGENCY_FAILED;
    }
    return fd;
}

std::size_t name_cut(const char* s, std::size_t n, std::size_t max) {
    if (n <= max)
        return n;
    // Back from the cut over at most three continuation bytes to where their character
    // begins; the cut moves there only when those bytes are a whole character that it splits.
    std::size_t start = max;
    while (start > 0 && max - start < 3 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80)
        start--;
    if (start == max)
        return max;
    const unsigned char lead = static_cast<unsigned char>(s[start]);
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || start + length <= max || start + length > n)
        return max;
    for (std::size_t i = start + 1; i < start + length; i++)
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80)
            return max;
    return start;
}

const char* home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}
