// Randomised editing sessions. Each session opens one to three generated files (tabs,
// control characters, 8-bit bytes, lines wider than the screen, some beyond 400 columns) on a
// screen of random size and options, plays a few hundred keys weighted toward what breaks
// incremental updates (the keypad's moves, PAGE and CHAR among them, FILL and SUBS, COMND
// setting another tab width), and checks after every key that the screen obeys the screen rule (support/oracle.h). After
// every command it also checks each window's text and the scratch buffers against a model: the
// text as one string with a line end after every line, changed by each editing command
// at the cursor and select anchor the editor's records give before the command. UNDO and
// REDO must give back the text, cursor and anchor from before or after the step they take. At the end
// EXIT saves every file, and the files and their backups must hold the model's text and the
// original text. In some sessions a few commands have one of their allocations fail: the
// screen rule must hold all the same, with no internal error, and the model then takes the
// text the editor kept. In sessions where -p or -w is left out the terminal changes its size
// now and then (between commands, and between the keys of prompts, questions and key
// definitions, sometimes several times before one key): the screen drawn for the new size is
// checked too. Those sessions are no classic run, so the window follows its cursor sideways
// (auto-shift): after every command the cursor must stand in the columns shown.
//
// Environment:
//   PLIV_RANDOM_SESSIONS  sessions in all (default 2000), split among the shards
//   PLIV_RANDOM_UTF8_SESSIONS  sessions in a UTF-8 locale (default a quarter of the above)
//   PLIV_RANDOM_KEYS      commands per session (default 300)
//   PLIV_RANDOM_SEED      seed of the first session (default 1); session i uses seed + i
//   PLIV_RANDOM_SHARD     "k/n": run only the sessions i with i % n == k - 1 (set by CTest)
//   PLIV_RANDOM_FAILURES  stop a shard after this many failing sessions (default 3)
//   PLIV_RANDOM_SHRINK    0: report failures without shrinking them (default 1)
//   PLIV_RANDOM_SAVE      folder that each failure is written to as a case folder (args, in/,
//                         keys; default random-failures in the working folder)
// One session again:  PLIV_RANDOM_SEED=<seed> PLIV_RANDOM_SESSIONS=1 build/tests/test_random
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "edit/edit.h"
#include "platform/platform.h"
#include "support/e2e.h"
#include "text/text.h"
#include "window/record.h"
#include "window/window.h"

