/*
 * Edits the system parameters: colours, what the display shows, the window's start size, and the
 * data log's folder, prefix and size limit. The constructor builds the controls and loads them
 * from the settings object the context points to. Save checks the window size, copies the controls
 * back into that same object, writes the file and then passes the log settings to the data log.
 * The object belongs to the caller, who therefore sees the new values directly. Save leaves the
 * dialog open; Exit, Escape and the close box end it without storing anything.
 */
#include "orvanta/core/ui/sys_param_dlg.h"

#include "orvanta/controls/ui/color_picker_button.h"
#include "orvanta/controls/ui/digit_edit.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/settings_use.h"
#include "platform/wx/browse_folder.h"
#include "platform/wx/message_box.h"

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <tuple>

namespace corv {
namespace {

using controls::kCaptionRed;

// Keeps the low eight bits of each part, so a value outside 0 to 255 wraps round: 300 becomes 44
// and -1 becomes 255.
controls::Rgb Colour(int r, int g, int b)
{
    return {static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>(g & 0xFF), static_cast<std::uint8_t>(b & 0xFF)};
}

// A whole number typed into an edit; 0 when the text is not one.
long TextToLong(const wxString& text)
{
    const std::string s = text.utf8_string();
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would otherwise make a
    // good number read as 0.
    errno = 0;
    char* end = nullptr;
    // Reads as far as the digits go: "12px" gives 12. Without any leading number, as in "abc" or
    // an empty text, end stays at the start and the result is 0.
    const long value = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE)
        return 0;
    return value;
}

// Limits the number to the range of int instead of cutting off its upper bits. Where long is wider
// than int, "3000000000" gives 2147483647.
int TextToInt(const wxString& text)
{
    const long value = TextToLong(text);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The largest width and height a screen of this desktop shows.
wxSize LargestScreen()
{
    // Width and height are taken separately and may come from different screens: 1920 x 1080
    // beside 1080 x 1920 gives 1920 x 1920.
    wxSize largest(0, 0);
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        largest.x = std::max(largest.x, r.width);
        largest.y = std::max(largest.y, r.height);
    }
    return largest;
}

// The refusal of a window width or height no screen can show, or empty when the value fits.
std::string WindowExtentFault(const char* what, const wxString& text, int screen)
{
    // Quotes the text as typed, not the parsed number, so the user recognises the entry. With a
    // screen of 1920, "1" and "1920" pass, while "0", "1921" and an empty field are refused.
    const std::string typed = text.utf8_string();
    const long value = TextToLong(text);
    if (!typed.empty() && value >= 1 && value <= screen)
        return {};
    return "The window " + std::string(what) + " \"" + typed + "\" is not between 1 and " + std::to_string(screen) +
           " pixels, the " + what + " of the screen.";
}

}  // namespace

