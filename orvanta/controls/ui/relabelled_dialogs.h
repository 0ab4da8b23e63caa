// The program's own-labelled dialogs: the file dialog of the data log's Save and Reload commands and of the
// script page's Save as, and the font dialog of the data view's Font command. Their texts are the program's,
// whatever language the desktop speaks.
#pragma once

#include <wx/fontdlg.h>

#include <string>

#include "platform/wx/file_dialog_language.h"

namespace corv::controls {

// Caption "Open" or "Save as"; OK "&OK" to open and "&SAVE" to save, Cancel "&CANCEL ", and the labels
// "&File name:", "&Searchrange:" and "&File type:". It opens where the toolkit puts it.
class CFileDialog_englishtext : public CFileChooserDialog {
public:
    CFileDialog_englishtext(bool open, const std::string& defaultExtension, const std::string& fileName,
                            const std::string& filter, wxWindow* parent = nullptr);

    static Labels EnglishLabels(bool open);

    const bool m_bOpen;
};

// The toolkit's font dialog under the program's caption.
class CFontDialog_titlename : public wxFontDialog {
public:
    CFontDialog_titlename(wxWindow* parent, const wxFontData& data);

    // "字体" and 109 blanks.
    static wxString Caption();
};

}  // namespace corv::controls
