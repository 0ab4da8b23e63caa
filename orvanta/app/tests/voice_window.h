// The main window of a family on the simulated module's calls and audio commands, with its Voice Call page
// chosen; for the tests of the voice pages.
#pragma once

#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"
#include "tools/modem-sim/voice_module.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

namespace corv::test {

// The main window of the family on the voice module, its Voice Call page chosen.
struct VoiceWindow {
    VoiceWindow(int family, int subtype)
        : window(family, subtype, [this](modemsim::ModemSim& sim) { module.Install(sim); })
    {
        if (window.ok())
            window.ChoosePage(PageKind::VoiceCall);
    }
    bool Sent(const std::string& command) const
    {
        const auto c = window.sim->Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    CVoiceCallPanel* Panel() { return window.PageOf<CVoiceCallPage>(PageKind::VoiceCall)->Panel(); }
    // The page of families 0 and 1 with its call control, number box and mute box.
    struct CallParts {
        CVoiceCallPanel* panel;
        CCallControlPanel* call;
        wxTextCtrl* number;
        wxCheckBox* mute;
    };
    CallParts Parts()
    {
        CVoiceCallPanel* panel = Panel();
        return OnUi([panel] {
            CCallControlPanel* call = panel->CallControl();
            return CallParts{panel, call, dynamic_cast<wxTextCtrl*>(call->FindWindow(CCallControlPanel::IDC_NUMBER)),
                             dynamic_cast<wxCheckBox*>(panel->FindWindow(CVoiceCallPanel::IDC_MUTE))};
        });
    }
    CVoiceCallTabPanel* TabPanel() { return window.PageOf<CVoiceCallTabPage>(PageKind::VoiceCall)->Panel(); }
    // The number a numeric field of the page shows.
    static double Number(wxWindow* parent, int id)
    {
        return OnUi([parent, id] { return dynamic_cast<controls::CNumEdit*>(parent->FindWindow(id))->GetNumber(); });
    }

    modemsim::VoiceModule module;
    ModuleWindow window;
};

}  // namespace corv::test
