// Display texts of keyboard shortcuts, such as "Ctrl+Shift+F5", for the accelerator part of menu items. Keys
// are the desktop's virtual key codes as accelerator tables store them; names are those of a US keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace corv::controls {

// Flags of an accelerator entry.
enum : std::uint8_t {
    FVIRTKEY = 0x01,  // the key is a virtual key code, not a character
    FSHIFT = 0x04,
    FCONTROL = 0x08,
    FALT = 0x10,
};

struct ACCEL {
    std::uint8_t fVirt = 0;
    std::uint16_t key = 0;
    std::uint16_t cmd = 0;
};

// Virtual key codes with a name of their own.
enum : unsigned {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_PAUSE = 19,
    VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
    VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_SNAPSHOT = 44, VK_INSERT = 45, VK_DELETE = 46,
    VK_HELP = 47, VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
    VK_DIVIDE = 111, VK_F1 = 112, VK_F24 = 135, VK_NUMLOCK = 144, VK_SCROLL = 145,
};

// The key's name; `extended` chooses the navigation block (Delete, Home, the arrows) over the numeric
// keypad keys that share their scan codes (Num Del, Num 7, Num 4). Empty for a key without a name.
std::string VirtualKeyName(unsigned virtualKey, bool extended);

class CAccelKeyText {
public:
    CAccelKeyText() = default;
    explicit CAccelKeyText(const ACCEL* entry) : m_pAccel(entry) {}

    // Modifiers in the order Ctrl, Shift, Alt, then the key: its name for a virtual key, else the
    // character itself (nothing for Escape).
    void GetText(std::string& text) const;

private:
    const ACCEL* m_pAccel = nullptr;
};

// Appends the key's name, lower case but for its first letter ("Delete", "Ctrl"), then "+" unless `last`.
void FormatVirtualKeyName(std::string& text, unsigned virtualKey, bool last);

}  // namespace corv::controls