// The context must already hold its settings object, since LoadValues reads it before the
// constructor ends.
CSysParamDlg::CSysParamDlg(wxWindow* parent, Context context)
    : CGreyDialog(parent, IDD, "System parameters set"), m_context(std::move(context))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const auto label = [this](const char* text) {
        auto* l = new wxStaticText(this, wxID_ANY, text);
        l->SetForegroundColour(kCaptionRed);
        return l;
    };
    auto* colours = new wxFlexGridSizer(2, 6, 10);
    const std::pair<int, const char*> pickers[] = {{IDC_SENT_COLOUR, "The color of sent data:"},
                                                   {IDC_RECEIVED_COLOUR, "The color of received data:"},
                                                   {IDC_BACKGROUND_COLOUR, "The color of data background:"},
                                                   {IDC_LEFTBAR_COLOUR, "the color of left bar control:"}};
    for (const auto& [id, text] : pickers) {
        wxStaticText* l = label(text);
        auto* picker = new controls::CColorPickerButton(this, id, wxDefaultPosition, wxSize(48, 22));
        colours->Add(l, 0, wxALIGN_CENTER_VERTICAL);
        colours->Add(picker);
        // Hidden but still created: LoadValues and SaveValues look up this picker by its id and
        // would get null if it were left out. Its colour is loaded and written back like the
        // others.
        if (id == IDC_LEFTBAR_COLOUR) {
            l->Hide();
            picker->Hide();
        }
    }
    top->Add(colours, 0, wxALL, 10);

    const std::pair<int, const char*> checks[] = {{IDC_SHOW_SENT, "Show the send data to port"},
                                                  {IDC_SHOW_RECEIVED, "show the received data from port"},
                                                  {IDC_SHOW_LEFTVIEW, "show left control bar when start"},
                                                  {IDC_SHOW_TIME, "Show the time of sent and received data"},
                                                  {IDC_OLD_MCU, "use the old version of MCU"},
                                                  {IDC_SHOW_CRLF, "Show <CR><LF>"},
                                                  {IDC_MAXIMIZED, "Show maximized window when start"}};
    for (const auto& [id, text] : checks) {
        auto* box = new wxCheckBox(this, id, text);
        box->SetForegroundColour(kCaptionRed);
        top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
        // These three are hidden for the same reason: their settings are loaded and saved without
        // the user seeing them.
        if (id == IDC_SHOW_RECEIVED || id == IDC_SHOW_LEFTVIEW || id == IDC_OLD_MCU)
            box->Hide();
    }
    auto* size = new wxBoxSizer(wxHORIZONTAL);
    size->Add(label("Window width:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    size->Add(new CDigitEdit(this, IDC_WIDTH, wxString(), wxDefaultPosition, wxSize(70, -1)));
    size->Add(label("Window height:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    size->Add(new CDigitEdit(this, IDC_HEIGHT, wxString(), wxDefaultPosition, wxSize(70, -1)));
    top->Add(size, 0, wxALL, 6);

    auto* log = new wxBoxSizer(wxHORIZONTAL);
    auto* saveLog = new wxCheckBox(this, IDC_SAVELOG, "Auto save log  file path:");
    saveLog->SetForegroundColour(kCaptionRed);
    log->Add(saveLog, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* path = new wxTextCtrl(this, IDC_LOGPATH, wxString(), wxDefaultPosition, wxSize(260, -1));
    log->Add(path, 1, wxRIGHT, 4);
    auto* browse = new controls::CShadeButton(this, IDC_BROWSE, "...", wxDefaultPosition, wxSize(30, 24));
    log->Add(browse);
    top->Add(log, 0, wxEXPAND | wxALL, 6);

    auto* names = new wxBoxSizer(wxHORIZONTAL);
    names->Add(label("File name prefix:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* prefix = new wxTextCtrl(this, IDC_PREFIX, wxString(), wxDefaultPosition, wxSize(140, -1));
    // The limit counts characters, not bytes, so a prefix with accented letters can take more than
    // 119 bytes once stored as UTF-8.
    prefix->SetMaxLength(119);
    names->Add(prefix);
    names->Add(label("Limited file size:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    names->Add(new wxTextCtrl(this, IDC_SIZE_LIMIT, wxString(), wxDefaultPosition, wxSize(90, -1)));
    names->Add(label("bytes"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    top->Add(names, 0, wxALL, 6);

    // The buffer size is hidden too, and its field carries the loaded value through to the next
    // save.
    auto* buffer = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* bufferLabel = label("Serial port buffer(a multiple of 256):");
    auto* bufferEdit = new wxTextCtrl(this, IDC_PORTBUFFER, wxString(), wxDefaultPosition, wxSize(80, -1));
    buffer->Add(bufferLabel);
    buffer->Add(bufferEdit);
    bufferLabel->Hide();
    bufferEdit->Hide();
    top->Add(buffer, 0, wxALL, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* save = new controls::CShadeButton(this, IDC_SAVE, "Save", wxDefaultPosition, wxSize(90, 26));
    auto* exit = new controls::CShadeButton(this, wxID_CANCEL, "Exit", wxDefaultPosition, wxSize(90, 26));
    buttons->Add(save, 0, wxRIGHT, 20);
    buttons->Add(exit);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    for (controls::CShadeButton* b : {browse, save, exit}) {
        b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        b->Refresh();
    }
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveValues(); }, IDC_SAVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndAsExit(); }, wxID_CANCEL);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowMaximized(); }, IDC_MAXIMIZED);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowSaveLog(); }, IDC_SAVELOG);
    // Enter neither saves nor closes. Escape, from any field, and the close box end the dialog as Exit does.
    SetAffirmativeId(wxID_NONE);
    // This event arrives before the focused control sees the key, which is why Escape works from
    // any field. Other keys have to be skipped to reach that control.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            EndAsExit();
            return;
        }
        event.Skip();
    });
    // Not skipped, so EndAsExit takes the place of the default handling of the close box.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndAsExit(); });

    // Has to follow the creation of all controls, as it finds each of them by id.
    LoadValues();
    CentreOnScreen();
}

// EndModal is allowed only for a dialog run by ShowModal. One shown without it is hidden, not
// destroyed, and stays with its owner.
void CSysParamDlg::EndAsExit()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// The three lookups below cast without a check, so each id has to belong to a control of the type
// the method returns.
controls::CColorPickerButton* CSysParamDlg::Picker(int id) const
{
    return static_cast<controls::CColorPickerButton*>(FindWindow(id));
}
wxCheckBox* CSysParamDlg::Check(int id) const { return static_cast<wxCheckBox*>(FindWindow(id)); }
wxTextCtrl* CSysParamDlg::Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }

