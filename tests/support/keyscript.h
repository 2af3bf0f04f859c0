// Key scripts: the readable notation in which tests write what the user types.
//
//   <PF1> <KP7> <KP-> <KP,> <KP.> <ENTER> <UP> <F10> <FIND> <DEL> <C-Z> <RET> "typed text"
//
// Every token is one key (a quoted string is one key per character; a UTF-8 character written
// as itself is one key of its bytes). Key names follow the
// keys of a VT220 with the keypad in application mode: <PF1>..<PF4>, <KP0>..<KP9>, <KP->,
// <KP,>, <KP.>, <ENTER> (keypad Enter), <UP> <DOWN> <RIGHT> <LEFT>, <FIND> <INSERT> <REMOVE>
// <SELECT> <PREV> <NEXT>, <F6>..<F20> (<HELP> is F15, <DO> is F16), <DEL>; single bytes
// <RET> <LF> <TAB> <BS> <ESC> <SP>, <C-x> for a control character, <xHH> for any byte;
// <GOLD> is <PF1>. A token may be followed by *N to repeat it N times. "#" starts a comment.
// Inside quotes: \" \\ \t \n \r \xHH. <SCREEN> is not a key: it marks the point at which a
// case's expected screen is taken. Nor is <RESIZE 30x100>: there the terminal takes 30 rows
// and 100 columns (and tells the editor so) before the next key.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct KeyScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TermResize {
    std::size_t at; // number of keys before it
    int rows;
    int cols;
};

struct KeyScript {
    std::vector<std::string> keys;      // the bytes of each key, in order
    std::vector<std::size_t> marks;     // number of keys before each <SCREEN>
    std::vector<TermResize> resizes;    // every <RESIZE>, in order
    std::string bytes() const;          // all keys one after another
    // Byte offsets at which a key begins, and the offset just past the last key: the points
    // at which the editor is between two keys.
    std::vector<std::size_t> boundaries() const;
};

// Parse a key script; throws KeyScriptError naming the bad token.
KeyScript parse_keys(std::string_view script);
// The bytes of a key script (parse_keys(script).bytes()).
std::string key_bytes(std::string_view script);
// The bytes of one key name without the angle brackets ("KP7", "C-Z"); throws when unknown.
std::string key_named(std::string_view name);
