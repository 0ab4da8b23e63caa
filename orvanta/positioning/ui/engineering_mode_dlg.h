// The engineering-mode dialog: the debug screen and the WCDMA settings behind a folder-tab strip, with a
// button that loads the shown view's parameters from the module. No menu or page opens it; a page host
// embeds it like a feature page.
#pragma once

#include "orvanta/controls/ui/folder_tab_ctrl.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/positioning/engineering/debug_screen.h"
#include "orvanta/positioning/engineering/wcdma_settings.h"

#include <wx/panel.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace corv {

// What the screens talk through: the module's AT channel and the application's busy flag.
struct EngineeringContext {
    AtChannel* channel = nullptr;
    RunningFlag* busy = nullptr;
};

inline constexpr int IDC_ENG_LOAD = 1486;
inline constexpr int IDC_ENG_SAVE_ALL = 1487;
inline constexpr int IDC_ENG_TABS = 1402;
inline constexpr int IDC_DEBUG_TEXT = 1491;
inline constexpr int IDC_WCDMA_APN_EDIT = 1169;

class CDebugScreenPage : public wxPanel {
public:
    CDebugScreenPage(wxWindow* parent, EngineeringContext context, std::function<void(bool)> setLoadEnabled);
    ~CDebugScreenPage() override;

    // Starts the nine queries on a worker. False when another task holds the busy flag.
    bool StartDebugScreenThread();
    const DebugScreenInfo& GetInfo() const { return m_info; }
    wxString BlockText() const;

private:
    void OnRefresh();

    EngineeringContext m_context;
    std::function<void(bool)> m_setLoadEnabled;
    DebugScreenInfo m_info;
    wxStaticText* m_text = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};

class CWcdmaSettingsPage : public wxPanel {
public:
    CWcdmaSettingsPage(wxWindow* parent, EngineeringContext context, std::function<void(bool)> setLoadEnabled);
    ~CWcdmaSettingsPage() override;

    // Reads every setting from the module on a worker. False when another task holds the busy flag.
    bool StartWcdmaQuery();

    WcdmaSettings ReadControls() const;
    void ApplyControls(const WcdmaSettings& s);

private:
    void OnSetButton(int buttonId);
    void OnSetApn();
    void RunSet(int buttonId, std::vector<std::string> commands);
    void JoinWorker();

    EngineeringContext m_context;
    std::function<void(bool)> m_setLoadEnabled;
    std::vector<wxRadioButton*> m_release, m_hsdpa, m_hsupa, m_serviceDomain, m_smsDomain;
    wxCheckBox* m_integrity = nullptr;
    wxCheckBox* m_ciphering = nullptr;
    wxCheckBox* m_fakeMode = nullptr;
    wxTextCtrl* m_apnEdit = nullptr;
    wxStaticText* m_apnStatic = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};

class CEngineeringModeDlg : public wxPanel {
public:
    CEngineeringModeDlg(wxWindow* parent, EngineeringContext context);

    CDebugScreenPage* DebugPage() const { return m_pageDebug; }
    CWcdmaSettingsPage* WcdmaPage() const { return m_pageWcdma; }
    controls::CFolderTabCtrl* Tabs() const { return m_tabCtrl; }

private:
    void OnTabChanged(int index);
    void OnLoadParameters();
    void SetLoadEnabled(bool on);

    CDebugScreenPage* m_pageDebug = nullptr;
    CWcdmaSettingsPage* m_pageWcdma = nullptr;
    controls::CFolderTabCtrl* m_tabCtrl = nullptr;
    wxButton* m_load = nullptr;
};

}  // namespace corv