// The size fields count only for a window that is not maximized, so they are enabled when the box
// is clear.
void CSysParamDlg::FollowMaximized()
{
    const bool on = !Check(IDC_MAXIMIZED)->GetValue();
    Edit(IDC_WIDTH)->Enable(on);
    Edit(IDC_HEIGHT)->Enable(on);
}

// Only switches the fields on or off. Their texts stay, and SaveValues stores them even while
// logging is off.
void CSysParamDlg::FollowSaveLog()
{
    const bool on = Check(IDC_SAVELOG)->GetValue();
    for (int id : {IDC_LOGPATH, IDC_BROWSE, IDC_SIZE_LIMIT, IDC_PREFIX})
        FindWindow(id)->Enable(on);
}

// Copies the settings into the controls and changes nothing in the settings object itself.
void CSysParamDlg::LoadValues()
{
    const SysParamSettings& s = *m_context.settings;
    const auto show = [this](int id, controls::Rgb colour) { Picker(id)->SetColor(colour); };
    show(IDC_LEFTBAR_COLOUR, Colour(s.leftbarColor_r, s.leftbarColor_g, s.leftbarColor_b));
    show(IDC_BACKGROUND_COLOUR, Colour(s.srbkColor_r, s.srbkColor_g, s.srbkColor_b));
    show(IDC_SENT_COLOUR, Colour(s.SdataColor_r, s.SdataColor_g, s.SdataColor_b));
    show(IDC_RECEIVED_COLOUR, Colour(s.RdataColor_r, s.RdataColor_g, s.RdataColor_b));
    Check(IDC_SHOW_SENT)->SetValue(s.showsenddata != 0);
    Check(IDC_SHOW_RECEIVED)->SetValue(s.showreceivedata != 0);
    Check(IDC_SHOW_LEFTVIEW)->SetValue(s.showleftview != 0);
    Check(IDC_SHOW_TIME)->SetValue(s.showtime != 0);
    Check(IDC_OLD_MCU)->SetValue(s.useoldmcu != 0);
    Check(IDC_SHOW_CRLF)->SetValue(s.showCRLF != 0);
    Check(IDC_MAXIMIZED)->SetValue(s.showmaximized != 0);
    // ChangeValue, unlike SetValue, raises no text event, so loading does not look like typing.
    Edit(IDC_WIDTH)->ChangeValue(wxString::Format("%d", s.nwidth));
    Edit(IDC_HEIGHT)->ChangeValue(wxString::Format("%d", s.nheight));
    // Only the exact value 1 ticks this box, while the boxes above take any value other than 0.
    Check(IDC_SAVELOG)->SetValue(s.savelog == 1);
    Edit(IDC_LOGPATH)->ChangeValue(wxString::FromUTF8(s.logpath));
    Edit(IDC_PREFIX)->ChangeValue(wxString::FromUTF8(s.logname_prefix));
    Edit(IDC_SIZE_LIMIT)->ChangeValue(wxString::Format("%ld", s.logfilesize_limited));
    Edit(IDC_PORTBUFFER)->ChangeValue(wxString::Format("%d", s.portbuffer));
    // Setting a check box from code raises no event, so the dependent fields have to be brought
    // into line by hand.
    FollowMaximized();
    FollowSaveLog();
}

