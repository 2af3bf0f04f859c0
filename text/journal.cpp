// The one way a window's text changes (the text_* operations), and the change journal they
// feed. Every operation records for the undo history and the journal both, so no command can
// change text without either knowing.
//
// The journal holds each window's changes to its text in a file of its own under the state
// folder, so that a run killed in any way (SIGKILL, a crash, a power cut) loses nothing but
// what had not reached the kernel. It is a header naming the file and the process, then
// records of text changes by line number and index, never keys: recovery depends on nothing
// but the file. Each command's records end with a commit record holding a checksum of them,
// and are handed to write(2) before the command returns; the file goes to the disk after a
// second without a key and at every save.
//
// Line numbers are found without counting the text: each window's journal keeps one Line
// whose number it knows (`ref`, the cursor's line at a command's start, then the Line each
// change left behind) and walks from the change to it, or to the end of the text, whichever
// is nearer. The Lines before a change are those of the journal's picture of the text, the
// Lines after it are those after the change: a walk backward counts the first, a walk forward
// the second. A change the journal cannot follow (the history gave up recording, so Lines may
// have gone without a word) makes it write the whole text at the end of the command instead.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/messages.h"
#include "platform/platform.h"
#include "text/text.h"
#include "window/record.h"

bool journal_on = false;

namespace {

constexpr int JOURNAL_VERSION = 1;
constexpr long long BASE_COPY_LIMIT = 16LL * 1024 * 1024;
constexpr std::size_t WRITE_AT = 1 << 20; // records pending beyond this are written at once

// Record types.
constexpr char REC_EDIT = 'E';   // line, index, deleted, inserted characters
constexpr char REC_SPLICE = 'S'; // Lines before, Lines removed, Lines inserted and their texts
constexpr char REC_TEXT = 'R';   // the whole text
constexpr char REC_BASE = 'B';   // the text the changes started from (the file as read)
constexpr char REC_COMMIT = 'X'; // the checksum of the records since the previous commit

std::uint32_t fnv32(std::uint32_t h, const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 16777619u;
    }
    return h;
}
constexpr std::uint32_t FNV32_START = 2166136261u;

std::uint64_t fnv64(std::uint64_t h, const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 1099511628211ull;
    }
    return h;
}
constexpr std::uint64_t FNV64_START = 14695981039346656037ull;

std::string hex(std::uint64_t v, int digits) {
    static const char d[] = "0123456789abcdef";
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = d[v & 15];
    return s;
}

long serial = 0; // journals made by this process

} // namespace

struct Journal {
    int fd = -1;
    std::string path;
    long long header_len = 0;
    long long written = 0; // bytes in the file
    long long synced = 0;  // of them known to be on the disk
    std::string buf;       // records not yet written
    std::uint32_t sum = FNV32_START; // of the records since the last commit
    Line* ref = nullptr;   // a Line of the journal's picture of the text, or null
    long refno = 0;        // its number, from 0
    long jlines = 0;       // the Lines of that picture
    bool snapshot = false; // the command's changes could not be followed: write the text
    bool changed = false;  // records since the header: the text differs from the file
    bool failed = false;   // writing failed; nothing more is written
    std::vector<std::string> declined; // earlier journals of the file the user kept
};

