// Input rules of the digit-only edit and the log-file field, apart from the controls.
#pragma once

#include <string>
#include <string_view>

namespace corv {

// Characters it lets into the text: only the digits 0 to 9 (Shift+1 gives '!', which is refused).
bool DigitEditCharAllowed(char32_t ch);
// Pasted text is taken only when every character of it is a digit.
bool DigitEditPasteAllowed(std::u32string_view text);

// Characters the keyboard gives the hex field (while in hex mode): hex digits of either case and blanks; and
// the phone-number field: digits and "+".
bool HexEditCharAllowed(char32_t ch);
bool PhoneEditCharAllowed(char32_t ch);

// The path that a double click on the log-file field opens: the text after "Log file:" and one separator,
// without surrounding blanks; empty when the text holds no such label.
std::string LogPathFromFieldText(std::string_view text);

}  // namespace corv
