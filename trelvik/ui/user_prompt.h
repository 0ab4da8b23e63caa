// Trelvik's message boxes. The program shows real ones; tests record them.
#pragma once

#include <string>

class wxWindow;

namespace trelvik {

class CTrelvikPrompt {
public:
    virtual ~CTrelvikPrompt() = default;
    // Shows the text with the buttons and icon of `style` (wxOK | wxICON_ERROR, wxYES_NO | wxCANCEL, ...) and
    // returns the button chosen (wxOK, wxYES, wxNO, wxCANCEL).
    virtual int MessageBox(const std::string& text, long style) = 0;
};

class CWxTrelvikPrompt : public CTrelvikPrompt {
public:
    explicit CWxTrelvikPrompt(wxWindow* parent = nullptr) : m_parent(parent) {}
    void SetParent(wxWindow* parent) { m_parent = parent; }
    int MessageBox(const std::string& text, long style) override;

private:
    wxWindow* m_parent;
};

}  // namespace trelvik
