// What the single-port and the ten-channel page show alike: colours in the 0x00BBGGRR form the pages'
// settings keep, the upgrade files' filter as a wildcard, the list of firmware files, and the controls
// enabled and shown by the page's display.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

class wxListCtrl;
class wxWindow;

namespace corv::kestrow {

struct FileRow;

wxColour FromColorRef(std::uint32_t c);
// The filter form "Text|pattern|...||" as a wx wildcard. `anyCase`: a pattern's letters match either case, as
// in an open dialog; a save dialog keeps the patterns as written (it adds their extension to a typed name).
wxString WildcardOf(const std::string& filter, bool anyCase = true);

// How the list moves as each row is added: to the new row (the ten-channel page); or, on the single-port
// page, the new row becomes the selected and focused one and the list scrolls by the row's index plus one
// pixels, which the list takes in whole rows, so a list of a few rows keeps its first row in view.
enum class RowScroll { ToRow, ByIndexPixels };

// Shows the rows in the list unless `shown` already holds them, and remembers them there. `filling` is set
// while the list is refilled, so the list's own check events are not taken as the user's; a row the list
// refuses is reported through `box` with the list's failure text.
void ShowFileRows(wxListCtrl* list, std::vector<FileRow>& shown, const std::vector<FileRow>& rows, bool& filling,
                  const std::function<void(const std::string&)>& box, RowScroll scroll);

// Enables each control as `enabled(its id)` says.
void EnableControls(std::initializer_list<wxWindow*> controls, const std::function<bool(int id)>& enabled);
// Shows or hides each control as `shown(its id)` says; true when any of them changed, so that the page lays
// itself out again.
bool ShowControls(std::initializer_list<wxWindow*> controls, const std::function<bool(int id)>& shown);

}  // namespace corv::kestrow
