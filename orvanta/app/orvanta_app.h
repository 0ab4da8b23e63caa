// The application object: prepares the folders and the temporary log, reads the settings and the per-user
// values, asks for the module family (and the serial port when none is stored), opens the main window, and
// writes the per-user values back when the program ends. It also holds the state that the program's parts
// share: the busy and connection flags, the database paths and keys, and the settings.
#pragma once

#include "platform/wx/reporting_app.h"
#include "orvanta/app/main_commands.h"
#include "orvanta/app/startup.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/core/app_flags.h"
#include "orvanta/core/port_enum.h"
#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/rx_wakeup.h"
#include "orvanta/core/settings.h"

#include <wx/app.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corv {
class CMainFrame;
class DataLogFiles;
}  // namespace corv

// The module family chosen at start-up (0 GSM, 1 UMTS/HSPA, 2 third family); fixed for the run.
extern int g_nModuleFamily;
// One subtype per family, set by the module identification.
extern int g_nFamilySubtype[3];
// The temporary log, open from start-up to exit; null when it could not be opened.
extern std::FILE* g_fpTempLog;

class COrvantaApp : public corv::ReportingApp, public corv::AppFlags {
public:
    COrvantaApp();
    ~COrvantaApp() override;

    bool OnInit() override;
    int OnExit() override;
    // Runs the About box; the About command (wxID_ABOUT) comes here.
    void OnAppAbout();

    // Reads sysparam.ini and commport.ini from the param folder, the registry values and the database keys.
    void LoadSettings();

    static int GetModuleFamily() { return g_nModuleFamily; }
    static void SetModuleFamily(int family) { g_nModuleFamily = family; }
    static void SetFamily0Subtype(int value) { g_nFamilySubtype[0] = value; }
    static void SetFamily1Subtype(int value) { g_nFamilySubtype[1] = value; }
    static void SetFamily2Subtype(int value) { g_nFamilySubtype[2] = value; }
    static int GetFamily0Subtype() { return g_nFamilySubtype[0]; }
    static int GetFamily1Subtype() { return g_nFamilySubtype[1]; }
    static int GetFamily2Subtype() { return g_nFamilySubtype[2]; }
    static std::string GetDefaultApn();
    int IsBusy() const { return m_bBusy == 1 ? 1 : 0; }
    static corv::controls::Rgb GetSkinColor(int index) { return corv::GetSkinColor(index); }

    std::filesystem::path m_strExeDir;
    std::filesystem::path m_strParamDir;
    // Shipped files that could not be copied into the param folder; said once the settings are read.
    std::vector<std::string> m_seedProblems;
    std::filesystem::path m_strAtcDbPath, m_strApnDbPath;
    std::filesystem::path m_strBaiduMapPage, m_strGoogleMapPage;
    std::string m_strMcc, m_strMnc;
    // The SMS centre number the module last reported (the SMS page's checks); UI thread.
    std::string m_strServiceCentre;
    int m_bMidViewWidthChanged = 0;  // set by the AT Command page; the main frame acts on it once
    corv::SysParamSettings m_sysParam;
    corv::CommPortSettings m_commPort;
    corv::RegistryValues m_registry;
    corv::DatabaseKeys m_dbKeys;
    // Settings files not used, with the reason: told in the window once the main window is up.
    std::vector<std::string> m_settingsNotes;
    std::unique_ptr<corv::DataLogFiles> m_dataLog;
    // The two shared receive buffers (received text, received bytes as hex) and the wake-up of the threads
    // that wait for replies in them.
    corv::ReceiveBuffers m_rxBuffers;
    corv::RxWakeup m_rxWakeup;
    // The module's ports as the Home page's Connect found them; every Connect appends.
    std::vector<corv::ModulePortInfo> m_modulePorts;
    // Copies the last record of m_modulePorts with that COM number into `out` (unchanged when none has it).
    void FindModulePort(corv::ModulePortInfo* out, int comNumber) const { corv::FindModulePort(m_modulePorts, out, comNumber); }
    // The machine's devices as they were when the program started, and their names, refreshed once the
    // module family and the port are chosen.
    corv::CDeviceHelper m_deviceHelper;
    std::vector<std::string> m_deviceNames;
    // m_deviceNames = the names of every device the helper's walk sees.
    void RefreshDeviceList();

protected:
    // The start dialog and the port dialog; tests answer them in place of the user.
    virtual std::unique_ptr<corv::StartupUi> MakeStartupUi();
    // Message boxes of the main window.
    virtual corv::UserPrompt& Prompt() { return m_prompt; }

private:
    corv::WxUserPrompt m_prompt;
};

wxDECLARE_APP(COrvantaApp);