namespace {

// ---- Writing records -------------------------------------------------------------------

void put(Journal* j, const char* s, std::size_t n) {
    j->buf.append(s, n);
    j->sum = fnv32(j->sum, s, n);
}

void put_num(Journal* j, unsigned long long v) {
    char b[10];
    int n = 0;
    do {
        b[n++] = static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
        v >>= 7;
    } while (v);
    put(j, b, static_cast<std::size_t>(n));
}

void put_text(Journal* j, const char* s, std::size_t n) {
    put_num(j, n);
    put(j, s, n);
}

void fail(Window* w, const std::string& why) {
    Journal* j = w->journal;
    j->failed = true;
    j->buf.clear();
    ctl_message(message_text(msg::not_journalled, shown_text(w->name).c_str(),
                             shown_text(why.c_str()).c_str()).c_str());
}

void write_out(Window* w) {
    Journal* j = w->journal;
    if (j->failed || j->buf.empty())
        return;
    std::string why;
    if (!journal_put(j->fd, j->buf.data(), j->buf.size(), why)) {
        fail(w, why);
        return;
    }
    j->written += static_cast<long long>(j->buf.size());
    j->buf.clear();
}

void put_lines(Journal* j, const Line* first, const Line* end) {
    for (const Line* l = first; l != end; l = l->next)
        put_text(j, line_text(l), std::strlen(line_text(l)));
}

void put_whole_text(Journal* j, Window* w, char type) {
    put(j, &type, 1);
    put_num(j, static_cast<unsigned long long>(w->nlines));
    put_lines(j, w->eob.next, &w->eob);
}

// ---- Finding line numbers --------------------------------------------------------------

// Walk backward from `b` and forward from `f` at once. Backward: the number of Lines up to
// and including `b` (0 for the sentinel). Forward: the number of Lines before `f` in the
// journal's picture, `f` the sentinel counting as all of them. The answer is expressed as
// the first: forward answers are less `offset` (the Lines a splice removed).
long find_number(const Journal* j, const Window* w, const Line* b, const Line* f, long offset) {
    const Line* const eob = &w->eob;
    for (long k = 0;; ++k) {
        if (b) {
            if (b == eob)
                return k;
            if (b == j->ref)
                return j->refno + 1 + k;
            b = b->prev;
        }
        if (f) {
            if (f == eob)
                return j->jlines - k - offset;
            if (f == j->ref)
                return j->refno - k - offset;
            f = f->next;
        }
    }
}

bool following(const Window* w) {
    const Journal* j = w->journal;
    return j && !j->failed && !j->snapshot;
}

// Changes from here on cannot be followed record by record.
void lose_track(Window* w) {
    if (Journal* j = w->journal) {
        j->snapshot = true;
        j->ref = nullptr;
    }
}

// The number of the Line `line` (in the text and the picture alike), before a change to it.
long line_number(Window* w, const Line* line) {
    return find_number(w->journal, w, line->prev, line, 0);
}

// The Lines the last text_lend named, for the text_splice that follows it.
struct Lent {
    const Window* w = nullptr;
    long command = -1;
    const Line* first = nullptr;
    const Line* last = nullptr;
} lent;

void record_edit(Window* w, long no, int pos, int ndel, const char* text, int len, Line* now) {
    Journal* j = w->journal;
    put(j, &REC_EDIT, 1);
    put_num(j, static_cast<unsigned long long>(no));
    put_num(j, static_cast<unsigned long long>(pos));
    put_num(j, static_cast<unsigned long long>(ndel));
    put_text(j, text, static_cast<std::size_t>(len));
    j->ref = now;
    j->refno = no;
    j->changed = true;
    if (j->buf.size() > WRITE_AT)
        write_out(w);
}

} // namespace

// ---- The window-text operations --------------------------------------------------------

void text_change_begin(Window* w) {
    hist_mark(w);
    Journal* j = w->journal;
    if (!j || j->failed || j->changed || j->snapshot)
        return;
    // The first change after the file was read: a copy of the text it starts from lets a
    // recovery give the text back even when the file has changed since.
    long long size = 0;
    for (const Line* l = w->eob.next; l != &w->eob && size <= BASE_COPY_LIMIT; l = l->next)
        size += static_cast<long long>(std::strlen(line_text(l))) + 1;
    if (size <= BASE_COPY_LIMIT)
        put_whole_text(j, w, REC_BASE);
    j->changed = true;
}

bool text_recording(const Window* w) { return hist_recording(w); }

// A change inside one Line is whole in its record whether the history records it or not.
Line* text_line_replace(Window* w, Line* line, int pos, int ndel, const char* text, int len) {
    if (!following(w)) {
        lose_track(w);
        return hist_line_replace(w, line, pos, ndel, text, len);
    }
    if (pos < 0)
        pos = line_length(line);
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    const long no = line_number(w, line);
    Line* n = hist_line_replace(w, line, pos, ndel, text, len);
    if (n && (ndel > 0 || len > 0))
        record_edit(w, no, pos, ndel, text, len, n);
    return n;
}

Line* text_line_substitute(Window* w, Line* line, int t, int pos, int ndel, const char* text,
                           int len) {
    if (!following(w)) {
        lose_track(w);
        return hist_line_substitute(w, line, t, pos, ndel, text, len);
    }
    const long no = line_number(w, line);
    Line* n = hist_line_substitute(w, line, t, pos, ndel, text, len);
    if (n)
        record_edit(w, no, pos, ndel, text, len, n);
    return n;
}

Line* text_line_renew(Window* w, Line* line, int pos, int ndel, const char* text, int len,
                      Line*& old) {
    Journal* j = w->journal;
    if (!j)
        return hist_line_renew(w, line, pos, ndel, text, len, old);
    const int n_ins = len < 0 ? (text ? static_cast<int>(std::strlen(text)) : 0) : len;
    const bool same = n_ins == ndel && (ndel == 0 || std::memcmp(line_text(line) + pos, text,
                                                                 static_cast<std::size_t>(ndel)) == 0);
    const bool recording = hist_recording(w);
    Line* n = hist_line_renew(w, line, pos, ndel, text, len, old);
    // The replaced Line goes with the splice that follows; a change made in place is in no
    // splice, so the journal writes the text instead.
    if (n && (n != line || old) && j->ref == line)
        j->ref = nullptr;
    if (!recording || (n && !old && !same))
        lose_track(w);
    return n;
}

