// Trelvik's message boxes. The program shows real ones; tests record them.
#pragma once

#include <exception>
#include <string>

#include <wx/defs.h>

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

// Runs the work of a window's handler: an exception it throws ends as a message and goes no further.
template <class F>
void GuardedUi(CTrelvikPrompt& prompt, F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        prompt.MessageBox(e.what(), wxOK | wxICON_ERROR);
    } catch (...) {
        prompt.MessageBox("Unexpected failure", wxOK | wxICON_ERROR);
    }
}

}  // namespace trelvik
