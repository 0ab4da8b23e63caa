// The view switcher under the menu: one button per structure, in the order of the Structure menu, each
// showing the structure's cross-section, its name as tooltip and as prompt in the status bar.
#pragma once

#include <wx/panel.h>

#include <array>
#include <functional>

#include "trelvik/views/structure_table.h"

class wxBitmapButton;

namespace trelvik {

class CStructureBar : public wxPanel {
public:
    // `choose` gets the structure index of a pressed button; `prompt` the text to show in the status bar
    // while the pointer rests on one (empty when it leaves).
    CStructureBar(wxWindow* parent, std::function<void(int)> choose, std::function<void(const wxString&)> prompt);
    wxBitmapButton* Button(int structure) const { return m_buttons[static_cast<std::size_t>(structure)]; }

private:
    std::array<wxBitmapButton*, kStructureCount> m_buttons{};
};

}  // namespace trelvik