void text_splice(Window* w, Line* at, Line* shown_first, Line* shown_last, Line* held) {
    // Lines text_lend named left the text with the held ones, into a scratch buffer.
    const Lent lend = lent.w == w && lent.command == hist_command ? lent : Lent{};
    lent = Lent{};
    if (!held && !shown_first && !lend.first)
        return;
    if (!following(w) || !hist_recording(w)) {
        lose_track(w);
        hist_splice(w, at, shown_first, shown_last, held);
        return;
    }
    Journal* j = w->journal;
    long nheld = 0;
    for (const Line* l = held; l; l = l->next) {
        if (l == j->ref)
            j->ref = nullptr;
        nheld++;
    }
    for (const Line* l = lend.first; l; l = l == lend.last ? nullptr : l->next) {
        if (l == j->ref)
            j->ref = nullptr;
        nheld++;
    }
    long nshown = 0;
    for (const Line* l = shown_first; l; l = l == shown_last ? nullptr : l->next)
        nshown++;
    const Line* after = shown_first ? shown_last->next : at->next;
    const long before = find_number(j, w, at, after, nheld);
    put(j, &REC_SPLICE, 1);
    put_num(j, static_cast<unsigned long long>(before));
    put_num(j, static_cast<unsigned long long>(nheld));
    put_num(j, static_cast<unsigned long long>(nshown));
    if (shown_first)
        put_lines(j, shown_first, shown_last->next);
    j->jlines += nshown - nheld;
    j->changed = true;
    if (at != &w->eob) {
        j->ref = at;
        j->refno = before - 1;
    } else {
        j->ref = nullptr;
    }
    hist_splice(w, at, shown_first, shown_last, held);
    if (j->buf.size() > WRITE_AT)
        write_out(w);
}

void text_lend(Window* w, Line* first, Line* last, Line* after) {
    hist_lend(w, first, last, after);
    if (!hist_recording(w)) {
        lose_track(w);
        return;
    }
    lent = {w, hist_command, first, last};
}

Line* text_buffer_free(Line* first, Line* end) { return hist_buffer_free(first, end); }

void text_line_case(Window* w, Line*& line, int from, int to, char (*change)(char)) {
    const char* t = line_text(line);
    std::string s(t + from, t + to);
    for (char& c : s)
        c = change(c);
    Line* n = text_line_replace(w, line, from, to - from, s.data(), static_cast<int>(s.size()));
    if (n) {
        if (w->cline == line)
            w->cline = n;
        line = n;
    }
}

bool text_undo(Window* w) { return hist_undo(w); }
bool text_redo(Window* w) { return hist_redo(w); }

void journal_swap(Window* w, Line* at, Line* out_first, Line* out_last, Line* in_first,
                  Line* in_last) {
    if (!following(w))
        return;
    Journal* j = w->journal;
    long nout = 0;
    for (const Line* l = out_first; l; l = l == out_last ? nullptr : l->next) {
        if (l == j->ref)
            j->ref = nullptr;
        nout++;
    }
    // Before the swap the text is the journal's picture: the walk forward starts past the
    // run that goes.
    const Line* after = out_first ? out_last->next : at->next;
    const long before = find_number(j, w, at, after, nout);
    long nin = 0;
    for (const Line* l = in_first; l; l = l == in_last ? nullptr : l->next)
        nin++;
    put(j, &REC_SPLICE, 1);
    put_num(j, static_cast<unsigned long long>(before));
    put_num(j, static_cast<unsigned long long>(nout));
    put_num(j, static_cast<unsigned long long>(nin));
    for (const Line* l = in_first; l; l = l == in_last ? nullptr : l->next)
        put_text(j, line_text(l), std::strlen(line_text(l)));
    j->jlines += nin - nout;
    j->changed = true;
    if (at != &w->eob) {
        j->ref = at;
        j->refno = before - 1;
    } else {
        j->ref = nullptr;
    }
}

