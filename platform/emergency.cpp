// Emergency files: made only where nothing has the name yet, with the permission bits asked
// for whatever the file mask.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

int emergency_create(const char* name, unsigned mode) {
    // O_EXCL refuses every existing name, a dangling link included; O_NOFOLLOW refuses a
    // link as the last component even where O_EXCL would not be honoured.
    int fd;
    do
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? EMERGENCY_EXISTS : EMERGENCY_FAILED;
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
