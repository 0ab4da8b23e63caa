/*
 * Turns key codes into the texts shown for shortcuts. VirtualKeyName looks a code up in two
 * navigation tables, then computes letters, digits, function and keypad keys, then falls back to a
 * switch. GetText puts the modifiers of an accelerator entry before that name, while
 * FormatVirtualKeyName builds a text key by key over several calls.
 */
#include "orvanta/controls/accel_key_text.h"

#include <cctype>

namespace corv::controls {

namespace {

std::string Numbered(const char* prefix, unsigned n)
{
    std::string name(prefix);
    name.append(std::to_string(n));
    return name;
}

}  // namespace

std::string VirtualKeyName(unsigned vk, bool extended)
{
    // Keys 33 to 46 share their scan codes with the numeric keypad; only the extended bit tells them apart.
    static const char* const kNavigation[] = {"Page Up", "Page Down", "End", "Home", "Left", "Up", "Right", "Down",
                                              "Select", "Print", "Execute", "Prnt Scrn", "Insert", "Delete", "Help"};
    // Both tables are indexed by code minus 33, so the empty entries hold the places of keys
    // without a keypad twin. Code 46 gives index 13: "Delete" when extended, "Num Del" when not.
    static const char* const kKeypadTwins[] = {"Num 9", "Num 3", "Num 1", "Num 7", "Num 4", "Num 8", "Num 6", "Num 2",
                                               "", "", "", "Prnt Scrn", "Num 0", "Num Del", ""};
    if (vk >= VK_PRIOR && vk <= VK_HELP)
        return (extended ? kNavigation : kKeypadTwins)[vk - VK_PRIOR];
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::string(1, static_cast<char>(vk));
    // Code 116 gives 116 - 112 + 1, so "F5".
    if (vk >= VK_F1 && vk <= VK_F24)
        return Numbered("F", vk - VK_F1 + 1);
    if (vk >= VK_NUMPAD0 && vk < VK_NUMPAD0 + 10)
        return Numbered("Num ", vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_RETURN: return extended ? "Num Enter" : "Enter";
    case VK_SHIFT: return "Shift";
    case VK_CONTROL: return "Ctrl";
    case VK_MENU: return "Alt";
    case VK_PAUSE: return "Pause";
    case VK_CAPITAL: return "Caps Lock";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_MULTIPLY: return "Num *";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    case VK_DECIMAL: return "Num Del";
    case VK_DIVIDE: return "Num /";
    case VK_NUMLOCK: return "Num Lock";
    case VK_SCROLL: return "Scroll Lock";
    case 186: return ";";
    case 187: return "=";
    case 188: return ",";
    case 189: return "-";
    case 190: return ".";
    case 191: return "/";
    case 192: return "`";
    case 219: return "[";
    case 220: return "\\";
    case 221: return "]";
    case 222: return "'";
    default: return {};
    }
}

void CAccelKeyText::GetText(std::string& text) const
{
    // Cleared before the null check, so without an entry the caller gets an empty text, not its
    // old one. Flags 0x09 with key 46 give "Ctrl+Delete".
    text.clear();
    if (!m_pAccel)
        return;
    const ACCEL& entry = *m_pAccel;
    if (entry.fVirt & FCONTROL)
        text += "Ctrl+";
    if (entry.fVirt & FSHIFT)
        text += "Shift+";
    if (entry.fVirt & FALT)
        text += "Alt+";
    if (entry.fVirt & FVIRTKEY)
        // The navigation block's names: a shortcut on Delete reads "Delete", never the keypad's "Num Del".
        text += VirtualKeyName(entry.key, true);
    else if (entry.key != VK_ESCAPE)
        text += static_cast<char>(entry.key);
}

// Appends without clearing: 17 with `last` false, then 46 with `last` true, build "Ctrl+Delete".
void FormatVirtualKeyName(std::string& text, unsigned virtualKey, bool last)
{
    std::string name = VirtualKeyName(virtualKey, virtualKey >= 33 && virtualKey <= 47);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the first letter is raised again, so "Page Up" ends as "Page up".
    for (char& c : name)
        if (std::islower(static_cast<unsigned char>(c))) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            break;
        }
    text += name;
    if (!last)
        text += "+";
}

}  // namespace corv::controls
