// The heap seam: every block the editor keeps is allocated and released here, so tests can
// make any single allocation fail and can see that every block was given back.
#include <cstdlib>
#include <sys/stat.h>

#include "platform/platform.h"

namespace {
long calls = 0;
long live = 0;
long fail_at = 0; // absolute call number that fails, 0 = none
} // namespace

void* mem_alloc(std::size_t n) {
    calls++;
    if (fail_at != 0 && calls == fail_at) {
        fail_at = 0;
        return nullptr;
    }
    void* p = std::malloc(n ? n : 1);
    if (p)
        live++;
    return p;
}

void mem_free(void* p) {
    if (!p)
        return;
    live--;
    std::free(p);
}

void mem_fail_nth(long k) { fail_at = k > 0 ? calls + k : 0; }
long mem_calls() { return calls; }
long mem_live() { return live; }

void platform_heap_clear() {
    calls = 0;
    fail_at = 0;
    // `live` is kept: blocks still held by a finished test are that test's leak to report.
}

bool file_copy_mode(const char* from, const char* to) {
    struct stat st;
    if (::stat(from, &st) != 0)
        return false;
    return ::chmod(to, st.st_mode & 07777) == 0;
}
