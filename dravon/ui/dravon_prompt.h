// How Dravon's windows show a message box with an OK button. The program shows a real one; a test records
// the texts instead, since a native message box cannot be reached from inside the program under test.
#pragma once

#include <string>

namespace corv::dravon {

class CDravonPrompt {
public:
    virtual ~CDravonPrompt() = default;
    virtual void MessageBox(const std::string& text) = 0;
};

// The message box of the program: the text with an OK button, titled "Dravon".
CDravonPrompt& DefaultPrompt();

}  // namespace corv::dravon
