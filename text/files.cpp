// Reading files into line lists, writing runs of Lines, and saving a window's text over its
// file with the previous version kept under the backup name.
// Reading goes in pieces of at most read_buffer_size - 1 characters, each up to and including
// a line end, so a longer line is split and a NUL ends the piece's text; both are part of the
// file format. Both directions use buffered stdio and touch each byte once.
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

// The longest prefix of a file name the backup name is made from.
constexpr std::size_t backup_prefix = 156;

void show(const std::string& message) {
    ctl_message(message.c_str());
}

} // namespace

int file_load(const char* name, Line* before) {
    std::FILE* f = std::fopen(name, "r");
    if (!f)
        return LOAD_OPEN;
    std::setvbuf(f, nullptr, _IOFBF, stream_buffer_size);
    char buf[read_buffer_size];
    int code = LOAD_DONE;
    while (std::fgets(buf, read_buffer_size, f)) {
        // The Line ends at the line end or at a NUL, whichever comes first.
        int len = static_cast<int>(std::strcspn(buf, "\n"));
        if (line_insert(before, buf, len) == before) {
            code = LOAD_MEMORY;
            break;
        }
    }
    if (code == LOAD_DONE && !std::feof(f))
        code = LOAD_READ;
    std::fclose(f);
    return code;
}

int file_write(const char* name, Line* line, Line* end, int startidx, int endidx, int nlines) {
    std::FILE* f = std::fopen(name, "w");
    if (!f) {
        show(std::string("Error opening output file ") + name);
        return -1;
    }
    std::setvbuf(f, nullptr, _IOFBF, stream_buffer_size);
    int count = 0;
    int idx = startidx;
    int left = nlines; // Lines still to write whole; -1 never runs out
    bool failed = false;
    bool used_up = false;
    if (line != end) {
        for (;;) {
            if (left == 0) {
                used_up = true;
                break;
            }
            if (std::fputs(line->text + idx, f) == EOF || std::fputc('\n', f) == EOF)
                failed = true;
            idx = 0;
            count++;
            if (left > 0)
                left--;
            line = line->next;
            if (line == end || failed)
                break;
        }
    }
    if (used_up && line != end && !failed) {
        int stop = endidx < 0 ? line_length(line) : endidx;
        if (stop - idx >= 1) {
            std::size_t n = static_cast<std::size_t>(stop - idx);
            if (std::fwrite(line->text + idx, 1, n, f) != n || std::fputc('\n', f) == EOF)
                failed = true;
            count++;
        }
    }
    if (std::ferror(f))
        failed = true;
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
    std::size_t n = 0;
    while (n < backup_prefix && name[n])
        n++;
    std::string b(name, n);
    std::size_t dir = b.find_last_of(":/\\");
    std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && (dir == std::string::npos || dot > dir))
        b.erase(dot);
    b += ".Bu";
    return b;
}

int file_save(Window* window) {
    std::string backup = backup_name(window->name);
    std::remove(backup.c_str());
    bool renamed = std::rename(window->name, backup.c_str()) == 0;
    int result = file_write(window->name, window->eob.next, &window->eob, 0, -1, -1);
    // The new file was created with the default permissions; give it those of the
    // version it replaces, so saving never widens or narrows who may read or run it.
    if (renamed)
        file_copy_mode(backup.c_str(), window->name);
    return result;
}
