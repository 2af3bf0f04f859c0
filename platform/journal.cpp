// The system calls under the change journal: its folder, its files, and what tells whether
// the process that wrote one is still running. Nothing here follows a link or makes a file
// another user could read.
#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {

std::string reason(int e) { return std::strerror(e); }

} // namespace

// Only the exact value "off" turns journals off; unset, empty or "OFF" leaves them on.
bool journal_wanted() {
    const char* v = std::getenv("PLIV_JOURNAL");
    return !(v && std::strcmp(v, "off") == 0);
}

std::string journal_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over, since the folder would then change with the
    // working folder.
    if (state && state[0] == '/')
        return std::string(state) + "/pliv";
    const char* home = home_folder();
    if (!home)
        return "";
    return std::string(home) + "/.local/state/pliv";
}

// Returns the reason for failure, "" meaning the folder is ready for use.
std::string journal_folder_make(const std::string& folder) {
    if (folder.empty())
        return "no home folder";
    // Every missing folder above it is made as mkdir -p makes it; the last one 0700.
    for (std::size_t at = 1; at != std::string::npos;) {
        // For "/h/.local/state/pliv" the parts are "/h", "/h/.local", "/h/.local/state" and, once
        // find gives npos, the whole name, which ends the loop.
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), at == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST)
            return reason(errno);
    }
    struct stat st {};
    // mkdir accepts any existing name, so what stands there is checked now. lstat makes a link in
    // the last place fail as no folder.
    if (::lstat(folder.c_str(), &st) != 0)
        return reason(errno);
    if (!S_ISDIR(st.st_mode))
        return "its folder is no folder";
    // 022 is the write bits of group and others: an existing folder of mode 0755 passes, one of
    // 0775 is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        return "its folder belongs to another user or is open to others";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return reason(errno);
    return "";
}

int journal_create(const std::string& path, std::string& why) {
    // O_EXCL refuses an existing name, so no other journal is overwritten. With O_APPEND each
    // write goes to the current end, so after journal_cut writing goes on at the new length and
    // leaves no hole.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd < 0) {
        why = reason(errno);
        return -1;
    }
    ::fchmod(fd, 0600);
    return fd;
}

// Short writes are continued until all n bytes are out. On false, some of them may already be in
// the file.
bool journal_put(int fd, const char* s, std::size_t n, std::string& why) {
    while (n > 0) {
        ssize_t k = ::write(fd, s, n);
        if (k < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, or the loop could spin for ever; errno says
        // nothing then, hence the fixed text.
        if (k <= 0) {
            why = k < 0 ? reason(errno) : "nothing written";
            return false;
        }
        s += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool journal_sync(int fd) { return ::fdatasync(fd) == 0; }

bool journal_cut(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

void journal_close(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Gives bare names without the folder, sorted because readdir promises no order. A folder that
// cannot be opened looks the same as one without matches.
std::vector<std::string> journal_names(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.compare(0, prefix.size(), prefix) == 0)
            names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool journal_read(const std::string& path, std::string& data, std::string& why) {
    // O_NONBLOCK: a FIFO put in a journal's place must not hold the open up.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : reason(errno);
        return false;
    }
    struct stat st {};
    // Asked of the descriptor, not the name, so the answer holds for the very file read below even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is no plain file";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        why = "it belongs to another user";
        return false;
    }
    data.clear();
    char buf[65536];
    for (;;) {
        ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            why = reason(errno);
            ::close(fd);
            // data may hold the part read so far; it is complete only when true is returned.
            return false;
        }
        if (k == 0)
            break;
        data.append(buf, static_cast<std::size_t>(k));
    }
    ::close(fd);
    return true;
}

void journal_remove(const std::string& path) { ::unlink(path.c_str()); }

long process_id() { return static_cast<long>(::getpid()); }

// Process numbers are reused, so a number names one process only together with its start time,
// counted in clock ticks since boot. 0 means it could not be learned.
long long process_start(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may hold anything: count from the last ")".
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(close + 1));
    std::string field;
    // Fields 3 onwards follow; the start time is field 22.
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            return std::atoll(field.c_str());
    return 0;
}

std::string host_name() {
    // gethostname may leave a cut name without its end; the last byte, zeroed and not offered to
    // it, supplies one.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

std::string boot_id() {
    std::ifstream f("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(f, id);
    return id;
}

bool process_alive(long pid) {
    // To kill, 0 and negative numbers mean process groups or every process, not a single one.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks; EPERM still proves that the process exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that has ended but is not yet reaped (a zombie) still takes a signal: it
    // edits nothing any more, so its journal is an ended run's.
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    // In "42 (vi) Z 1" the ")" is at 6 and the state at 8. Without a readable state the process
    // counts as alive.
    if (close == std::string::npos || close + 2 >= all.size())
        return true;
    const char state = all[close + 2];
    return state != 'Z' && state != 'X';
}

// Only the folder is resolved, so a link as the last component keeps its own name: "../x" in
// /home/u becomes "/home/x".
std::string absolute_name(const char* name) {
    std::string n = name;
    const std::size_t slash = n.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : n.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? n : n.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) {
        // With a folder that cannot be resolved, the name is made absolute by text alone, and any
        // ".." or link stays in it.
        if (!n.empty() && n[0] == '/')
            return n;
        char* cwd = ::getcwd(nullptr, 0);
        std::string out = cwd ? std::string(cwd) + "/" + n : n;
        std::free(cwd);
        return out;
    }
    std::string out = real;
    std::free(real);
    return out == "/" ? "/" + leaf : out + "/" + leaf;
}
