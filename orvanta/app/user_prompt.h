// Message boxes of the main window and the page host. The program shows real ones; tests answer them.
#pragma once

#include <string>

class wxWindow;

namespace corv {

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // Shows the text with the buttons of `style` (wxOK, wxYES_NO, ...) and returns the button chosen
    // (wxOK, wxYES, wxNO, ...).
    virtual int MessageBox(const std::string& text, long style) = 0;
};

class WxUserPrompt : public UserPrompt {
public:
    int MessageBox(const std::string& text, long style) override;
};

}  // namespace corv