namespace {

long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// ---- Commands ---------------------------------------------------------------------------

enum class Op {
    Type, Spcin, Newl, Openl, Delch, Delc, Delw, Dell, Delel, Delln, Undc, Undw, Undl, Selct,
    Cut, Apend, Paste, Rplce, Chgcs, Subst, Undo, Redo, Other, Exit,
    Resync // not modelled: the model takes the editor's texts and buffers afterwards
};

struct Action {
    Op op = Op::Other;
    std::string script; // the keys, in key-script notation
    std::string text;   // Type: the characters; Subst: the old string
    std::string repl;   // Subst: the new string
    bool all = false;   // Subst: every window
    int code = 0;       // Spcin: the code answered
    int fail = 0;       // > 0: the fail-th allocation made by this command fails
    bool one_step = false; // Resync: whatever it changes is one step of the history
};

// UTF-8 sessions: the length of the valid multibyte sequence at `p` (as the C library reads
// it in a UTF-8 locale), 0 when none starts there.
int u8_sequence(const char* p, std::size_t n, wchar_t* wc = nullptr) {
    if (n == 0 || static_cast<unsigned char>(*p) < 0x80)
        return 0;
    std::mbstate_t st{};
    wchar_t w = 0;
    const std::size_t k = std::mbrtowc(&w, p, n, &st);
    if (k == 0 || k > 4)
        return 0;
    if (wc)
        *wc = w;
    return static_cast<int>(k);
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A UTF-8 character written as itself is one key (in a UTF-8 session).
        if (const int k = Utf8Locale::active() ? u8_sequence(s.data() + i, s.size() - i) : 0) {
            out.append(s, i, static_cast<std::size_t>(k));
            i += static_cast<std::size_t>(k) - 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ---- The model --------------------------------------------------------------------------

// A window's text as one string, every line followed by "\n". Positions are offsets in it;
// the end-of-buffer line is the offset just past the end.
void canonical(std::string& t) {
    if (!t.empty() && t.back() != '\n')
        t += '\n';
}

struct WinState {
    std::string name;
    std::string text;
    long cursor = 0; // offset of the cursor
    long anchor = -1; // offset of the select anchor, -1 without a select range
    bool backward = false;
    bool valid = true;
    std::vector<const Line*> lines; // the blocks: a command that replaced one made a step
};

struct Snapshot {
    std::vector<WinState> wins; // ring order from the current window
    std::map<std::string, std::string> buffers;
};

std::string list_text(const Line* sentinel) {
    std::string t;
    for (const Line* l = sentinel->next; l != sentinel; l = l->next) {
        if (l != sentinel->next)
            t += '\n';
        t += line_text(l);
    }
    return t;
}

Snapshot snapshot() {
    Snapshot s;
    if (curwin) {
        const Window* w = curwin;
        do {
            WinState ws;
            ws.name = w->name;
            ws.backward = (w->flags & Window::backward) != 0;
            std::vector<long> starts;
            for (const Line* l = w->eob.next; l != &w->eob; l = l->next) {
                starts.push_back(static_cast<long>(ws.text.size()));
                if (l == w->cline)
                    ws.cursor = static_cast<long>(ws.text.size()) + w->cidx;
                ws.text += line_text(l);
                ws.text += '\n';
                ws.lines.push_back(l);
            }
            starts.push_back(static_cast<long>(ws.text.size())); // the end-of-buffer line
            if (w->cline == &w->eob)
                ws.cursor = static_cast<long>(ws.text.size());
            if (w->selidx >= 0) {
                long cl = 0;
                for (const Line* l = w->eob.next; l != w->cline && l != &w->eob; l = l->next)
                    cl++;
                long al = cl + w->seloff;
                if (al < 0 || al >= static_cast<long>(starts.size()))
                    ws.valid = false;
                else
                    ws.anchor = starts[static_cast<std::size_t>(al)] + w->selidx;
            }
            s.wins.push_back(ws);
            w = w->next;
        } while (w != curwin && s.wins.size() < 10);
    }
    s.buffers["char"] = list_text(&char_buffer);
    s.buffers["word"] = list_text(&word_buffer);
    s.buffers["line"] = list_text(&line_buffer);
    s.buffers["paste"] = list_text(&paste_buffer);
    s.buffers["replace"] = list_text(&replace_buffer);
    return s;
}

// Offset of the start of the line holding offset o.
long line_start(const std::string& t, long o) {
    if (o == 0)
        return 0;
    std::size_t nl = t.rfind('\n', static_cast<std::size_t>(o - 1));
    return nl == std::string::npos ? 0 : static_cast<long>(nl) + 1;
}

bool blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// UTF-8 sessions: where the character at offset o ends, and where the one before o starts. A
// character is a printable sequence with the zero-width marks after it, or one byte.
bool utf8_session = false;

long u8_next(const std::string& t, long o) {
    const char* p = t.data() + o;
    const std::size_t n = t.size() - static_cast<std::size_t>(o);
    wchar_t wc = 0;
    int k = u8_sequence(p, n, &wc);
    if (k == 0) {
        if (static_cast<unsigned char>(*p) >= 0x80 || *p < 0x20 || *p == 0x7f)
            return o + 1;
        if (*p == ' ')
            return o + 1;
        k = 1; // a printable ASCII letter can carry marks
    } else if ((wc >= 0x80 && wc < 0xa0) || ::wcwidth(wc) < 1) {
        return o + k;
    }
    for (;;) {
        wchar_t mark = 0;
        const int m = u8_sequence(p + k, n - static_cast<std::size_t>(k), &mark);
        if (m == 0 || ::wcwidth(mark) != 0 || (mark >= 0x80 && mark < 0xa0) || k + m > 32)
            return o + k;
        k += m;
    }
}

long u8_prev(const std::string& t, long o) {
    long s = o - 1;
    while (s > 0 && static_cast<unsigned char>(t[static_cast<std::size_t>(s)]) >= 0x80)
        s--;
    for (;;) {
        const long e = u8_next(t, s);
        if (e >= o)
            return s;
        s = e;
    }
}

// Where a cursor at o goes when a command ends the character being typed there: past the
// character holding byte o, or o itself when a character starts there.
long u8_past(const std::string& t, long o) { return o == 0 ? 0 : u8_next(t, u8_prev(t, o)); }

// The lead byte of the character still being typed before the cursor at o (UTF-8 sessions).
long u8_lead_before(const std::string& t, long o) {
    long j = o - 1;
    while (j > 0 && j > o - 4 && (static_cast<unsigned char>(t[static_cast<std::size_t>(j)]) & 0xc0) == 0x80)
        j--;
    return j;
}

// Whether `t` is valid UTF-8 throughout.
bool valid_utf8(const std::string& t) {
    for (std::size_t i = 0; i < t.size(); i++) {
        if (static_cast<unsigned char>(t[i]) < 0x80)
            continue;
        const int k = u8_sequence(t.data() + i, t.size() - i);
        if (k == 0)
            return false;
        i += static_cast<std::size_t>(k) - 1;
    }
    return true;
}

struct Model {
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> buffers{
        {"char", ""}, {"word", ""}, {"line", ""}, {"paste", ""}, {"replace", ""}};
    // UTF-8 sessions: the offset of the lead byte of a character still being typed in the
    // current window, -1 when none is. Until the next key the cursor stands right after its
    // bytes, where the next one goes, even where they join the bytes after them.
    long typing = -1;

    // Before the command `a` in the window `b`: every command but a typed byte ends the
    // character being typed, and the cursor goes past the character its bytes joined into.
    // Anywhere else the cursor stands where a character starts. Returns "" or the fault.
    std::string end_typing(const Action& a, WinState& b) {
        const long past = u8_past(texts[b.name], b.cursor);
        if (past != b.cursor && typing < 0)
            return "the cursor stands inside a character, at offset " + std::to_string(b.cursor);
        if (a.op != Op::Type) {
            typing = -1;
            b.cursor = past;
        }
        return "";
    }

    // Move text [a, b) of `t` into buffer `buf` (emptied first unless appending).
    void cut(std::string& t, long a, long b, const char* buf, bool append = false) {
        if (!append)
            buffers[buf].clear();
        buffers[buf] += t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        t.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        canonical(t);
    }
    static void insert(std::string& t, long at, const std::string& what) {
        t.insert(static_cast<std::size_t>(at), what);
        canonical(t);
    }

    // Apply one command at the records `before` gives. Returns "" or why the command cannot
    // be modelled from them.
    std::string apply(const Action& a, const WinState& before) {
        std::string& t = texts[before.name];
        long o = before.cursor;
        long n = static_cast<long>(t.size());
        bool eob = o == n;
        long ls = eob ? n : line_start(t, o);
        long le = eob ? n : static_cast<long>(t.find('\n', static_cast<std::size_t>(o)));
        bool select = before.anchor >= 0;
        long lo = select ? std::min(o, before.anchor) : 0;
        long hi = select ? std::max(o, before.anchor) : 0;
        switch (a.op) {
        case Op::Type:
            if (utf8_session) {
                // Each key's bytes go in at the cursor. While the bytes typed since a
                // lead byte are too few for its sequence the cursor stays just after them;
                // otherwise it then stands after the character they belong to.
                long lead = typing;
                for (std::size_t i = 0; i < a.text.size();) {
                    std::size_t k = static_cast<std::size_t>(
                        u8_sequence(a.text.data() + i, a.text.size() - i));
                    if (a.script.rfind("<x", 0) == 0)
                        k = a.text.size(); // one character typed byte by byte
                    else if (k == 0)
                        k = 1;
                    insert(t, o, a.text.substr(i, k));
                    const unsigned char b = static_cast<unsigned char>(a.text[i]);
                    if (b >= 0xc2 && b <= 0xf4)
                        lead = o;
                    else if ((b & 0xc0) != 0x80)
                        lead = -1;
                    o += static_cast<long>(k);
                    i += k;
                    if (lead >= 0) {
                        const unsigned char l = static_cast<unsigned char>(t[static_cast<std::size_t>(lead)]);
                        const long need = l >= 0xf0 ? 4 : l >= 0xe0 ? 3 : 2;
                        if (o - lead < need)
                            continue; // still being typed
                        lead = -1;
                    }
                    o = std::max(o, u8_next(t, u8_prev(t, o)));
                }
                typing = lead;
                break;
            }
            for (std::size_t i = 0; i < a.text.size(); i++)
                insert(t, o + static_cast<long>(i), a.text.substr(i, 1));
            break;
        case Op::Spcin:
            if ((a.code & 0xff) != 0)
                insert(t, o, std::string(1, static_cast<char>(a.code & 0xff)));
            if (utf8_session && (a.code & 0xff) >= 0xc2 && (a.code & 0xff) <= 0xf4)
                typing = o; // a lead byte: the character waits for the rest of its bytes
            break;
        case Op::Newl:
        case Op::Openl:
            insert(t, o, "\n");
            break;
        case Op::Delch:
            if (o > 0) // at index 0 of the first line nothing happens
                cut(t, utf8_session ? u8_prev(t, o) : o - 1, o, "char");
            break;
        case Op::Delc:
            if (!eob)
                cut(t, o, utf8_session ? u8_next(t, o) : o + 1, "char");
            break;
        case Op::Delw:
            if (!before.backward) {
                long j = o;
                if (eob)
                    j = o;
                else if (o == le)
                    j = o + 1;
                else {
                    while (j < le && !blank(t[static_cast<std::size_t>(j)]))
                        j++;
                    while (j < le && blank(t[static_cast<std::size_t>(j)]))
                        j++;
                }
                cut(t, o, j, "word");
            } else {
                // Backward the span runs from the blank before the word before the cursor
                // (the character under the cursor counts too) or the line's start; at a
                // line's start it is the line end above. It is measured on the text as it
                // is: where the deletion joins bytes into one character (a mark after the
                // span with the letter before it) the cursor ends before the span's start.
                long s = o;
                if (o == ls) {
                    s = ls == 0 ? 0 : o - 1;
                } else {
                    while (s >= ls && blank(t[static_cast<std::size_t>(s)]))
                        s--;
                    while (s >= ls && !blank(t[static_cast<std::size_t>(s)]))
                        s--;
                    s = std::max(s, ls);
                }
                cut(t, s, o, "word");
            }
            break;
        case Op::Dell:
            if (!eob)
                cut(t, o, le + 1, "line");
            break;
        case Op::Delel:
            if (o < le)
                cut(t, o, le, "line");
            break;
        case Op::Delln:
            if (o > ls)
                cut(t, ls, o, "line");
            else if (ls == 0)
                buffers["line"].clear();
            else {
                long pls = line_start(t, ls - 1);
                cut(t, pls, o, "line");
            }
            break;
        case Op::Undc:
            insert(t, o, buffers["char"]);
            break;
        case Op::Undw:
            insert(t, o, buffers["word"]);
            break;
        case Op::Undl:
            insert(t, o, buffers["line"]);
            break;
        case Op::Paste:
            insert(t, o, buffers["paste"]);
            break;
        case Op::Cut:
        case Op::Apend:
            if (select)
                cut(t, lo, hi, "paste", a.op == Op::Apend);
            break;
        case Op::Rplce:
            if (select) {
                cut(t, lo, hi, "replace");
                insert(t, lo, buffers["paste"]);
            } else {
                insert(t, o, buffers["paste"]);
            }
            break;
        case Op::Chgcs:
            if (select)
                for (long i = lo; i < hi && i < static_cast<long>(t.size()); i++) {
                    char& c = t[static_cast<std::size_t>(i)];
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 32);
                    else if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c + 32);
                }
            break;
        case Op::Subst:
            break; // done for every window by subst()
        case Op::Undo:
        case Op::Redo:
            break; // done by the history model
        case Op::Selct:
        case Op::Other:
        case Op::Exit:
        case Op::Resync:
            break;
        }
        return "";
    }

    static std::string subst_text(const std::string& t, const std::string& old,
                                  const std::string& repl) {
        if (old.empty())
            return t;
        std::string out;
        std::size_t i = 0;
        while (i < t.size()) {
            bool match = i + old.size() <= t.size();
            for (std::size_t k = 0; match && k < old.size(); k++)
                match = t[i + k] != '\n' && lower(t[i + k]) == lower(old[k]);
            if (match) {
                out += repl;
                i += old.size();
            } else {
                out += t[i++];
            }
        }
        return out;
    }
};

// ---- Generation -------------------------------------------------------------------------

struct Scenario {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // name, content (missing: none)
    std::vector<std::string> missing;                       // names opened that do not exist
    int rows = 24, cols = 80;
    bool free_rows = false, free_cols = false; // no -p, no -w: the terminal's size counts
    bool utf8 = false;  // run in a UTF-8 locale, on files of mixed scripts
    bool valid = false; // UTF-8: every file and everything typed is valid UTF-8
};

// Characters of UTF-8 files and typing: Latin accents, Cyrillic, wide CJK characters, a
// letter followed by a combining mark; and bytes of no valid sequence.
const char* const utf8_chars[] = {
    "\xc3\xa9", "\xc3\xaf", "\xc3\x9f", "\xd0\x96", "\xd1\x8f", "\xd0\x9f",
    "\xe4\xb8\xad", "\xe6\x96\x87", "\xe6\x97\xa5", "e\xcc\x81", "a\xcc\x88",
    "\xe2\x82\xac",
};
const char* const utf8_invalid[] = {"\xc3", "\xa9", "\xff", "\xe4\xb8", "\xcc\x81", "\xc2\x85"};

std::string utf8_piece(std::mt19937& rng, bool valid) {
    if (!valid && rng() % 5 == 0)
        return utf8_invalid[rng() % (sizeof utf8_invalid / sizeof utf8_invalid[0])];
    return utf8_chars[rng() % (sizeof utf8_chars / sizeof utf8_chars[0])];
}

std::string random_line(std::mt19937& rng, int cols, const Scenario* u8 = nullptr) {
    std::uniform_int_distribution<int> pct(0, 99);
    int len;
    int kind = pct(rng);
    if (kind < 10)
        len = 0;
    else if (kind < 75)
        len = static_cast<int>(rng() % 30);
    else if (kind < 90)
        len = static_cast<int>(rng() % (cols + 10));
    else if (kind < 96)
        len = cols + static_cast<int>(rng() % (cols + 40));
    else
        len = 400 + static_cast<int>(rng() % 400); // beyond the widest screen
    static const char words[] = "abcde fghij klmno ABCDE xyz 0123 .,;";
    std::string l;
    for (int i = 0; i < len; i++) {
        int p = pct(rng);
        if (p < 78)
            l += words[rng() % (sizeof words - 1)];
        else if (p < 86)
            l += '\t';
        else if (p < 91) {
            static const char ctl[] = {1, 2, 8, 11, 12, 13, 27, 28, 31, 127};
            l += ctl[rng() % sizeof ctl];
        } else if (u8 && p < 96) {
            l += utf8_piece(rng, u8->valid);
        } else if (p < 96) {
            l += static_cast<char>(0x80 + rng() % 0x80); // 8-bit bytes
        } else {
            l += ' ';
        }
    }
    return l;
}

std::string random_file(std::mt19937& rng, int cols, const Scenario* u8 = nullptr) {
    std::uniform_int_distribution<int> pct(0, 99);
    int k = pct(rng);
    int lines = k < 8 ? 0 : k < 45 ? static_cast<int>(rng() % 12) + 1
                                   : k < 85 ? static_cast<int>(rng() % 60) + 10
                                            : static_cast<int>(rng() % 300) + 60;
    std::string t;
    for (int i = 0; i < lines; i++)
        t += random_line(rng, cols, u8) + "\n";
    if (!t.empty() && pct(rng) < 10)
        t.pop_back(); // a last line without its line end
    return t;
}

Scenario random_setup(std::mt19937& rng, bool utf8 = false) {
    Scenario s;
    s.utf8 = utf8;
    s.valid = utf8 && rng() % 2 == 0;
    std::uniform_int_distribution<int> pct(0, 99);
    int w = pct(rng);
    s.cols = w < 20 ? 40 : w < 35 ? 200 : w < 45 ? 132 : 80;
    int h = pct(rng);
    s.rows = h < 15 ? 12 : h < 25 ? 40 : h < 30 ? 8 : 24;
    // Without -p or -w a dimension starts at 24 or 80 (the console tells nothing at first)
    // and follows the terminal.
    const int follow = pct(rng);
    s.free_rows = follow < 30;
    s.free_cols = follow < 15 || (follow >= 30 && follow < 40);
    if (s.free_rows)
        s.rows = 24;
    if (s.free_cols)
        s.cols = 80;
    if (!s.free_cols)
        s.args.push_back("-w" + std::to_string(s.cols));
    if (!s.free_rows)
        s.args.push_back("-p" + std::to_string(s.rows));
    if (pct(rng) < 30)
        s.args.push_back("-o");
    if (pct(rng) < 30)
        s.args.push_back("-7");
    int n = pct(rng) < 55 ? 1 : pct(rng) < 70 ? 2 : 3;
    static const char* names[] = {"a.txt", "b.c", "notes"};
    for (int i = 0; i < n; i++) {
        if (pct(rng) < 5) {
            s.missing.push_back(std::string("new") + names[i]);
            s.args.push_back(s.missing.back());
        } else {
            s.files.emplace_back(names[i], random_file(rng, s.cols, utf8 ? &s : nullptr));
            s.args.push_back(names[i]);
        }
    }
    return s;
}

struct Gen {
    std::mt19937& rng;
    int nwins;
    const Scenario& setup;
    bool seven = false; // the run has -7: the terminal sends the 7-bit introducers only
    bool oom = false;   // some commands have an allocation fail
    const Scenario* u8 = nullptr; // a UTF-8 session
    std::uniform_int_distribution<int> pct{0, 99};
    // UNDO and REDO come from a stream of their own, between the commands the session's own
    // stream gives, so that those are the same with them as without them.
    std::mt19937 history_rng{};
    bool history = false;

