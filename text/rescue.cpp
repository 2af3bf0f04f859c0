// Emergency files.
// Written when the editor must stop without the user (the terminal gone, a signal, the end
// of console input, a fatal signal). They never write over anything: each candidate name is
// created exclusively, and a folder that cannot take the file gives way to the next one.
// Nothing here allocates or takes a lock: a fatal signal's handler writes them too.
// The files are written through the same large blocks as every other write.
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
