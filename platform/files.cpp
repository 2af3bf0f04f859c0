// The file-system seam: status, links, exclusive creation, descriptor reads and writes,
// renames and flushes. The saving code above builds its safe replacement of a file from
// these steps; nothing here decides what a save does.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// The folder part of a name, with its slash ("" for a name in the working folder).
std::string folder_of(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A name beside `near` that nothing is likely to have: a dot, the start of near's last
// component, and a suffix that changes on every call. Short enough for any file system.
std::string unique_beside(const std::string& near) {
    static unsigned long counter = 0;
    std::string folder = folder_of(near);
    std::string base = near.substr(folder.size(), 64);
    unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                        static_cast<unsigned long>(std::time(nullptr)) ^ (++counter * 40503UL);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 8; i++, mix /= 36)
        tag += digits[mix % 36];
    std::string name;
    name.reserve(folder.size() + base.size() + tag.size() + 2);
    name.append(folder).append(1, '.').append(base).append(1, '~').append(tag);
    return name;
}

constexpr int tries = 100;

// A new file under exactly this name, for writing: O_EXCL refuses every existing name (a
// dangling link included) and O_NOFOLLOW a link as the last component even where O_EXCL
// would not be honoured.
int create_exclusive(const char* name, unsigned mode) {
    int fd;
    do
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool file_info(const char* name, FileInfo& info) {
    info = FileInfo{};
    struct stat st;
    if (::stat(name, &st) != 0)
        return false;
    fill(st, info);
    return true;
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
    // Not blocking on open: the name may have become a FIFO since it was looked at.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

int file_make_beside(const std::string& near, unsigned mode, std::string& made) {
    for (int i = 0; i < tries; i++) {
        std::string name = unique_beside(near);
        int fd = create_exclusive(name.c_str(), mode);
        if (fd >= 0) {
            made = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int file_open_same(const char* name, const FileInfo& expect, bool write) {
    int fd = ::open(name, (write ? O_WRONLY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

bool file_cut(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool file_finish(int fd) {
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

void file_close(int fd) { ::close(fd); }

bool file_rename(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool file_link_beside(const char* existing, const std::string& near, std::string& made) {
    for (int i = 0; i < tries; i++) {
        std::string name = unique_beside(near);
        // link() gives the name to a link itself, never to what it points to.
        if (::link(existing, name.c_str()) == 0) {
            made = name;
            return true;
        }
        if (errno != EEXIST && errno != EINTR)
            return false;
    }
    return false;
}

void file_unlink(const char* name) { ::unlink(name); }

void file_sync_folder(const std::string& name) {
    const std::string folder = folder_of(name);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int emergency_create(const char* name, unsigned mode) {
    int fd = create_exclusive(name, 0600);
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

const char* home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}
