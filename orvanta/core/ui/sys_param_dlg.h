// "System parameters set": the data view's colours and options, the main window's start size and the data
// log (folder, file name prefix, size limit). Save writes everything to sysparam.ini at once and switches
// the data log over; the dialog stays open until Exit, Esc or the close box.
#pragma once

#include "orvanta/core/settings.h"
#include "orvanta/core/ui/grey_dialog.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class wxCheckBox;
class wxTextCtrl;

namespace corv {

class DataLogFiles;

namespace controls {
class CColorPickerButton;
}

class CSysParamDlg : public CGreyDialog {
public:
    enum {
        IDD = 154,
        IDC_SENT_COLOUR = 1060,
        IDC_RECEIVED_COLOUR = 1061,
        IDC_BACKGROUND_COLOUR = 1065,
        IDC_LEFTBAR_COLOUR = 1066,
        IDC_SHOW_SENT = 1062,
        IDC_SHOW_RECEIVED = 1064,
        IDC_SHOW_LEFTVIEW = 1063,
        IDC_SHOW_TIME = 1081,
        IDC_OLD_MCU = 1038,
        IDC_SHOW_CRLF = 1458,
        IDC_MAXIMIZED = 1120,
        IDC_WIDTH = 1121,
        IDC_HEIGHT = 1027,
        IDC_SAVELOG = 1327,
        IDC_LOGPATH = 1329,
        IDC_BROWSE = 1328,
        IDC_PREFIX = 1335,
        IDC_SIZE_LIMIT = 1039,
        IDC_PORTBUFFER = 1452,
        IDC_SAVE = 1059,
    };
    static constexpr const char* kSavedText = "Success to save parameters!";

    struct Context {
        SysParamSettings* settings = nullptr;  // the program's values, changed by Save
        std::filesystem::path paramDir;        // where sysparam.ini lives
        DataLogFiles* dataLog = nullptr;       // switched over after Save
        std::function<void(const std::string&)> message;
        // Chooses a folder ("..."); the folder browser when empty.
        std::function<std::optional<std::string>(const std::string& current)> chooseFolder;
    };

    CSysParamDlg(wxWindow* parent, Context context);

    void LoadValues();
    void SaveValues();

    controls::CColorPickerButton* Picker(int id) const;
    wxCheckBox* Check(int id) const;
    wxTextCtrl* Edit(int id) const;

private:
    void FollowMaximized();
    void FollowSaveLog();
    void OnBrowse();
    void Message(const std::string& text);
    // Exit, Escape and the close box: the dialog ends without saving.
    void EndAsExit();

    Context m_context;
};

}  // namespace corv
