// Keys typed into the data display go straight to the module's port, one byte per key, as on a simple
// terminal. Characters and the named control keys produce their byte; the keys without a character send their
// key codes (F1 to F24 0x70 to 0x87, Pause 0x13, Insert 0x2D, the keypad's 5 with Num Lock off 0x0C, ...), as
// do the keypad's operators with Shift.
// The caret keys, Tab, Delete, Caps Lock, every key with Alt and every key with Ctrl (but Ctrl+C and Ctrl+Z)
// send nothing.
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
    Function,        // F1 ... F24, numbered in `function`
    KeypadOperator,  // the keypad's *, +, -, . and /, as `ch`
    Pause,
    Insert,
    Clear,  // the keypad's 5 while Num Lock is off
    PrintScreen,
    NumLock,
    ScrollLock,
    WindowsLeft,
    WindowsRight,
    WindowsMenu,
    Other,  // Caps Lock, Shift, ...
};

struct TerminalKeyPress {
    TerminalKey key = TerminalKey::Other;
    char32_t ch = 0;  // Character: the character the layout gives (Shift and Caps Lock already applied)
    bool ctrl = false;
    int function = 0;  // Function: 1 for F1
    bool shift = false;
    bool alt = false;  // keys with Alt belong to the window's menus, not to the terminal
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
