// The settings a user gives with COMND's `set` or a `set` line of the key file: one record,
// read by search, display, movement and typing. Each setting is one row of `setting_rows`
// with the words it takes; a name or a word may be shortened to any prefix that is unique.
// With no setting given every field keeps its start value, which is the editor's designed
// behaviour.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/messages.h"
#include "text/text.h"

UserSettings user_settings;

namespace {

// A number from `low` to `high` written in decimal digits only; -1 for anything else.
int small_number(const std::string& v, int low, int high) {
    if (v.empty() || v.size() > 4)
        return -1;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n >= low && n <= high ? n : -1;
}

// Which of `words` `v` is, as a unique prefix; -1 for none or more than one.
int one_of(const std::string& v, std::initializer_list<const char*> words) {
    int found = -1, i = 0;
    for (const char* w : words) {
        const std::string word = w;
        if (word == v)
            return i;
        if (!v.empty() && word.compare(0, v.size(), v) == 0)
            found = found == -1 ? i : -2;
        i++;
    }
    return found < 0 ? -1 : found;
}

bool set_case(UserSettings& s, const std::string& v) {
    const int i = one_of(v, {"exact", "blind"});
    if (i >= 0)
        s.case_exact = i == 0;
    return i >= 0;
}

bool set_find(UserSettings& s, const std::string& v) {
    const int i = one_of(v, {"plain", "pattern"});
    if (i >= 0)
        s.find_pattern = i == 1;
    return i >= 0;
}

bool set_tabs(UserSettings& s, const std::string& v) {
    const int n = small_number(v, 1, MAX_TAB_WIDTH);
    if (n > 0)
        s.tabs = n;
    return n > 0;
}

bool set_indent(UserSettings& s, const std::string& v) {
    const int i = one_of(v, {"on", "off"});
    if (i >= 0)
        s.indent = i == 0;
    return i >= 0;
}

bool set_expand(UserSettings& s, const std::string& v) {
    if (one_of(v, {"off"}) == 0) {
        s.expand = 0;
        return true;
    }
    const int n = small_number(v, 1, MAX_TAB_WIDTH);
    if (n > 0)
        s.expand = n;
    return n > 0;
}

bool set_fill(UserSettings& s, const std::string& v) {
    const int n = small_number(v, 1, 9999);
    if (n > 0)
        s.fill = n;
    return n > 0;
}

bool set_hint(UserSettings& s, const std::string& v) {
    const int i = one_of(v, {"on", "off"});
    if (i >= 0)
        s.hint = i == 0;
    return i >= 0;
}

struct SettingRow {
    const char* name;
    bool (*set)(UserSettings&, const std::string&);
    std::string (*show)(const UserSettings&);
};

const SettingRow setting_rows[] = {
    {"case", set_case, [](const UserSettings& s) { return std::string(s.case_exact ? "exact" : "blind"); }},
    {"find", set_find, [](const UserSettings& s) { return std::string(s.find_pattern ? "pattern" : "plain"); }},
    {"tabs", set_tabs, [](const UserSettings& s) { return std::to_string(s.tabs); }},
    {"indent", set_indent, [](const UserSettings& s) { return std::string(s.indent ? "on" : "off"); }},
    {"expand", set_expand,
     [](const UserSettings& s) { return s.expand ? std::to_string(s.expand) : std::string("off"); }},
    {"fill", set_fill,
     [](const UserSettings& s) { return s.fill ? std::to_string(s.fill) : std::string("window"); }},
    {"hint", set_hint, [](const UserSettings& s) { return std::string(s.hint ? "on" : "off"); }},
};

} // namespace

bool setting_apply(UserSettings& s, const std::string& name, const std::string& value,
                   std::string& why) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(std::size(setting_rows)); i++) {
        const std::string row = setting_rows[i].name;
        if (row == name) {
            found = i;
            break;
        }
        if (!name.empty() && row.compare(0, name.size(), name) == 0)
            found = found == -1 ? i : -2;
    }
    if (found == -2) {
        why = message_text(msg::ambiguous_setting, name.c_str());
        return false;
    }
    if (found < 0) {
        why = message_text(msg::unknown_setting, name.c_str());
        return false;
    }
    const SettingRow& row = setting_rows[found];
    UserSettings changed = s;
    if (!row.set(changed, value)) {
        why = message_text(msg::bad_setting, row.name, value.c_str());
        return false;
    }
    s = changed;
    return true;
}

bool setting_line(UserSettings& s, const std::string& line, std::string& why) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t b = line.find_first_not_of(" \t", at);
        if (b == std::string::npos)
            break;
        std::size_t e = line.find_first_of(" \t", b);
        if (e == std::string::npos)
            e = line.size();
        words.push_back(line.substr(b, e - b));
        at = e;
    }
    if (words.size() < 2) {
        why = message_text(msg::missing_argument, words.empty() ? "set" : words[0].c_str());
        return false;
    }
    if (words.size() > 2) {
        // The value as given: everything after the name.
        const std::size_t name_end = line.find(words[0]) + words[0].size();
        const std::size_t value = line.find_first_not_of(" \t", name_end);
        why = message_text(msg::bad_setting, words[0].c_str(), line.substr(value).c_str());
        return false;
    }
    return setting_apply(s, words[0], words[1], why);
}

std::vector<std::string> settings_shown(const UserSettings& s) {
    std::vector<std::string> out;
    for (const SettingRow& row : setting_rows)
        out.push_back(std::string(row.name) + " " + row.show(s));
    return out;
}

void settings_clear() { user_settings = UserSettings{}; }