    bool resizing() const { return setup.free_rows || setup.free_cols; }
    // A change of the terminal's size within the accepted range, mostly to sizes that are
    // quick to check; a fixed dimension keeps its size.
    std::string one_resize() {
        int p = pct(rng);
        int rows = p < 1 ? 999 : p < 12 ? 8 + static_cast<int>(rng() % 5)
                                        : 13 + static_cast<int>(rng() % 58);
        p = pct(rng);
        int cols = p < 1 ? 399 : p < 12 ? 40 + static_cast<int>(rng() % 11)
                                        : 51 + static_cast<int>(rng() % 150);
        if (!setup.free_rows)
            rows = setup.rows;
        if (!setup.free_cols)
            cols = setup.cols;
        return " <RESIZE " + std::to_string(rows) + "x" + std::to_string(cols) + "> ";
    }
    // One change of size, sometimes two before the same key.
    std::string resize() {
        std::string r = one_resize();
        if (pct(rng) < 15)
            r += one_resize();
        return r;
    }

    std::string letters(int n) {
        static const char pool[] = "abcdeABCDE xz.\t";
        std::string s;
        for (int i = 0; i < n; i++)
            s += pool[rng() % (sizeof pool - 1)];
        return s;
    }
    std::string prompt_end() { return pct(rng) < 80 ? " <RET>" : " <ENTER>"; }
    Action simple(Op op, const char* script) {
        Action a;
        a.op = op;
        a.script = script;
        return a;
    }

