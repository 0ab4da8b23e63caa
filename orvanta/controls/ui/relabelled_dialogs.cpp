/*
 * Each constructor passes on a static function's fixed texts: the file dialog's through its base
 * class, the font dialog's once the base exists.
 */
#include "orvanta/controls/ui/relabelled_dialogs.h"

namespace corv::controls {

CFileChooserDialog::Labels CFileDialog_englishtext::EnglishLabels(bool open)
{
    // The values fill Labels by position, so their order must match its fields.
    return {open ? "Open" : "Save as", open ? "&OK" : "&SAVE", "&CANCEL ", "&File name:", "&Searchrange:",
            "&File type:"};
}

CFileDialog_englishtext::CFileDialog_englishtext(bool open, const std::string& defaultExtension,
                                                 const std::string& fileName, const std::string& filter,
                                                 wxWindow* parent)
    : CFileChooserDialog(parent, open, defaultExtension, fileName, filter, EnglishLabels(open)), m_bOpen(open)
{
}

wxString CFontDialog_titlename::Caption()
{
    // The six bytes decode to two characters in any locale, so the caption has 111.
    return wxString::FromUTF8("\xE5\xAD\x97\xE4\xBD\x93") + wxString(' ', 109);
}

CFontDialog_titlename::CFontDialog_titlename(wxWindow* parent, const wxFontData& data) : wxFontDialog(parent, data)
{
    SetTitle(Caption());
}

}  // namespace corv::controls
