// What the single-port and the ten-channel page show alike: colours in the 0x00BBGGRR form the pages'
// settings keep, the upgrade files' filter as a wildcard, and the list of firmware files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

class wxListCtrl;

namespace corv::kestrow {

struct FileRow;

wxColour FromColorRef(std::uint32_t c);
// The filter form "Text|pattern|...||" as a wx wildcard.
wxString WildcardOf(const std::string& filter);

// Shows the rows in the list unless `shown` already holds them, and remembers them there. `filling` is set
// while the list is refilled, so the list's own check events are not taken as the user's; a row the list
// refuses is reported through `box` with the list's failure text.
void ShowFileRows(wxListCtrl* list, std::vector<FileRow>& shown, const std::vector<FileRow>& rows, bool& filling,
                  const std::function<void(const std::string&)>& box);

}  // namespace corv::kestrow
