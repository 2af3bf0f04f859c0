// The editor run in the benchmark's own process on keys given at once: the in-process
// benchmarks time a stretch of keys with it.
#pragma once

#include <string>

#include "control/main.h"
#include "platform/platform.h"

namespace bench {

struct Stopped {};

// Run the editor on `file` at 24 x 80, its output dropped: the `setup` keys, then the
// `measured` ones. `at_start()` is called just before the first measured key is read and
// `at_end()` when every key is used; the run then stops as a kill would (a journal stays).
template <class Start, class End>
void run_keys(const std::string& file, const std::string& setup, const std::string& measured,
              Start at_start, End at_end) {
    out_set_sink([](std::string_view) {});
    const std::string keys = setup + measured;
    std::size_t pos = 0;
    in_set_source([&]() -> int {
        if (pos == setup.size())
            at_start();
        if (pos < keys.size())
            return static_cast<unsigned char>(keys[pos++]);
        at_end();
        throw Stopped{};
    });
    platform_set_exit_hook([](int) { throw Stopped{}; });
    std::string a0 = "pliv", a1 = "-p24", a2 = "-w80", a3 = file;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    try {
        pliv_main(4, argv);
    } catch (const Stopped&) {
    }
}

} // namespace bench
