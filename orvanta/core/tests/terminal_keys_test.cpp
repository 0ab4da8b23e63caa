// Keys typed into the data display: which byte each sends, and which send nothing.
#include "orvanta/core/terminal_keys.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

// Each row is one key press with its modifiers and the expected result. The modifier rows matter
// most when the mapping changes, since the same key can send a character, send a key code or do
// nothing.
TEST(TerminalKeys, KeyTable)
{
    using K = TerminalKey;
    using A = TerminalAction;
    struct Row {
        const char* name;
        // Filled by position: key, character, Ctrl, function-key number, Shift, Alt. Values left
        // out at the end keep their defaults, so {K::Function, 0, false, 5, true} is Shift+F5.
        TerminalKeyPress press;
        A action;
        // Has a meaning for Send rows alone; the others hold 0 as a filler.
        std::uint8_t byte;
    };
    // Function keys count up from 0x70: F12 gives 0x70 + 11 = 0x7b and F24 gives 0x70 + 23 = 0x87.
    // A keypad operator sends its character, but with Shift its key code: '*' is 0x2a plain and
    // 0x6a with Shift. Of the Ctrl rows just Ctrl+Z sends, giving 26 (0x1a), the place of Z in the
    // alphabet. As a Character, a code below the blank, DEL or a non-ASCII one is dropped,
    // although named keys such as Escape do send control bytes.
    const Row rows[] = {
        {"a", {K::Character, U'a', false}, A::Send, 'a'},
        {"Shift+A (or Caps Lock) types A", {K::Character, U'A', false}, A::Send, 'A'},
        {"Shift+0 types )", {K::Character, U')', false}, A::Send, ')'},
        {"keypad digit", {K::Character, U'7', false}, A::Send, '7'},
        {"space", {K::Character, U' ', false}, A::Send, 0x20},
        {"tilde", {K::Character, U'~', false}, A::Send, '~'},
        {"Enter", {K::Enter, 0, false}, A::Send, 0x0d},
        {"Backspace", {K::Backspace, 0, false}, A::Send, 0x08},
        {"Esc", {K::Escape, 0, false}, A::Send, 0x1b},
        {"Ctrl+Z ends an SMS text", {K::Character, U'z', true}, A::Send, 0x1a},
        {"Ctrl+C copies", {K::Character, U'c', true}, A::Copy, 0},
        {"Ctrl+V does nothing", {K::Character, U'v', true}, A::Drop, 0},
        {"Ctrl+Enter does nothing", {K::Enter, 0, true}, A::Drop, 0},
        {"Page Up scrolls", {K::PageUp, 0, false}, A::Scroll, 0},
        {"Page Down scrolls", {K::PageDown, 0, true}, A::Scroll, 0},
        {"Home", {K::Home, 0, false}, A::Drop, 0},
        {"End", {K::End, 0, false}, A::Drop, 0},
        {"Left", {K::Left, 0, false}, A::Drop, 0},
        {"Up", {K::Up, 0, false}, A::Drop, 0},
        {"Tab", {K::Tab, 0, false}, A::Drop, 0},
        {"Delete", {K::Delete, 0, false}, A::Drop, 0},
        {"F1 sends its key code", {K::Function, 0, false, 1}, A::Send, 0x70},
        {"F12", {K::Function, 0, false, 12}, A::Send, 0x7b},
        {"F24", {K::Function, 0, false, 24}, A::Send, 0x87},
        {"Ctrl+F1 does nothing", {K::Function, 0, true, 1}, A::Drop, 0},
        {"Shift+F5", {K::Function, 0, false, 5, true}, A::Send, 0x74},
        {"Pause sends its key code", {K::Pause, 0, false}, A::Send, 0x13},
        {"Insert", {K::Insert, 0, false}, A::Send, 0x2d},
        {"keypad 5 with Num Lock off", {K::Clear, 0, false}, A::Send, 0x0c},
        {"Print Screen", {K::PrintScreen, 0, false}, A::Send, 0x2c},
        {"Num Lock sends nothing", {K::NumLock, 0, false}, A::Drop, 0},
        {"Scroll Lock sends nothing", {K::ScrollLock, 0, false}, A::Drop, 0},
        {"left Windows key", {K::WindowsLeft, 0, false}, A::Send, 0x5b},
        {"right Windows key", {K::WindowsRight, 0, false}, A::Send, 0x5c},
        {"menu key", {K::WindowsMenu, 0, false}, A::Send, 0x5d},
        {"Shift+Pause", {K::Pause, 0, false, 0, true}, A::Send, 0x13},
        {"Ctrl+Insert does nothing", {K::Insert, 0, true}, A::Drop, 0},
        {"keypad *", {K::KeypadOperator, U'*', false}, A::Send, '*'},
        {"keypad /", {K::KeypadOperator, U'/', false}, A::Send, '/'},
        {"Shift+keypad * sends its key code", {K::KeypadOperator, U'*', false, 0, true}, A::Send, 0x6a},
        {"Shift+keypad +", {K::KeypadOperator, U'+', false, 0, true}, A::Send, 0x6b},
        {"Shift+keypad -", {K::KeypadOperator, U'-', false, 0, true}, A::Send, 0x6d},
        {"Shift+keypad .", {K::KeypadOperator, U'.', false, 0, true}, A::Send, 0x6e},
        {"Shift+keypad /", {K::KeypadOperator, U'/', false, 0, true}, A::Send, 0x6f},
        {"Ctrl+keypad + does nothing", {K::KeypadOperator, U'+', true}, A::Drop, 0},
        {"Shift+a with Caps Lock on types A", {K::Character, U'a', false, 0, true}, A::Send, 'A'},
        {"Alt+a sends nothing", {K::Character, U'a', false, 0, false, true}, A::Drop, 0},
        {"Alt+F4 sends nothing", {K::Function, 0, false, 4, false, true}, A::Drop, 0},
        {"Caps Lock, Shift and the like send nothing", {K::Other, 0, false}, A::Drop, 0},
        {"non-ASCII character", {K::Character, U'\u00e4', false}, A::Drop, 0},
        {"control character as a character", {K::Character, U'\x13', false}, A::Drop, 0},
        {"DEL as a character", {K::Character, U'\x7f', false}, A::Drop, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The result depends on the press alone, so the rows can stand in any order.
        const TerminalKeyResult result = TerminalKeyToByte(row.press);
        EXPECT_EQ(result.action, row.action);
        // With Copy, Scroll or Drop the byte is left unchecked, so callers should look at the
        // action before they use it.
        if (row.action == A::Send) {
            EXPECT_EQ(result.byte, row.byte);
        }
    }
}

}  // namespace
}  // namespace corv
