// Keys typed into the data display go straight to the module's port, one byte per key, as on a simple
// terminal. Only characters and the named control keys produce a byte: function keys, Pause and the
// other keys without a character send nothing, so no key can send an XOFF or a stray letter by accident.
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
    Other,  // function keys, Insert, Pause, Caps Lock, Shift, ...
};

struct TerminalKeyPress {
    TerminalKey key = TerminalKey::Other;
    char32_t ch = 0;  // Character: the character the layout gives (Shift and Caps Lock already applied)
    bool ctrl = false;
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
