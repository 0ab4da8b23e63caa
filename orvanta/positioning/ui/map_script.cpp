#include "orvanta/positioning/ui/map_script.h"

#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/webview.h>
#include <wx/weakref.h>

namespace corv {

bool CallMapScript(wxWebView* pane, MapFunction function, const std::vector<std::string>& args, std::string* result)
{
    if (result)
        result->clear();
    if (!pane)
        return false;
    // A missing function is an exception in the page; without a log target of its own wx would show it.
    wxLogNull quiet;
    wxString out;
    const std::string call = MapScriptCall(function, args);
    bool ok = false;
    try {
        ok = pane->RunScript(wxString::FromUTF8(call), &out);
    } catch (...) {
        ok = false;
    }
    if (ok && result)
        *result = out.utf8_string();
    return ok;
}

void RepaintPaneOnActivate(wxWebView* pane)
{
    wxWindow* top = pane ? wxGetTopLevelParent(pane) : nullptr;
    if (!top)
        return;
    top->Bind(wxEVT_ACTIVATE, [weak = wxWeakRef<wxWebView>(pane)](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && weak && weak->IsShownOnScreen())
            weak->Refresh();
    });
}

}  // namespace corv