    Action next() {
        if (history && history_rng() % 100 < 6)
            return history_rng() % 3 != 0 ? simple(Op::Undo, "<GOLD> \"u\"")
                                          : simple(Op::Redo, "<GOLD> \"R\"");
        Action a = pick();
        // Only commands without a prompt: a question whose answer cannot be typed would take
        // every key after it.
        bool prompts = a.op == Op::Other || a.op == Op::Subst || a.op == Op::Spcin ||
                       a.op == Op::Resync;
        if (oom && !prompts && pct(rng) < 4)
            a.fail = 1 + static_cast<int>(rng() % 6);
        if (resizing() && pct(rng) < 5)
            a.script = resize() + a.script;
        return a;
    }

    Action pick() {
        int p = static_cast<int>(rng() % 1000);
        Action a;
        if (p < 150) {
            int len = 1 + static_cast<int>(rng() % 6);
            std::string t;
            for (int i = 0; i < len; i++) {
                int q = pct(rng);
                if (u8 && q < 30)
                    t += utf8_piece(rng, u8->valid);
                else if (q < 85)
                    t += letters(1);
                else if (q < 93)
                    t += '\t';
                else {
                    static const char ctl[] = {1, 2, 5, 8, 17, 20, 28, 30, 31};
                    t += ctl[rng() % sizeof ctl];
                }
            }
            a.op = Op::Type;
            a.text = t;
            a.script = quote(t);
            if (u8 && !u8->valid && pct(rng) < 10) {
                // A character typed byte by byte, each byte a key of its own.
                a.text = utf8_chars[rng() % 9];
                a.script.clear();
                for (unsigned char c : a.text) {
                    char key[8];
                    std::snprintf(key, sizeof key, "<x%02X> ", c);
                    a.script += key;
                }
            }
            return a;
        }
        struct Choice {
            int weight;
            Op op;
            const char* script;
            bool one_step = false; // Resync: what it changes is one step of the history
        };
        static const Choice table[] = {
            {50, Op::Newl, "<RET>"},           {15, Op::Newl, "<LF>"},
            {30, Op::Openl, "<GOLD> <KP0>"},   {40, Op::Delch, "<DEL>"},
            {35, Op::Delc, "<KP,>"},           {35, Op::Delw, "<KP->"},
            {10, Op::Delw, "<F13>"},           {35, Op::Dell, "<PF4>"},
            {20, Op::Delel, "<GOLD> <KP2>"},   {25, Op::Delln, "<C-U>"},
            {20, Op::Undc, "<GOLD> <KP,>"},    {20, Op::Undw, "<GOLD> <KP->"},
            {25, Op::Undl, "<GOLD> <PF4>"},    {30, Op::Selct, "<KP.>"},
            {10, Op::Selct, "<SELECT>"},       {20, Op::Cut, "<KP6>"},
            {8, Op::Cut, "<REMOVE>"},          {12, Op::Apend, "<KP9>"},
            {25, Op::Paste, "<GOLD> <KP6>"},   {8, Op::Paste, "<INSERT>"},
            {12, Op::Rplce, "<GOLD> <KP9>"},   {15, Op::Other, "<GOLD> <KP.>"},
            {15, Op::Chgcs, "<GOLD> <KP1>"},
            {60, Op::Other, "<UP>"},           {60, Op::Other, "<DOWN>"},
            {45, Op::Other, "<LEFT>"},         {45, Op::Other, "<RIGHT>"},
            {8, Op::Other, "<x9B> \"A\""},     {8, Op::Other, "<x8F> \"B\""},
            {25, Op::Other, "<KP0>"},          {25, Op::Other, "<KP1>"},
            {25, Op::Other, "<KP2>"},          {20, Op::Other, "<KP8>"},
            {20, Op::Other, "<NEXT>"},         {20, Op::Other, "<PREV>"},
            {10, Op::Other, "<GOLD> <KP5>"},   {10, Op::Other, "<GOLD> <KP4>"},
            {20, Op::Other, "<KP4>"},          {20, Op::Other, "<KP5>"},
            {15, Op::Other, "<PF3>"},          {4, Op::Other, "<C-W>"},
            {3, Op::Other, "<C-R>"},           {2, Op::Other, "<GOLD> <GOLD> <UP>"},
            {15, Op::Other, "<KP7>"},          {15, Op::Other, "<KP3>"}, // PAGE, CHAR
            {10, Op::Resync, "<GOLD> <KP8>", true},                      // FILL
            {5, Op::Resync, "<GOLD> <ENTER>", true},                     // SUBS
        };
        int total = 0;
        for (const Choice& c : table)
            total += c.weight;
        // The prompting commands below.
        int extra = 94 + (resizing() ? 12 : 0) + (nwins > 1 ? 25 : 0);
        int r = static_cast<int>(rng() % static_cast<unsigned>(total + extra));
        if (r < total) {
            for (const Choice& c : table) {
                if (r < c.weight) {
                    // With -7 the single bytes SS3 and CSI are text, so the cursor keys
                    // come with ESC [ and ESC O instead.
                    if (seven && std::string(c.script) == "<x9B> \"A\"")
                        return simple(c.op, "<ESC> \"[A\"");
                    if (seven && std::string(c.script) == "<x8F> \"B\"")
                        return simple(c.op, "<ESC> \"OB\"");
                    Action chosen = simple(c.op, c.script);
                    chosen.one_step = c.one_step;
                    return chosen;
                }
                r -= c.weight;
            }
        }
        r -= total;
        if (r < 10) { // FIND then SUBS at the match, once or twice
            a.op = Op::Resync;
            a.one_step = false; // two SUBS are two steps
            a.script = "<FIND> " + quote(letters(1 + static_cast<int>(rng() % 2))) + " <RET> " +
                       "<GOLD> <ENTER>" + (pct(rng) < 40 ? " <GOLD> <ENTER>" : "");
            return a;
        }
        if (r < 16) { // COMND: another tab width, or a line number
            static const char* const lines[] = {"set tabs 4", "set tabs 3", "set ta 1",
                                                "set tabs 13", "set tabs 8", "7", "set tabs 2"};
            a.op = Op::Other;
            a.script = "<DO> " + quote(lines[rng() % 7]) + " <RET>";
            return a;
        }
        r -= 16;
        if (r < 12) { // FIND, sometimes cancelled
            a.op = Op::Other;
            std::string pat = letters(1 + static_cast<int>(rng() % 2));
            a.script = std::string(pct(rng) < 50 ? "<GOLD> <PF3> " : "<FIND> ") + quote(pat) +
                       (pct(rng) < 10 ? " <PF4>" : prompt_end());
            return a;
        }
        if (r < 24) { // SUBST
            a.op = Op::Subst;
            a.text = letters(1 + static_cast<int>(rng() % 2));
            a.repl = letters(static_cast<int>(rng() % 3));
            a.all = pct(rng) < 40;
            a.script = "<GOLD> \"s\" " + quote(a.text) + prompt_end() + " " + quote(a.repl) +
                       prompt_end() + (a.all ? " \"a\"" : " \"c\"") + prompt_end();
            return a;
        }
        if (r < 32) { // SPCIN
            static const int codes[] = {65, 97, 321, 9, 1, 27, 127, 200, 0, 32};
            a.op = Op::Spcin;
            do
                a.code = codes[rng() % (sizeof codes / sizeof codes[0])];
            while (u8 && u8->valid && (a.code & 0xff) >= 0x80);
            a.script = "<GOLD> <KP3> " + quote(std::to_string(a.code)) + prompt_end();
            return a;
        }
        if (r < 42) { // GOTO
            a.op = Op::Other;
            a.script = "<GOLD> \"g\" " + quote(std::to_string(static_cast<int>(rng() % 120))) +
                       prompt_end();
            return a;
        }
        if (r < 52) { // SHIFT
            static const int shifts[] = {0, 0, 3, 8, 20, 41, 100};
            a.op = Op::Other;
            a.script = "<GOLD> \"v\" " +
                       quote(std::to_string(shifts[rng() % (sizeof shifts / sizeof shifts[0])])) +
                       prompt_end();
            return a;
        }
        if (r < 60) { // typing into a prompt and erasing, then cancelling
            a.op = Op::Other;
            a.script = "<GOLD> \"g\" \"12\" <DEL> <DEL> <DEL> \"3\" <C-U>";
            return a;
        }
        if (r < 64) { // questions answered no
            a.op = Op::Other;
            a.script = pct(rng) < 50 ? "<F6> \"n\" <RET>" : "<GOLD> \"a\" \"nope\" <RET>";
            return a;
        }
        if (r < 68) { // F7 recorded from a few keys (nothing is carried out while recording)
            static const char* const bodies[] = {"<KP-> \"ab\" <RET>", "<DOWN> <DEL> <KP,>",
                                                 "<GOLD> <PF3> \"a\" <RET> <PF4>",
                                                 "<KP.> <KP1> <KP6> <GOLD> <KP6>"};
            a.op = Op::Other;
            a.script = std::string("<C-K> <F7> ") + bodies[rng() % 4] + " <F7>";
            return a;
        }
        if (r < 74) { // F7 played back: whatever it holds, unless never defined
            a.op = Op::Resync;
            a.script = "<F7>";
            return a;
        }
        if (r < 78) { // INCLD of a small file, or of one that does not exist
            a.op = Op::Resync;
            a.one_step = true;
            a.script = pct(rng) < 80 ? "<GOLD> \"i\" \"inc\" <RET>" : "<GOLD> \"i\" \"none\" <RET>";
            return a;
        }
        if (resizing() && r < 90) { // a change of size while a prompt, question or DEFIN waits
            a.op = Op::Other;
            switch (rng() % 5) {
            case 0:
                a.script = "<GOLD> <PF3> " + quote(letters(1)) + resize() + quote(letters(1)) +
                           prompt_end();
                break;
            case 1:
                a.script = "<GOLD> \"g\" \"1\"" + resize() + "\"2\"" + prompt_end();
                break;
            case 2:
                a.script = "<F6>" + resize() + "\"n\" <RET>";
                break;
            case 3:
                a.script = "<C-K> <F7> <DOWN>" + resize() + "<KP,> <F7>";
                break;
            default:
                a.script = "<C-K>" + resize() + "<F7> <KP-> <F7>";
                break;
            }
            return a;
        }
        a.op = Op::Other; // NEXTW
        a.script = "<GOLD> \"n\"";
        return a;
    }
};

// ---- Running a session --------------------------------------------------------------------

long commands_out_of_memory = 0; // commands in which an allocation failed, for the summary
long terminal_resizes = 0;        // changes of the terminal's size, for the summary

std::string backup_of(const std::string& name) {
    std::size_t dot = name.rfind('.');
    std::size_t slash = name.find_last_of(":/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot) + ".Bu";
    return name + ".Bu";
}

// What UNDO and REDO must give: per window the steps seen so far, each the text and the
// cursor and anchor before and after it. A step is a command that changed the window's Lines
// (even to the same characters, as a RPLCE of a range by its own text does); typed characters with no other command between them are one step. After a command that is
// not modelled, the window's history is no longer known and UNDO and REDO go unchecked.
struct ModelStep {
    std::string before_text, after_text;
    long before_cursor, before_anchor, after_cursor, after_anchor;
};
struct ModelHistory {
    std::vector<ModelStep> undo, redo;
    bool known = true;
    bool typing = false; // the newest step is a typed run still open
};

// The steps `a` made, seen in the texts before and after it.
void observe_steps(std::map<std::string, ModelHistory>& hist, const Action& a,
                   const Snapshot& before, const Snapshot& now) {
    for (const WinState& w : now.wins) {
        ModelHistory& h = hist[w.name];
        const WinState* b = nullptr;
        for (const WinState& x : before.wins)
            if (x.name == w.name)
                b = &x;
        const bool typed = a.op == Op::Type && !before.wins.empty() &&
                           before.wins.front().name == w.name;
        if (!b || (b->text == w.text && b->lines == w.lines)) {
            h.typing = h.typing && typed;
            continue;
        }
        if (typed && h.typing && !h.undo.empty()) {
            h.undo.back().after_text = w.text;
            h.undo.back().after_cursor = w.cursor;
            h.undo.back().after_anchor = w.anchor;
        } else {
            h.undo.push_back({b->text, w.text, b->cursor, b->anchor, w.cursor, w.anchor});
        }
        h.redo.clear();
        h.typing = typed;
    }
}

// UNDO or REDO in the window `b` names: "" or the fault. The model's text becomes the one
// expected; `after` is the window as the editor left it.
std::string check_undo(std::map<std::string, ModelHistory>& hist, Model& model, const Action& a,
                       const WinState& b, const WinState& after) {
    ModelHistory& h = hist[b.name];
    h.typing = false;
    if (!h.known) {
        model.texts[b.name] = after.text;
        return "";
    }
    std::vector<ModelStep>& from = a.op == Op::Undo ? h.undo : h.redo;
    std::vector<ModelStep>& to = a.op == Op::Undo ? h.redo : h.undo;
    if (from.empty())
        return ""; // nothing to take back or do again: the text stays as the model has it
    ModelStep step = from.back();
    from.pop_back();
    to.push_back(step);
    const bool undo = a.op == Op::Undo;
    model.texts[b.name] = undo ? step.before_text : step.after_text;
    long cursor = undo ? step.before_cursor : step.after_cursor;
    if (utf8_session) // noted while a character was being typed: UNDO and REDO end it
        cursor = u8_past(model.texts[b.name], cursor);
    const long anchor = undo ? step.before_anchor : step.after_anchor;
    if (after.cursor != cursor || after.anchor != anchor)
        return std::string(undo ? "UNDO" : "REDO") + " put the cursor at " +
               std::to_string(after.cursor) + " (anchor " + std::to_string(after.anchor) +
               "), not at " + std::to_string(cursor) + " (anchor " + std::to_string(anchor) + ")";
    return "";
}

// Runs the actions (an EXIT is added) and returns "" or the first fault found.
std::string run_session(const Scenario& setup, const std::vector<Action>& actions,
                        std::map<std::string, std::string>* final_texts = nullptr) {
    std::optional<Utf8Locale> utf8;
    if (setup.utf8)
        utf8.emplace();
    utf8_session = setup.utf8;
    TempDir dir;
    for (const auto& [name, content] : setup.files)
        dir.write(name, content);
    dir.write("inc", "included\n\tit has a tab\n" + std::string(250, 'w') + "\n");

    std::string script;
    std::vector<std::size_t> action_start; // key index at which each action begins
    KeyScript ks;
    for (const std::string& m : setup.missing) {
        (void)m;
        KeyScript yes = parse_keys("\"y\" <RET>");
        ks.keys.insert(ks.keys.end(), yes.keys.begin(), yes.keys.end());
    }
    std::vector<Action> all = actions;
    all.push_back(Action{Op::Exit, "<C-Z>", "", "", false, 0});
    for (const Action& a : all) {
        action_start.push_back(ks.keys.size());
        KeyScript k = parse_keys(a.script);
        for (TermResize r : k.resizes) {
            r.at += ks.keys.size();
            ks.resizes.push_back(r);
        }
        ks.keys.insert(ks.keys.end(), k.keys.begin(), k.keys.end());
    }

    Model model;
    std::map<std::string, ModelHistory> hist;
    for (const auto& [name, content] : setup.files) {
        std::string t = content;
        canonical(t);
        model.texts[name] = t;
    }
    for (const std::string& m : setup.missing)
        model.texts[m] = "";

    VtScreen vt(setup.rows, setup.cols, setup.utf8);
    Session s;
    s.keys(ks.bytes());
    ScreenOracle oracle(s, vt, ks.boundaries(), ks.resizes);
    terminal_resizes += static_cast<long>(ks.resizes.size());
    std::string fault;
    std::size_t next_action = 0;
    Snapshot before;
    bool have_before = false;
    long calls_before = 0;
    oracle.at_key = [&](int keys_read) {
        if (!fault.empty())
            return;
        // Only at the start of an action: the previous one is complete.
        std::size_t k = static_cast<std::size_t>(keys_read);
        if (next_action >= action_start.size() || action_start[next_action] != k)
            return;
        Snapshot now = snapshot();
        mem_fail_nth(0);
        bool out_of_memory = false;
        if (next_action > 0 && all[next_action - 1].fail > 0)
            out_of_memory = mem_calls() - calls_before >= all[next_action - 1].fail;
        if (out_of_memory)
            commands_out_of_memory++;
        if (out_of_memory || (next_action > 0 && all[next_action - 1].op == Op::Resync)) {
            // What a command does when an allocation fails is not modelled: the model takes
            // the editor's texts and buffers from here on (the screen is checked as ever).
            for (const WinState& w : now.wins)
                model.texts[w.name] = w.text;
            model.buffers = now.buffers;
            model.typing = typed_waiting() && !now.wins.empty()
                               ? u8_lead_before(now.wins.front().text, now.wins.front().cursor)
                               : -1;
            if (!out_of_memory && all[next_action - 1].one_step)
                observe_steps(hist, all[next_action - 1], before, now);
            else
                for (const WinState& w : now.wins)
                    hist[w.name].known = false;
        } else if (have_before && next_action > 0) {
            const Action& a = all[next_action - 1];
            if (before.wins.empty() || now.wins.empty()) {
                fault = "no window left before the end";
                return;
            }
            WinState b = before.wins.front();
            const WinState* after = nullptr;
            for (const WinState& w : now.wins)
                if (w.name == b.name)
                    after = &w;
            if (!b.valid) {
                fault = "the select anchor of " + b.name + " lies outside its text";
                return;
            }
            if (setup.utf8) {
                std::string why = model.end_typing(a, b);
                if (!why.empty()) {
                    fault = "before command " + std::to_string(next_action - 1) + " (" +
                            a.script + "): " + why;
                    return;
                }
            }
            if (a.op == Op::Subst) {
                for (const WinState& w : before.wins)
                    if (a.all || w.name == b.name)
                        model.texts[w.name] = Model::subst_text(model.texts[w.name], a.text, a.repl);
            } else if (a.op == Op::Undo || a.op == Op::Redo) {
                std::string why = check_undo(hist, model, a, b, after ? *after : b);
                if (!why.empty()) {
                    fault = "command " + std::to_string(next_action - 1) + " (" + a.script +
                            "): " + why;
                    return;
                }
            } else {
                std::string why = model.apply(a, b);
                if (!why.empty()) {
                    fault = "command " + std::to_string(next_action - 1) + " (" + a.script +
                            "): " + why;
                    return;
                }
            }
            for (const WinState& w : now.wins) {
                const std::string& want = model.texts[w.name];
                if (w.text != want) {
                    fault = "after command " + std::to_string(next_action - 1) + " (" +
                            a.script + ") the text of " + w.name + " differs from the model:\n" +
                            "  expected " + show_bytes(want) + "\n  actual   " + show_bytes(w.text);
                    return;
                }
            }
            for (const auto& [buf, want] : model.buffers) {
                std::string have = now.buffers[buf];
                if (have != want) {
                    fault = "after command " + std::to_string(next_action - 1) + " (" +
                            a.script + ") the " + buf + " buffer differs from the model:\n" +
                            "  expected " + show_bytes(want) + "\n  actual   " + show_bytes(have);
                    return;
                }
            }
            // Outside the classic run the current window shows its cursor after every
            // command (its column, counted up to the limit, lies among the shown ones).
            if (auto_shift && curwin && (curwin->flags & Window::onscreen) && !typed_waiting() &&
                (curwin->ccol < curwin->shift || curwin->ccol >= curwin->limit)) {
                fault = "after command " + std::to_string(next_action - 1) + " (" + a.script +
                        ") the cursor stands outside the shown columns: column " +
                        std::to_string(curwin->ccol) + ", shift " + std::to_string(curwin->shift);
                return;
            }
            if (a.op != Op::Undo && a.op != Op::Redo)
                observe_steps(hist, a, before, now);
        }
        before = now;
        have_before = true;
        calls_before = mem_calls();
        if (all[next_action].fail > 0)
            mem_fail_nth(all[next_action].fail);
        next_action++;
    };
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    int status = s.run(setup.args);
    mem_fail_nth(0);
    std::filesystem::current_path(here);
    oracle.flush();
    if (final_texts)
        *final_texts = model.texts;
    if (!oracle.failure.empty())
        return "screen rule broken " + oracle.failure;
    if (!fault.empty())
        return fault;
    if (status != 0)
        return "exit status " + std::to_string(status) +
               (status == 3 ? " (internal error)" : status == 2 ? " (keys ran out)" : "") +
               "; last output " + show_bytes(s.output.substr(s.output.size() > 200 ? s.output.size() - 200 : 0));
    if (!s.input_exhausted())
        return "the editor ended before reading every key";
    for (const auto& [name, want] : model.texts) {
        if (!dir.exists(name))
            return "EXIT did not write " + name;
        std::string got = dir.read(name);
        if (got != want)
            return "saved " + name + " differs from the model:\n  expected " + show_bytes(want) +
                   "\n  actual   " + show_bytes(got);
        if (setup.valid && !valid_utf8(got))
            return "saved " + name + " is not valid UTF-8: " + show_bytes(got);
    }
    for (const auto& [name, content] : setup.files) {
        std::string bu = backup_of(name);
        if (!dir.exists(bu) || dir.read(bu) != content)
            return "the backup " + bu + " does not hold the previous version of " + name;
    }
    return "";
}

// Remove actions while the session still fails.
std::vector<Action> shrink(const Scenario& setup, std::vector<Action> actions) {
    int budget = 400;
    for (std::size_t chunk = actions.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
        for (std::size_t at = 0; at < actions.size() && budget > 0;) {
            std::vector<Action> fewer = actions;
            std::size_t n = std::min(chunk, fewer.size() - at);
            fewer.erase(fewer.begin() + static_cast<long>(at),
                        fewer.begin() + static_cast<long>(at + n));
            budget--;
            if (!run_session(setup, fewer).empty())
                actions = fewer;
            else
                at += n;
        }
        if (chunk == 1)
            break;
    }
    return actions;
}

// Remove lines of the start files while the session still fails.
Scenario shrink_files(Scenario setup, const std::vector<Action>& actions) {
    int budget = 300;
    for (auto& file : setup.files) {
        std::vector<std::string> lines;
        std::istringstream in(file.second);
        std::string l;
        while (std::getline(in, l))
            lines.push_back(l);
        auto join = [](const std::vector<std::string>& ls) {
            std::string t;
            for (const std::string& x : ls)
                t += x + "\n";
            return t;
        };
        for (std::size_t chunk = std::max<std::size_t>(lines.size() / 2, 1); budget > 0;
             chunk /= 2) {
            for (std::size_t at = 0; at < lines.size() && budget > 0;) {
                std::vector<std::string> fewer = lines;
                std::size_t n = std::min(chunk, fewer.size() - at);
                fewer.erase(fewer.begin() + static_cast<long>(at),
                            fewer.begin() + static_cast<long>(at + n));
                Scenario trial = setup;
                for (auto& f : trial.files)
                    if (f.first == file.first)
                        f.second = join(fewer);
                budget--;
                if (!run_session(trial, actions).empty()) {
                    lines = fewer;
                    file.second = join(lines);
                } else {
                    at += n;
                }
            }
            if (chunk <= 1)
                break;
        }
    }
    return setup;
}

std::string script_of(const Scenario& setup, const std::vector<Action>& actions) {
    std::string s;
    for (std::size_t i = 0; i < setup.missing.size(); i++)
        s += "\"y\" <RET>\n";
    for (const Action& a : actions)
        s += a.script +
             (a.fail ? "  # allocation " + std::to_string(a.fail) + " of this command fails" : "") +
             "\n";
    return s + "<C-Z>\n";
}

// A failure as a case folder for tests/cases: args, in/, keys, and out/ with the model's
// texts and the backups of the start files.
void save_case(const std::string& root, long seed, const Scenario& setup,
               const std::vector<Action>& actions) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(root) / ("random-" + std::to_string(seed));
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    std::map<std::string, std::string> texts;
    run_session(setup, actions, &texts);
    for (const auto& [name, text] : texts)
        std::ofstream(dir / "out" / name, std::ios::binary) << text;
    for (const auto& [name, content] : setup.files)
        std::ofstream(dir / "out" / backup_of(name), std::ios::binary) << content;
    std::ofstream(dir / "keys") << script_of(setup, actions);
    if (setup.utf8)
        std::ofstream(dir / "locale") << "UTF-8\n";
    std::ofstream args(dir / "args");
    for (const std::string& a : setup.args)
        args << a << " ";
    args << "\n";
    for (const auto& [name, content] : setup.files)
        std::ofstream(dir / "in" / name, std::ios::binary) << content;
}

// One session of `nkeys` commands from `seed`, in the C locale or in a UTF-8 locale on files
// of mixed scripts (`utf8`); a failure is reported (shrunk when `shrinking`) and written
// as a case folder under `save`. False when it failed.
bool run_seed(long seed, bool utf8, long nkeys, const std::string& save, bool shrinking) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    Scenario setup = random_setup(rng, utf8);
    Gen gen{rng, static_cast<int>(setup.files.size() + setup.missing.size()), setup};
    if (utf8)
        gen.u8 = &setup;
    gen.history = true;
    gen.history_rng.seed(static_cast<unsigned>(seed) * 7919u + 1u);
    // UTF-8 mode implies -7.
    gen.seven = utf8 || std::find(setup.args.begin(), setup.args.end(), "-7") != setup.args.end();
    gen.oom = rng() % 100 < 15;
    if (setup.valid)
        gen.oom = false; // a byte of a character lost for memory leaves the rest invalid
    std::vector<Action> actions;
    for (long k = 0; k < nkeys; k++)
        actions.push_back(gen.next());
    std::cerr << "session seed " << seed << "\n";
    std::string fault = run_session(setup, actions);
    if (fault.empty())
        return true;
    std::vector<Action> small = actions;
    Scenario original = setup;
    if (shrinking) {
        small = shrink(setup, actions);
        setup = shrink_files(setup, small);
        small = shrink(setup, small);
    }
    std::string small_fault = run_session(setup, small);
    std::ostringstream args;
    for (const std::string& a : setup.args)
        args << a << " ";
    std::ostringstream files;
    for (const auto& [name, content] : setup.files) {
        std::string shown = show_bytes(content);
        if (shown.size() > 400)
            shown = shown.substr(0, 400) + "... (" + std::to_string(content.size()) +
                    " bytes)";
        files << "  " << name << ": " << shown << "\n";
    }
    for (const auto& [name, content] : original.files)
        if (content.size() > 400)
            files << "  (" << name << " was shrunk from " << content.size() << " bytes)\n";
    ADD_FAILURE() << (utf8 ? "UTF-8 session, seed " : "seed ") << seed
                  << " (PLIV_RANDOM_SEED=" << seed
                  << (utf8 ? " PLIV_RANDOM_UTF8_SESSIONS=1" : " PLIV_RANDOM_SESSIONS=1")
                  << ")\nargs: " << args.str() << "\nfiles:\n"
                  << files.str() << "fault: " << fault.substr(0, fault.find("screen now:"))
                  << "shrunk to " << small.size()
                  << " commands:\n"
                  << script_of(setup, small) << "which gives: " << small_fault
                  << "\nsaved as the case folder "
                  << (std::filesystem::absolute(save) / ("random-" + std::to_string(seed)))
                         .string();
    save_case(save, seed, setup, small);
    return false;
}

