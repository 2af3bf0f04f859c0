// What the editor asks the file system about a file besides reading and writing it: its
// permission bits and whether a name is a folder.
#include <sys/stat.h>

#include "platform/platform.h"

bool file_copy_mode(const char* from, const char* to) {
    struct stat st;
    if (::stat(from, &st) != 0)
        return false;
    return ::chmod(to, st.st_mode & 07777) == 0;
}

bool file_is_folder(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}
