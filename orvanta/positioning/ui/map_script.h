// Calls a script function of the HTML map page shown in a map pane, by name, with text arguments.
#pragma once

#include "orvanta/positioning/maps/map_pages.h"

#include <string>
#include <vector>

class wxWebView;

namespace corv {

// Runs the call on the pane's page (UI thread). False when there is no pane, the page is still loading, or it
// lacks the function; the result text is left empty then. A failing call is logged to nobody: the callers
// ignore failures.
bool CallMapScript(wxWebView* pane, MapFunction function, const std::vector<std::string>& args,
                   std::string* result = nullptr);

// The web engine paints a pane again when its page changes or the pointer moves over it, not when a window
// that covered it goes away: the part a closed dialog or box had covered would stay blank (white over the
// page's text). The pane is painted anew each time the window it lies in becomes active again, as it does
// when such a window closes. Call once the pane is in its window; the pane may go before the window.
void RepaintPaneOnActivate(wxWebView* pane);

}  // namespace corv
