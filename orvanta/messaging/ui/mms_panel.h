// The MMS page's window: the MMS settings, recipients, title, the two files, the Send button and the
// progress bar of a send. The send runs on a worker; the panel only shows what it reports.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/messaging/mms/mms_send.h"

#include <wx/panel.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

class wxChoice;
class wxGauge;
class wxTextCtrl;

namespace corv {

namespace controls {
class CShadeButton;
}

struct MmsPageServices {
    // The module's AT channel, send engine and receive buffers; a null channel while no port is open.
    std::function<MmsLink()> link;
    RunningFlag* busy = nullptr;
    std::filesystem::path paramDir;
    // A message box: the text and wx style flags; the answer (wxYES, wxNO, wxOK).
    std::function<int(const std::string& text, long style)> messageBox;
    // Chooses a file to attach; empty when the user cancels.
    std::function<std::string()> chooseFile;
};

class CMmsPanel : public wxPanel {
public:
    enum {
        IDC_MMS_APN = 1468, IDC_MMS_USER = 1027, IDC_MMS_PASSWORD = 1469, IDC_MMS_URL = 1032, IDC_MMS_PROXY = 1033,
        IDC_MMS_PORT = 1034, IDC_MMS_PHONE = 1029, IDC_MMS_CC = 1030, IDC_MMS_BCC = 1031, IDC_MMS_TITLE_TYPE = 1463,
        IDC_MMS_TITLE = 1035, IDC_MMS_TEXT_TYPE = 1464, IDC_MMS_FILE1 = 1036, IDC_MMS_FILE2 = 1037,
        IDC_MMS_PICK1 = 1465, IDC_MMS_PICK2 = 1466, IDC_MMS_SEND = 1467, IDC_MMS_PROGRESS = 1041,
        IDC_MMS_ICON = 1470, IDC_MMS_STATUS = 1320, IDC_MMS_BUTTON1 = 1001,
    };

    CMmsPanel(wxWindow* parent, MmsPageServices services);
    ~CMmsPanel() override;

    void SaveSettings();
    void LoadSettings();
    bool Sending() const { return m_sending.load(); }
    std::filesystem::path SettingsFile() const { return m_services.paramDir / "mms_config.ini"; }

private:
    MmsRequest ReadRequest() const;
    void OnSend();
    void StartSend(MmsRequest request);

    MmsPageServices m_services;
    wxChoice* m_titleType = nullptr;
    wxChoice* m_textType = nullptr;
    wxGauge* m_progress = nullptr;
    wxWindow* m_progressText = nullptr;
    controls::CShadeButton* m_send = nullptr;
    std::atomic<bool> m_sending{false};
    std::thread m_worker;
};

}  // namespace corv
