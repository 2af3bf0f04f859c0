// The emergency copy of a window's text, written when the editor must stop without the user
// (the terminal gone, a signal, the end of console input). It never writes over anything:
// each candidate name is created exclusively, and a folder that cannot take the file gives
// way to the next one.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

namespace {

// How many numbered names are tried in one folder before it counts as unable to take it.
constexpr int MAX_NUMBERED = 1000;

// Write the text to the new file `name`; EMERGENCY_EXISTS when the name is taken, 1 when
// written and on the disk, EMERGENCY_FAILED when this folder cannot take it.
int write_new(const Window* w, const std::string& name, unsigned mode) {
    int fd = emergency_create(name.c_str(), mode);
    if (fd < 0)
        return fd;
    bool ok = true;
    for (const Line* l = w->eob.next; ok && l != &w->eob; l = l->next)
        ok = file_put(fd, l->text, std::strlen(l->text)) && file_put(fd, "\n", 1);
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
