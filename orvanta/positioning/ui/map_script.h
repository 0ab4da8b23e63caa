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

}  // namespace corv
