// Runs one key-script case folder:
//   args    the editor's arguments, separated by blanks (file names relative to the folder
//           the case runs in)
//   in/     the files the run starts with
//   keys    the key script (see support/keyscript.h)
//   out/    every file expected after the run, and no others
//   status  the exit status expected (0 when absent)
//   screen  the screen rows expected at each <SCREEN> mark of the keys (or after the run),
//           each screen after the first under a line "<SCREEN>", each optionally opened by
//           a line "<CURSOR row column>" (support/e2e.h, screen_differences)
//   bytes   every byte expected, in the notation of show_bytes (line breaks in the file are
//           only layout)
//   locale  "UTF-8": the run takes place in the C.UTF-8 locale (else in the C locale)
// The screen oracle checks every key as well. Exit status 0 passes, 1 fails.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = slurp(e.path());
    return files;
}

int fail(const std::string& name, const std::string& why) {
    std::cerr << "case " << name << " FAILED: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: case_runner CASE-FOLDER\n";
        return 2;
    }
    fs::path dir = fs::absolute(argv[1]);
    std::string name = dir.filename().string();

    std::vector<std::string> args;
    {
        std::istringstream in(slurp(dir / "args"));
        std::string a;
        while (in >> a)
            args.push_back(a);
    }
    KeyScript ks;
    try {
        ks = parse_keys(slurp(dir / "keys"));
    } catch (const KeyScriptError& e) {
        return fail(name, e.what());
    }
    int want_status = 0;
    if (fs::exists(dir / "status"))
        want_status = std::atoi(slurp(dir / "status").c_str());

    std::optional<Utf8Locale> utf8;
    if (fs::exists(dir / "locale") && slurp(dir / "locale").find("UTF-8") != std::string::npos)
        utf8.emplace();
    TempDir work;
    if (fs::exists(dir / "in"))
        fs::copy(dir / "in", work.path(), fs::copy_options::recursive);
    fs::path here = fs::current_path();
    fs::current_path(work.path());
    ScriptRun run = run_keys(args, ks);
    fs::current_path(here);

    std::ostringstream why;
    if (!run.oracle.empty())
        why << "screen rule broken " << run.oracle << "\n";
    if (run.status != want_status)
        why << "exit status " << run.status << ", expected " << want_status << "\n";
    if (run.ran_out && want_status != 2)
        why << "the keys ran out: the editor asked for more\n";
    if (run.keys_left)
        why << "the editor ended before reading every key\n";

    auto want_files = tree(dir / "out");
    auto got_files = tree(work.path());
    for (const auto& [f, content] : want_files) {
        auto it = got_files.find(f);
        if (it == got_files.end())
            why << "file " << f << " missing\n";
        else if (it->second != content)
            why << "file " << f << ":\n  expected " << show_bytes(content) << "\n  actual   "
                << show_bytes(it->second) << "\n";
    }
    for (const auto& [f, content] : got_files)
        if (!want_files.count(f))
            why << "unexpected file " << f << ": " << show_bytes(content) << "\n";

    if (fs::exists(dir / "screen")) {
        why << screen_differences(run, slurp(dir / "screen"));
    }
    if (fs::exists(dir / "bytes")) {
        std::string want;
        for (char c : slurp(dir / "bytes"))
            if (c != '\n')
                want += c;
        std::string got = show_bytes(run.output);
        if (want != got)
            why << "bytes:\n  expected " << want << "\n  actual   " << got << "\n";
    }
    if (!why.str().empty())
        return fail(name, '\n' + why.str());
    std::cout << "case " << name << " passed (" << run.checks << " screens checked)\n";
    return 0;
}