std::string save_folder() {
    const char* save_env = std::getenv("PLIV_RANDOM_SAVE");
    return save_env && *save_env ? save_env : "random-failures";
}

// Run the sessions of this shard: in the C locale, or in a UTF-8 locale on files of mixed
// scripts (`utf8`).
void run_sessions(bool utf8, long sessions) {
    long nkeys = env_long("PLIV_RANDOM_KEYS", 300);
    long seed0 = env_long("PLIV_RANDOM_SEED", 1);
    long shard = 0, shards = 1;
    if (const char* sh = std::getenv("PLIV_RANDOM_SHARD"))
        if (std::sscanf(sh, "%ld/%ld", &shard, &shards) == 2)
            shard--;
    const std::string save = save_folder();
    long max_failures = env_long("PLIV_RANDOM_FAILURES", 3);
    bool shrinking = env_long("PLIV_RANDOM_SHRINK", 1) != 0;
    int failures = 0;
    long ran = 0;
    for (long i = shard; i < sessions && failures < max_failures; i += shards) {
        ran++;
        if (!run_seed(seed0 + i, utf8, nkeys, save, shrinking))
            failures++;
    }
    std::cout << ran << (utf8 ? " UTF-8" : "") << " sessions of " << nkeys << " commands, "
              << commands_out_of_memory << " commands with a failed allocation, "
              << terminal_resizes << " changes of the terminal's size\n";
}