void journal_rewrite(Window* w, Line* line, const char* text, int len) {
    if (!following(w))
        return;
    // One edit from the first character that differs to the last.
    const char* old = line_text(line);
    const int t = static_cast<int>(std::strlen(old));
    int pre = 0;
    while (pre < t && pre < len && old[pre] == text[pre])
        ++pre;
    int suf = 0;
    while (suf < t - pre && suf < len - pre && old[t - 1 - suf] == text[len - 1 - suf])
        ++suf;
    if (pre == t && pre == len)
        return;
    record_edit(w, line_number(w, line), pre, t - pre - suf, text + pre, len - pre - suf, line);
}

void journal_moved(Window* w, const Line* line, Line* now) {
    if (w->journal && w->journal->ref == line)
        w->journal->ref = now;
}

// ---- The journal's file ----------------------------------------------------------------

namespace {

std::string text_sum(const Window* w) {
    std::uint64_t h = FNV64_START;
    for (const Line* l = w->eob.next; l != &w->eob; l = l->next) {
        h = fnv64(h, line_text(l), std::strlen(line_text(l)));
        h = fnv64(h, "\n", 1);
    }
    return hex(h, 16);
}

std::string path_prefix(const std::string& abs) {
    return hex(fnv64(FNV64_START, abs.data(), abs.size()), 16) + "-";
}

struct Header {
    int version = 0;
    std::string path;
    int seen = 0;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, ms = 0, mns = 0;
    std::string sum;
    long pid = 0;
    long long start = 0;
    std::string boot, host;
    std::size_t end = 0; // where the records begin
};

std::string make_header(const Window* w, const std::string& abs, const std::string& sum) {
    const FileStamp& s = w->stamp;
    std::string boot = boot_id();
    if (boot.empty())
        boot = "-";
    const std::string host = host_name();
    std::string h = "pliv journal " + std::to_string(JOURNAL_VERSION) + "\n";
    h += "path " + std::to_string(abs.size()) + " " + abs + "\n";
    h += "file " + std::to_string(s.seen ? 1 : 0) + " " + std::to_string(s.dev) + " " +
         std::to_string(s.ino) + " " + std::to_string(s.size) + " " + std::to_string(s.mtime_s) +
         " " + std::to_string(s.mtime_ns) + " " + sum + "\n";
    h += "proc " + std::to_string(process_id()) + " " +
         std::to_string(process_start(process_id())) + " " + boot + "\n";
    h += "host " + std::to_string(host.size()) + " " + host + "\n\n";
    return h;
}

// A field of `n` bytes after its length: "path 5 /a/bc\n".
bool sized_field(const std::string& d, std::size_t& at, const char* key, std::string& out) {
    const std::string k = std::string(key) + " ";
    if (d.compare(at, k.size(), k) != 0)
        return false;
    at += k.size();
    char* e = nullptr;
    const unsigned long long n = std::strtoull(d.c_str() + at, &e, 10);
    at = static_cast<std::size_t>(e - d.c_str());
    if (at >= d.size() || d[at] != ' ' || n > d.size() - at - 1)
        return false;
    out = d.substr(at + 1, n);
    at += 1 + n;
    if (at >= d.size() || d[at] != '\n')
        return false;
    ++at;
    return true;
}

std::string line_at(const std::string& d, std::size_t& at) {
    const std::size_t nl = d.find('\n', at);
    if (nl == std::string::npos) {
        at = d.size();
        return "";
    }
    std::string s = d.substr(at, nl - at);
    at = nl + 1;
    return s;
}

// False when the data is no journal at all; a later version is read only as far as that.
bool parse_header(const std::string& d, Header& h) {
    std::size_t at = 0;
    const std::string first = line_at(d, at);
    if (first.compare(0, 13, "pliv journal ") != 0)
        return false;
    h.version = std::atoi(first.c_str() + 13);
    if (h.version <= 0)
        return false;
    if (h.version > JOURNAL_VERSION)
        return true;
    if (!sized_field(d, at, "path", h.path))
        return false;
    char sum[64] = {}, boot[128] = {};
    if (std::sscanf(line_at(d, at).c_str(), "file %d %llu %llu %lld %lld %lld %63s", &h.seen,
                    &h.dev, &h.ino, &h.size, &h.ms, &h.mns, sum) != 7)
        return false;
    h.sum = sum;
    if (std::sscanf(line_at(d, at).c_str(), "proc %ld %lld %127s", &h.pid, &h.start, boot) != 3)
        return false;
    h.boot = boot;
    if (!sized_field(d, at, "host", h.host))
        return false;
    if (line_at(d, at) != "" || at > d.size())
        return false;
    h.end = at;
    return true;
}

bool running_elsewhere(const Header& h) {
    std::string boot = boot_id();
    if (boot.empty())
        boot = "-";
    if (h.host != host_name() || h.boot != boot || !process_alive(h.pid))
        return false;
    // A number taken again by another process since is no editor.
    const long long start = process_start(h.pid);
    return h.start == 0 || start == 0 || start == h.start;
}

// ---- Reading records -------------------------------------------------------------------

struct Op {
    char type = 0;
    long a = 0, b = 0;
    std::string text;               // E
    std::vector<std::string> lines; // S, R, B
};

bool get_num(const std::string& d, std::size_t& at, unsigned long long& v) {
    v = 0;
    for (int shift = 0; shift < 63; shift += 7) {
        if (at >= d.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(d[at++]);
        v |= static_cast<unsigned long long>(c & 0x7f) << shift;
        if (!(c & 0x80))
            return true;
    }
    return false;
}

bool get_text(const std::string& d, std::size_t& at, std::string& s) {
    unsigned long long n;
    if (!get_num(d, at, n) || n > d.size() - at)
        return false;
    s = d.substr(at, n);
    at += n;
    // A Line holds no NUL and no line break.
    return s.find('\0') == std::string::npos && s.find('\n') == std::string::npos;
}

bool get_op(const std::string& d, std::size_t& at, Op& op) {
    if (at >= d.size())
        return false;
    op = Op{};
    op.type = d[at++];
    unsigned long long a, b, c, n;
    switch (op.type) {
    case REC_EDIT:
        if (!get_num(d, at, a) || !get_num(d, at, b) || !get_num(d, at, c) ||
            !get_text(d, at, op.text) || a > 1u << 31 || b > 1u << 31 || c > 1u << 31)
            return false;
        op.a = static_cast<long>(a);
        op.b = static_cast<long>(b);
        op.lines.clear();
        op.lines.push_back(std::to_string(c)); // the deleted count, kept with the op
        return true;
    case REC_SPLICE:
        if (!get_num(d, at, a) || !get_num(d, at, b) || !get_num(d, at, n) || n > d.size())
            return false;
        op.a = static_cast<long>(a);
        op.b = static_cast<long>(b);
        break;
    case REC_TEXT:
    case REC_BASE:
        if (!get_num(d, at, n) || n > d.size())
            return false;
        break;
    case REC_COMMIT:
        if (d.size() - at < 4)
            return false;
        op.a = static_cast<long>(static_cast<unsigned char>(d[at]) |
                                 static_cast<unsigned char>(d[at + 1]) << 8 |
                                 static_cast<unsigned char>(d[at + 2]) << 16 |
                                 static_cast<unsigned long>(static_cast<unsigned char>(d[at + 3])) << 24);
        at += 4;
        return true;
    default:
        return false;
    }
    op.lines.resize(n);
    for (std::string& s : op.lines)
        if (!get_text(d, at, s))
            return false;
    return true;
}

// The journal's commits, each a run of records whose checksum holds, up to the first that is
// cut short or damaged; `dropped` counts the records from there on.
std::vector<std::vector<Op>> read_commits(const std::string& d, std::size_t from, int& dropped) {
    std::vector<std::vector<Op>> commits;
    std::vector<Op> batch;
    std::size_t at = from, start = from;
    dropped = 0;
    Op op;
    for (;;) {
        const std::size_t was = at;
        if (!get_op(d, at, op)) {
            if (was < d.size())
                dropped += static_cast<int>(batch.size()) + 1;
            else
                dropped += static_cast<int>(batch.size());
            return commits;
        }
        if (op.type != REC_COMMIT) {
            batch.push_back(std::move(op));
            continue;
        }
        const std::uint32_t want = fnv32(FNV32_START, d.data() + start, was - start);
        if (static_cast<std::uint32_t>(op.a) != want) {
            dropped += static_cast<int>(batch.size());
            // The records after the damage are counted as far as they can be read.
            while (get_op(d, at, op))
                if (op.type != REC_COMMIT)
                    dropped++;
            return commits;
        }
        commits.push_back(std::move(batch));
        batch.clear();
        start = at;
    }
}

// ---- Applying records to a text --------------------------------------------------------

struct Applier {
    Window* w;
    long n = 0;          // Lines in the text
    Line* cur = nullptr; // a Line whose number is known, or the sentinel (number n)
    long curno = 0;
    long line = 0;       // where the last change was
    int idx = 0;

    Line* seek(long k) {
        Line* const eob = &w->eob;
        // From the known Line, the start or the end, whichever is nearest.
        long from_cur = cur ? std::labs(k - curno) : n + 1;
        Line* l;
        long at;
        if (k <= from_cur && k <= n - k) {
            l = eob->next;
            at = 0;
        } else if (n - k <= from_cur) {
            l = eob;
            at = n;
        } else {
            l = cur;
            at = curno;
        }
        for (; at < k; ++at)
            l = l->next;
        for (; at > k; --at)
            l = l->prev;
        cur = l;
        curno = k;
        return l;
    }

    // False when the record does not fit the text (it is not applied) or memory runs out.
    bool apply(const Op& op, bool base_wanted) {
        Line* const eob = &w->eob;
        switch (op.type) {
        case REC_EDIT: {
            const long ndel = std::atol(op.lines[0].c_str());
            if (op.a >= n)
                return false;
            Line* l = seek(op.a);
            const long len = line_length(l);
            if (op.b > len || ndel > len - op.b)
                return false;
            Line* r = line_replace(l, static_cast<int>(op.b), static_cast<int>(ndel), op.text.data(),
                                   static_cast<int>(op.text.size()));
            if (!r)
                return false;
            cur = r;
            line = op.a;
            idx = static_cast<int>(op.b + static_cast<long>(op.text.size()));
            return true;
        }
        case REC_SPLICE: {
            if (op.a > n || op.b > n - op.a)
                return false;
            Line* first = seek(op.a);
            Line* end = first;
            for (long i = 0; i < op.b; ++i)
                end = end->next;
            if (first != end)
                lines_free(first, end);
            for (const std::string& s : op.lines)
                if (line_insert(end, s.data(), static_cast<int>(s.size())) == end)
                    return false;
            n += static_cast<long>(op.lines.size()) - op.b;
            cur = end;
            curno = op.a + static_cast<long>(op.lines.size());
            line = curno;
            idx = 0;
            return true;
        }
        case REC_BASE:
            if (!base_wanted)
                return true;
            [[fallthrough]];
        case REC_TEXT:
            if (!list_empty(eob))
                lines_free(eob->next, eob);
            n = 0;
            for (const std::string& s : op.lines) {
                if (line_insert(eob, s.data(), static_cast<int>(s.size())) == eob)
                    return false;
                n++;
            }
            cur = nullptr;
            line = 0;
            idx = 0;
            return true;
        default:
            return false;
        }
    }
};

struct Replayed {
    bool ok = true;  // every whole record applied
    int dropped = 0; // records cut short or damaged
    long line = 0;   // the last change
    int idx = 0;
};

// Apply the journal's records to w's text, which is the file's (base_wanted false) or is
// made from the journal's copy of it.
Replayed replay(Window* w, const std::string& data, const Header& h, bool base_wanted) {
    Replayed r;
    Applier a{w};
    a.n = 0;
    for (const Line* l = w->eob.next; l != &w->eob; l = l->next)
        a.n++;
    for (const auto& commit : read_commits(data, h.end, r.dropped)) {
        for (const Op& op : commit)
            if (!a.apply(op, base_wanted)) {
                r.ok = false;
                break;
            }
        if (!r.ok)
            break;
    }
    r.line = a.line;
    r.idx = a.idx;
    return r;
}

bool has_base(const std::string& data, const Header& h) {
    return h.end < data.size() && data[h.end] == REC_BASE;
}

// The text of an earlier journal in an emergency file of its own; "" when none was written.
std::string rescue_journal(Window* w, const std::string& data, const Header& h, bool from_base) {
    Window* tmp = window_alloc(w->name);
    if (!tmp)
        return "";
    if (!from_base)
        for (const Line* l = w->eob.next; l != &w->eob; l = l->next)
            line_insert(&tmp->eob, line_text(l), -1);
    tmp->stamp = w->stamp;
    std::string where;
    const Replayed r = replay(tmp, data, h, from_base);
    if (!r.ok || !file_rescue(tmp, where))
        where.clear();
    if (!list_empty(&tmp->eob))
        lines_free(tmp->eob.next, &tmp->eob);
    window_free(tmp);
    return where;
}

// Whether the file holds the text the journal's changes were made to. A file written again
// with the same text (an EXIT without changes, another editor's save) still takes them; the
// file's identity and time are kept in the header for a look by hand.
bool file_matches(const Window* w, const Header& h, const std::string& sum) {
    const FileStamp& s = w->stamp;
    return (s.seen ? 1 : 0) == h.seen && s.size == h.size && sum == h.sum;
}


bool sync_pending() {
    Window* w = curwin;
    if (!w)
        return false;
    do {
        if (w->journal && !w->journal->failed && w->journal->written > w->journal->synced)
            return true;
        w = w->next;
    } while (w != curwin);
    return false;
}

void sync_all() {
    Window* w = curwin;
    if (!w)
        return;
    do {
        if (Journal* j = w->journal; j && !j->failed && j->written > j->synced) {
            if (journal_sync(j->fd))
                j->synced = j->written;
        }
        w = w->next;
    } while (w != curwin);
}

void commit(Window* w) {
    Journal* j = w->journal;
    if (j->buf.empty() && j->written == j->synced)
        return;
    if (j->buf.empty())
        return;
    const std::uint32_t s = j->sum;
    const char rec[5] = {REC_COMMIT, static_cast<char>(s & 0xff), static_cast<char>(s >> 8 & 0xff),
                         static_cast<char>(s >> 16 & 0xff), static_cast<char>(s >> 24 & 0xff)};
    j->buf.append(rec, 5);
    j->sum = FNV32_START;
    write_out(w);
}

} // namespace

void journal_open(Window* w) {
    if (!journal_on || w->journal)
        return;
    const std::string name = shown_text(w->name);
    const std::string folder = journal_folder();
    const std::string why = journal_folder_make(folder);
    if (!why.empty()) {
        start_notice(Notice::not_journalled, message_text(msg::not_journalled, name.c_str(), shown_text(why.c_str()).c_str()));
        return;
    }
    const std::string abs = absolute_name(w->name);
    const std::string prefix = path_prefix(abs);
    const std::string sum = text_sum(w);
    std::string note;     // the message for the control row, and its rank among the notices
    Notice rank = Notice::recovery;
    std::vector<std::pair<std::string, std::string>> earlier; // journals of ended runs
    std::vector<std::string> names = journal_names(folder, prefix);
    for (const std::string& leaf : names) {
        const std::string path = folder + "/" + leaf;
        std::string data, bad;
        if (!journal_read(path, data, bad)) {
            note = message_text(msg::journal_left_alone, name.c_str(),
                                shown_text(bad.c_str()).c_str());
            rank = Notice::recovery;
            continue;
        }
        Header h;
        if (!parse_header(data, h)) {
            note = message_text(msg::journal_left_alone, name.c_str(),
                                msg::jr_no_journal);
            rank = Notice::recovery;
            continue;
        }
        if (h.version > JOURNAL_VERSION) {
            note = message_text(msg::journal_left_alone, name.c_str(),
                                msg::jr_later_version);
            rank = Notice::recovery;
            continue;
        }
        if (h.path != abs)
            continue; // another file whose name gives the same tag
        if (h.pid == process_id() && h.host == host_name())
            continue; // another window of this run
        if (running_elsewhere(h)) {
            note = message_text(msg::also_edited, name.c_str(), static_cast<int>(h.pid));
            rank = Notice::also_edited;
            continue;
        }
        earlier.emplace_back(path, std::move(data));
    }

    // This window's own journal, its header written before any change.
    Journal* j = new Journal;
    j->path = folder + "/" + prefix + std::to_string(process_id()) + "-" + std::to_string(++serial);
    std::string cwhy;
    j->fd = journal_create(j->path, cwhy);
    const std::string header = make_header(w, abs, sum);
    if (j->fd < 0 || !journal_put(j->fd, header.data(), header.size(), cwhy)) {
        if (j->fd >= 0) {
            journal_close(j->fd);
            journal_remove(j->path);
        }
        delete j;
        start_notice(Notice::not_journalled, message_text(msg::not_journalled, name.c_str(), shown_text(cwhy.c_str()).c_str()));
        return;
    }
    j->header_len = j->written = j->synced = static_cast<long long>(header.size());
    j->jlines = w->nlines;
    w->journal = j;

    std::vector<std::string> rescued;
    bool recovered = false;
    std::vector<bool> done(earlier.size(), false);
    for (std::size_t e = 0; e < earlier.size(); ++e) {
        if (done[e])
            continue;
        const std::string& path = earlier[e].first;
        const std::string& data = earlier[e].second;
        Header h;
        parse_header(data, h);
        const bool matches = file_matches(w, h, sum);
        if (recovered || (!matches && !has_base(data, h))) {
            if (!recovered) {
                note = message_text(msg::journal_cannot_apply, name.c_str(),
                                    shown_text(path.c_str()).c_str());
                j->declined.push_back(path);
                continue;
            }
            // A second window of the earlier run: its text goes to an emergency file.
            std::string where = rescue_journal(w, data, h, !matches);
            if (!where.empty()) {
                rescued.push_back(where);
                journal_remove(path);
            } else {
                j->declined.push_back(path);
            }
            continue;
        }
        if (!matches) {
            // The file changed since: the journal's copy of the text it began from gives it.
            if (!ctl_yesno(message_text(msg::journal_file_changed, name.c_str(),
                                        emergency_name(w->name).c_str()).c_str())) {
                j->declined.push_back(path);
                continue;
            }
            std::string where = rescue_journal(w, data, h, true);
            if (where.empty()) {
                j->declined.push_back(path);
                continue;
            }
            rescued.push_back(where);
            journal_remove(path);
            continue;
        }
        if (!ctl_yesno(message_text(msg::recover_question, name.c_str()).c_str())) {
            j->declined.push_back(path);
            continue;
        }
        // The other windows of that run first, while the window still holds the file's text
        // their changes were made to: each goes to an emergency file.
        for (std::size_t o = e + 1; o < earlier.size(); ++o) {
            Header oh;
            parse_header(earlier[o].second, oh);
            const bool omatches = file_matches(w, oh, sum);
            if (!omatches && !has_base(earlier[o].second, oh))
                continue; // asked about no more, kept: the note above names such a journal
            done[o] = true;
            std::string where = rescue_journal(w, earlier[o].second, oh, !omatches);
            if (!where.empty()) {
                rescued.push_back(where);
                journal_remove(earlier[o].first);
            } else {
                j->declined.push_back(earlier[o].first);
            }
        }
        const Replayed r = replay(w, data, h, false);
        window_count_lines(w);
        w->cline = w->eob.next;
        w->cabove = 0;
        // The cursor at the last change.
        long k = std::min<long>(r.line, w->nlines);
        for (long i = 0; i < k; ++i)
            w->cline = w->cline->next;
        w->cabove = static_cast<int>(k);
        w->cidx = w->cline == &w->eob ? 0 : std::min(r.idx, line_length(w->cline));
        w->cidx = char_start(line_text(w->cline), w->cidx);
        w->modified = 1;
        w->hist.clean_known = false;
        j->jlines = w->nlines;
        // The recovered text is this window's first record, so that another crash keeps it.
        put_whole_text(j, w, REC_TEXT);
        j->changed = true;
        commit(w);
        if (journal_sync(j->fd))
            j->synced = j->written;
        recovered = true;
        if (r.dropped > 0 || !r.ok) {
            note = message_text(msg::journal_damaged, name.c_str(), r.dropped + (r.ok ? 0 : 1));
            rank = Notice::recovery;
        }
        if (!j->failed)
            journal_remove(path);
        else
            j->declined.push_back(path);
    }
    if (!rescued.empty()) {
        note = message_text(msg::journal_rescued, name.c_str(), shown_text(rescued[0].c_str()).c_str());
        rank = Notice::recovery;
    }
    if (!note.empty())
        start_notice(rank, note);
    in_set_idle(sync_pending, sync_all, 1000);
}

void journal_command_begin() {
    Window* w = curwin;
    if (!w)
        return;
    do {
        if (Journal* j = w->journal) {
            j->ref = w->cline == &w->eob ? nullptr : w->cline;
            j->refno = w->cabove;
            if (j->jlines != w->nlines)
                j->snapshot = true;
        }
        w = w->next;
    } while (w != curwin);
}

void journal_command_done() {
    Window* w = curwin;
    if (!w)
        return;
    do {
        Journal* j = w->journal;
        if (j && !j->failed) {
            if (j->jlines != w->nlines)
                j->snapshot = true;
            if (j->snapshot) {
                put_whole_text(j, w, REC_TEXT);
                j->jlines = w->nlines;
                j->snapshot = false;
                j->changed = true;
            }
            if (!w->modified && j->changed) {
                // The text is its file's again: the journal goes back to its header.
                j->buf.clear();
                j->sum = FNV32_START;
                if (journal_cut(j->fd, j->header_len)) {
                    j->written = j->synced = j->header_len;
                    j->changed = false;
                }
            } else {
                commit(w);
            }
        }
        w = w->next;
    } while (w != curwin);
}

void journal_flush(Window* w) {
    Journal* j = w->journal;
    if (j && !j->failed && j->written > j->synced && journal_sync(j->fd))
        j->synced = j->written;
}

void journal_end(Window* w, bool saved) {
    Journal* j = w->journal;
    if (!j)
        return;
    journal_close(j->fd);
    journal_remove(j->path);
    if (saved)
        for (const std::string& p : j->declined)
            journal_remove(p);
    delete j;
    w->journal = nullptr;
}

void journal_forget(Window* w) {
    Journal* j = w->journal;
    if (!j)
        return;
    journal_close(j->fd);
    delete j;
    w->journal = nullptr;
}

std::string journal_path(const Window* w) { return w->journal ? w->journal->path : ""; }
long long journal_synced(const Window* w) { return w->journal ? w->journal->synced : 0; }

bool journal_keeps(const Window* w) { return w->journal && !w->journal->failed; }
