// Keys typed into the data display go straight to the module's port, one byte per key, as on a simple
// terminal. Characters, the named control keys and the function keys produce a byte (F1 to F24 their key
// codes, 0x70 to 0x87); Pause, Insert and the other keys without a character send nothing, so no key can send
// an XOFF or a stray letter by accident.
#pragma once

#include <cstdint>

namespace corv {

enum class TerminalKey {
    Character,  // a key that types `ch`
    Enter,
    Backspace,
    Escape,
    Tab,
    Delete,
    PageUp,
    PageDown,
    Home,
    End,
    Left,
    Right,
    Up,
    Down,
    Function,  // F1 ... F24, numbered in `function`
    Other,     // Insert, Pause, Caps Lock, Shift, ...
};

struct TerminalKeyPress {
    TerminalKey key = TerminalKey::Other;
    char32_t ch = 0;  // Character: the character the layout gives (Shift and Caps Lock already applied)
    bool ctrl = false;
    int function = 0;  // Function: 1 for F1
};

enum class TerminalAction {
    Drop,    // nothing happens
    Scroll,  // the display handles the key itself
    Copy,    // the selection goes to the clipboard
    Send,    // `byte` goes to the port
};

struct TerminalKeyResult {
    TerminalAction action = TerminalAction::Drop;
    std::uint8_t byte = 0;
};

TerminalKeyResult TerminalKeyToByte(const TerminalKeyPress& press);

}  // namespace corv
