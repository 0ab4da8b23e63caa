#include "orvanta/core/terminal_keys.h"

namespace corv {

namespace {

TerminalKeyResult Send(std::uint8_t byte) { return {TerminalAction::Send, byte}; }

// The key code of a keypad operator, sent with Shift.
TerminalKeyResult KeypadOperatorCode(char32_t op)
{
    switch (op) {
    case U'*':
        return Send(0x6a);
    case U'+':
        return Send(0x6b);
    case U'-':
        return Send(0x6d);
    case U'.':
        return Send(0x6e);
    case U'/':
        return Send(0x6f);
    default:
        return {};
    }
}

}  // namespace

TerminalKeyResult TerminalKeyToByte(const TerminalKeyPress& press)
{
    switch (press.key) {
    case TerminalKey::PageUp:
    case TerminalKey::PageDown:
        return {TerminalAction::Scroll, 0};
    case TerminalKey::Home:
    case TerminalKey::End:
    case TerminalKey::Left:
    case TerminalKey::Right:
    case TerminalKey::Up:
    case TerminalKey::Down:
        return {};
    default:
        break;
    }
    if (press.alt)
        return {};
    if (press.ctrl) {
        if (press.key == TerminalKey::Character && (press.ch == 'c' || press.ch == 'C'))
            return {TerminalAction::Copy, 0};
        if (press.key == TerminalKey::Character && (press.ch == 'z' || press.ch == 'Z'))
            return Send(0x1a);  // ends an SMS text
        return {};
    }
    switch (press.key) {
    case TerminalKey::Enter:
        return Send(0x0d);
    case TerminalKey::Backspace:
        return Send(0x08);
    case TerminalKey::Escape:
        return Send(0x1b);
    case TerminalKey::Function:
        if (press.function >= 1 && press.function <= 24)
            return Send(static_cast<std::uint8_t>(0x6f + press.function));
        return {};
    case TerminalKey::KeypadOperator:
        if (press.shift)
            return KeypadOperatorCode(press.ch);
        if (KeypadOperatorCode(press.ch).action == TerminalAction::Send)
            return Send(static_cast<std::uint8_t>(press.ch));
        return {};
    case TerminalKey::Pause:
        return Send(0x13);
    case TerminalKey::Insert:
        return Send(0x2d);
    case TerminalKey::Clear:
        return Send(0x0c);
    case TerminalKey::PrintScreen:
        return Send(0x2c);
    case TerminalKey::NumLock:
    case TerminalKey::ScrollLock:
        return {};  // lock keys, like Caps Lock, only switch their lock: a byte 0x90 or 0x91 would spoil the next command
    case TerminalKey::WindowsLeft:
        return Send(0x5b);
    case TerminalKey::WindowsRight:
        return Send(0x5c);
    case TerminalKey::WindowsMenu:
        return Send(0x5d);
    case TerminalKey::Character:
        // Printable ASCII only: one key, one byte. Shift with a letter gives the capital whatever Caps Lock says.
        if (press.shift && press.ch >= U'a' && press.ch <= U'z')
            return Send(static_cast<std::uint8_t>(press.ch - U'a' + U'A'));
        if (press.ch >= 0x20 && press.ch < 0x7f)
            return Send(static_cast<std::uint8_t>(press.ch));
        return {};
    default:
        return {};  // Tab, Delete and the rest
    }
}

}  // namespace corv
