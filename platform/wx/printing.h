// Printing a page without the print dialog, to the printer chosen in it before. The desktop's printing system
// prints straight only to a real printer; when the choice was its file printer, the page is written here into
// the file that was chosen, in the format that was chosen, as that printer would write it.
#pragma once

#include "platform/result.h"

#include <wx/cmndata.h>

#include <filesystem>
#include <string>

class wxPrinter;
class wxPrintout;
class wxWindow;

namespace corv {

// After `printer` printed: keeps its print data, with the printer and the settings chosen in its dialog, for
// the next print.
void KeepChosenPrinter(wxPrintData& kept, wxPrinter& printer);

// The file the chosen printer writes into when it is the desktop's file printer; empty for any other printer.
std::filesystem::path PrintOutputFile(const wxPrintData& data);

// Prints the printout's pages without a dialog to the printer `data` names: into its file for the file printer
// (all or nothing: a failed write leaves the file as it was; the file its dialog proposes, "output.pdf" in the
// current folder, when the file printer is named but was never chosen there), else through the printing system. The error
// names the file or the printer and the reason.
Status PrintStraight(wxWindow* parent, wxPrintout& printout, const wxPrintData& data);

}  // namespace corv