// All checks come before the first write to the settings object, so a refused window size leaves
// every setting as it was.
void CSysParamDlg::SaveValues()
{
    // A size limit that is not a number is saved as 0; the data log takes its default size for that.
    const Result<std::int32_t> limit = ParseDataLogSizeLimit(Edit(IDC_SIZE_LIMIT)->GetValue().utf8_string());
    // The window opens at this size the next time: one larger than every screen has its buttons out of reach.
    // A maximized window takes the screen's size, and the values wait unchecked for the box to be cleared.
    if (!Check(IDC_MAXIMIZED)->GetValue()) {
        const wxSize screen = LargestScreen();
        const std::tuple<int, const char*, int> extents[] = {{IDC_WIDTH, "width", screen.x},
                                                             {IDC_HEIGHT, "height", screen.y}};
        for (const auto& [id, what, most] : extents) {
            // Stops at the first bad field, width before height. The focus is set after the
            // message, so that the user returns to the field to be corrected.
            if (const std::string fault = WindowExtentFault(what, Edit(id)->GetValue(), most); !fault.empty()) {
                Message(fault);
                Edit(id)->SetFocus();
                return;
            }
        }
    }
    // A reference to the caller's object, not a copy: each assignment below takes effect there
    // before the file is written.
    SysParamSettings& s = *m_context.settings;
    const auto read = [this](int id, int& r, int& g, int& b) {
        const controls::Rgb c = Picker(id)->GetColor();
        r = c.r;
        g = c.g;
        b = c.b;
    };
    read(IDC_SENT_COLOUR, s.SdataColor_r, s.SdataColor_g, s.SdataColor_b);
    read(IDC_RECEIVED_COLOUR, s.RdataColor_r, s.RdataColor_g, s.RdataColor_b);
    read(IDC_BACKGROUND_COLOUR, s.srbkColor_r, s.srbkColor_g, s.srbkColor_b);
    read(IDC_LEFTBAR_COLOUR, s.leftbarColor_r, s.leftbarColor_g, s.leftbarColor_b);
    s.showsenddata = Check(IDC_SHOW_SENT)->GetValue() ? 1 : 0;
    s.showreceivedata = Check(IDC_SHOW_RECEIVED)->GetValue() ? 1 : 0;
    s.showleftview = Check(IDC_SHOW_LEFTVIEW)->GetValue() ? 1 : 0;
    s.showtime = Check(IDC_SHOW_TIME)->GetValue() ? 1 : 0;
    s.useoldmcu = Check(IDC_OLD_MCU)->GetValue() ? 1 : 0;
    s.showCRLF = Check(IDC_SHOW_CRLF)->GetValue() ? 1 : 0;
    s.showmaximized = Check(IDC_MAXIMIZED)->GetValue() ? 1 : 0;
    // Stored even while the fields are disabled. An empty one gives 0, which can happen only with
    // the maximized box ticked, as the check above refuses it otherwise.
    s.nwidth = TextToInt(Edit(IDC_WIDTH)->GetValue());
    s.nheight = TextToInt(Edit(IDC_HEIGHT)->GetValue());
    s.savelog = Check(IDC_SAVELOG)->GetValue() ? 1 : 0;
    // Both are kept whole: a folder or prefix cut short names another place, or splits a character.
    s.logpath = Edit(IDC_LOGPATH)->GetValue().utf8_string();
    s.logname_prefix = Edit(IDC_PREFIX)->GetValue().utf8_string();
    s.logfilesize_limited = limit ? *limit : 0;
    // Text that is not a number reads as 0 and so also ends up as 2048; a positive number is kept
    // as it is.
    s.portbuffer = TextToInt(Edit(IDC_PORTBUFFER)->GetValue());
    if (s.portbuffer < 1)
        s.portbuffer = 2048;

    // After a failed write the new values remain in the settings object, but the data log is not
    // told of them. The dialog stays open, so Save can be pressed again.
    if (Status saved = SaveSysParam(m_context.paramDir, s); !saved) {
        Message(SaveFailureText("system parameters", m_context.paramDir / kSysParamFile, saved.error()));
        return;
    }
    Message(kSavedText);
    // The data log is optional. Its settings are set first, so that the two calls after it find
    // the new ones in place.
    if (m_context.dataLog) {
        m_context.dataLog->SetSettings(DataLogSettingsFrom(s));
        m_context.dataLog->SelectDataLogFile();
        m_context.dataLog->StartFileIfNoneChosen();
    }
}

// Puts the chosen folder into the path field only; it becomes a setting when the user presses
// Save.
void CSysParamDlg::OnBrowse()
{
    const std::string current = Edit(IDC_LOGPATH)->GetValue().utf8_string();
    // Stays unset when the user cancels or no folder comes back, and the field then keeps its
    // text.
    std::optional<std::string> folder;
    if (m_context.chooseFolder) {
        folder = m_context.chooseFolder(current);
    } else {
        // With an empty path field the browser starts at the root folder.
        CBrowseFolderDialog browser(this, "Please select the file path:", current.empty() ? "/" : current);
        if (browser.ShowModal() == wxID_OK && !browser.Folder().empty())
            folder = browser.Folder();
    }
    if (folder)
        Edit(IDC_LOGPATH)->ChangeValue(wxString::FromUTF8(*folder));
}

// Uses the context's message function when there is one, and otherwise a message box with this
// dialog as its parent.
void CSysParamDlg::Message(const std::string& text)
{
    if (m_context.message)
        m_context.message(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

}  // namespace corv
