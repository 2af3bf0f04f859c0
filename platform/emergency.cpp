// Emergency files: made only where nothing has the name yet, written with plain system
// calls, brought to the disk before they count as written.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

int emergency_create(const char* name, int mode) {
    const mode_t bits = static_cast<mode_t>(mode) & 0777;
    // O_EXCL refuses every existing name, a dangling link included; O_NOFOLLOW refuses a
    // link as the last component even where O_EXCL would not be honoured.
    int fd;
    do
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? EMERGENCY_EXISTS : EMERGENCY_FAILED;
    // The bits as asked, whatever the umask took away from them.
    if (::fchmod(fd, bits) != 0) {
        emergency_remove(fd, name);
        return EMERGENCY_FAILED;
    }
    return fd;
}

bool emergency_put(int handle, const char* bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(handle, bytes, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool emergency_close(int handle) {
    bool synced = ::fsync(handle) == 0;
    bool closed = ::close(handle) == 0;
    return synced && closed;
}

void emergency_remove(int handle, const char* name) {
    if (handle >= 0)
        ::close(handle);
    ::unlink(name);
}

int file_mode_bits(const char* name) {
    struct stat st;
    if (::stat(name, &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

const char* home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}
