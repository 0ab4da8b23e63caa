// Texts for the state codes that the module's engineering commands report as numbers: the service domain,
// the MM and GMM states and substates, the SM cause, the RRC state, and the radio bands of a band mask.
// Every function takes one field of a reply line as the line holds it (blanks, quotes and a line end may
// surround the digits) and returns the display text; none keeps state.
#pragma once

#include <string>
#include <string_view>

namespace corv {

std::string ServiceDomainText(std::string_view field);
std::string MmStateText(std::string_view field);
std::string MmSubstateText(std::string_view field);
std::string GmmStateText(std::string_view field);
std::string GmmSubstateText(std::string_view field);
std::string SmCauseText(std::string_view field);
std::string RrcStateText(std::string_view field);

// The names of the bands whose bits are set in a decimal mask (ten bits), each followed by a blank, with a
// line feed after the fifth; empty for 0 or a field without digits.
std::string BandMaskText(std::string_view field);

}  // namespace corv