TEST(RandomSessions, ScreenRuleAndTextHoldAfterEveryKey) {
    run_sessions(false, env_long("PLIV_RANDOM_SESSIONS", 2000));
}

// The same in UTF-8 mode, the emulator decoding UTF-8: text typed and pasted in Latin
// accents, Cyrillic, wide characters, combining marks and (in half the sessions) bytes of no
// valid sequence. A session that starts from valid UTF-8 and types only valid UTF-8 must
// save valid UTF-8.
TEST(RandomSessions, Utf8ScreenRuleAndTextHoldAfterEveryKey) {
    Utf8Locale utf8;
    run_sessions(true, env_long("PLIV_RANDOM_UTF8_SESSIONS",
                                env_long("PLIV_RANDOM_SESSIONS", 2000) / 4));
}

// UTF-8 sessions of 400 commands that once found the editor and the model apart, kept
// whatever the number of sessions asked for: 1109 (RPLCE of a range whose cut joins a mark
// after it to the character before it) and 447 (a backward DELW over combining marks).
TEST(RandomSessions, Utf8SeedsThatOnceDisagreedStillAgree) {
    const char* shard = std::getenv("PLIV_RANDOM_SHARD");
    if (shard && std::strncmp(shard, "1/", 2) != 0)
        GTEST_SKIP() << "run by the first shard";
    Utf8Locale utf8;
    for (long seed : {1109L, 447L})
        run_seed(seed, true, 400, save_folder(), true);
}

} // namespace
